#include "http/IdHTTPProtocol.h"

#include "base/ScopeExit.h"
#include "http/IdHTTPBody.h"
#include "http/IdHTTPResponseGrammar.h"
#include "tcp/IdSocketHandle.h"

namespace {

// "Request method not supported"
class EIdRequestMethodNotSupported : public EIdException {
 public:
  EIdRequestMethodNotSupported() : EIdException("Request method not supported") {}
};

// The request word with its trailing blank; hvReserved has none.
const char* MethodWord(TIdHTTPMethod AMethod) {
  switch (AMethod) {
    case hvHead:
      return "HEAD ";
    case hvGet:
      return "GET ";
    case hvPost:
      return "POST ";
    case hvOptions:
      return "OPTIONS ";
    case hvTrace:
      return "TRACE ";
    case hvPut:
      return "PUT ";
    case hvConnect:
      return "CONNECT ";
    case hvReserved:
      break;
  }
  return nullptr;
}

}  // namespace

TIdHTTPProtocol::TIdHTTPProtocol(TIdTCPConnection& AConnection, const TIdHTTPLimits& ALimits,
                                 TIdCustomHTTP* AClient)
    : FConnection(AConnection),
      FHeadReader(AConnection, ALimits),
      FOutbound(std::make_unique<TIdHTTPRequest>(AClient)),
      FInbound(std::make_unique<TIdHTTPResponse>(AClient)) {}

TIdHTTPProtocol::~TIdHTTPProtocol() = default;

void TIdHTTPProtocol::SendRequestHead(TIdHTTPProtocolVersion AVersion, TStream* ABody) {
  const TIdHTTPRequest& request = *FOutbound;
  const char* word = MethodWord(request.Verb);
  // A request without a method word would not be HTTP; refuse it before
  // anything reaches the connection.
  if (word == nullptr) throw EIdRequestMethodNotSupported();

  std::string head = word;
  head += request.Target;
  head += " HTTP/";
  head += ProtocolVersionText(AVersion);
  head += "\r\n";
  const TIdHeaderList& lines = request.WireHeaders();
  for (int i = 0; i < lines.Count(); ++i) {
    if (lines[i].empty()) continue;
    head += lines[i];
    head += "\r\n";
  }
  head += "\r\n";

  // The whole head goes out with one send; one that could not be written
  // whole is dropped, not sent in part.
  FConnection.StartWriteBatch(-1);
  bool written = false;
  TScopeExit end([&] {
    if (!written) FConnection.DiscardWriteBatch();
    FConnection.EndWriteBatch();
  });
  FConnection.WriteText(head);
  if (ABody != nullptr) FConnection.WriteFromStream(*ABody, true, false, 0);
  written = true;
}

void TIdHTTPProtocol::ReadStatusLine(bool AInterim, bool AEmptyAllowed) {
  std::string line = FHeadReader.ReadStatusLine(AInterim);
  if (!(AEmptyAllowed && line.empty())) CheckStatusLine(line);
  FInbound->StatusLine = std::move(line);
}

void TIdHTTPProtocol::ReadResponseHeaders() {
  TIdHeaderList& headers = FInbound->WireHeaders();
  headers.Clear();
  FHeadEndedByClose = false;
  std::string line = FHeadReader.ReadHeadLine();
  try {
    while (!line.empty()) {
      CheckHeaderLine(line, headers.Count() == 0);
      headers.Add(line);
      line = FHeadReader.ReadHeadLine();
    }
  } catch (const EIdConnClosedGracefully&) {
    // The server ended the head by closing; what arrived is the response.
    FHeadEndedByClose = true;
  }
  FInbound->ParseWireHeaders();
}

bool TIdHTTPProtocol::ResponseHasBody() {
  if (FOutbound->Verb == hvHead) return false;
  int code = FInbound->LastStatusCode();
  if (code / 100 == 1 || code == 204 || code == 304) return false;
  return !(FOutbound->Verb == hvConnect && code / 100 == 2);
}

bool TIdHTTPProtocol::ReadBody(TStream& AStream) {
  if (!ResponseHasBody()) return false;
  return ReadResponseBody(FConnection, FHeadReader, FInbound->WireHeaders(), AStream);
}
