#include "http/IdHTTPProtocol.h"
#include "base/ScopeExit.h"

#include "base/CaseText.h"
#include "base/Convert.h"
#include "http/IdHTTP.h"
#include "http/IdHTTPBody.h"
#include "http/IdHTTPBodySink.h"
#include "http/IdHTTPCredentialPolicy.h"
#include "http/IdHTTPRedirectPolicy.h"
#include "tcp/IdSocketHandle.h"
#include "util/IdGlobal.h"

namespace {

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

// Read limits while an error body is collected and while a body that
// nobody wants is skipped: a server that never ends such a body must not
// hold the request forever.
constexpr int kErrorBodyTimeoutMs = 2000;
constexpr int kDiscardTimeoutMs = 4000;

// Sets a connection's ReadTimeout for the lifetime of the object and puts
// the old value back however the scope is left.
class ReadTimeoutScope {
 public:
  ReadTimeoutScope(TIdTCPConnection& AConnection, int ATimeout)
      : FConnection(AConnection), FOld(AConnection.ReadTimeout) {
    AConnection.ReadTimeout = ATimeout;
  }
  ~ReadTimeoutScope() { FConnection.ReadTimeout = FOld; }
  ReadTimeoutScope(const ReadTimeoutScope&) = delete;
  ReadTimeoutScope& operator=(const ReadTimeoutScope&) = delete;

 private:
  TIdTCPConnection& FConnection;
  int FOld;
};

// Puts a scratch stream in place of a response's BodyStream and the old
// one back however the scope is left.
class BodyStreamScope {
 public:
  BodyStreamScope(TIdHTTPResponse& AResponse, TStream& AScratch)
      : FResponse(AResponse), FOld(AResponse.BodyStream) {
    AResponse.BodyStream = &AScratch;
  }
  ~BodyStreamScope() { FResponse.BodyStream = FOld; }
  BodyStreamScope(const BodyStreamScope&) = delete;
  BodyStreamScope& operator=(const BodyStreamScope&) = delete;

 private:
  TIdHTTPResponse& FResponse;
  TStream* FOld;
};

}  // namespace

const char* ProtocolVersionText(TIdHTTPProtocolVersion AVersion) {
  return AVersion == pv1_0 ? "1.0" : "1.1";
}

EIdHTTPProtocolException::EIdHTTPProtocolException(int AReplyCode, const std::string& AMessage,
                                                   std::string AReplyBody)
    : EIdProtocolReplyError(AReplyCode, AMessage), FReplyBody(std::move(AReplyBody)) {}

TIdHTTPRequest::TIdHTTPRequest(TIdCustomHTTP* AClient) : Client(AClient) {}

TIdHTTPResponse::TIdHTTPResponse(TIdCustomHTTP* AClient) : Client(AClient) {}

int TIdHTTPResponse::StatusCode() {
  std::string rest;
  size_t blank = StatusLine.find(' ');
  if (blank != std::string::npos) rest = TrimText(std::string_view(StatusLine).substr(blank + 1));
  std::string code = rest.substr(0, rest.find(' '));
  int32_t value = 0;
  FStatusCode = TryStrToInt(code, value) ? value : -1;
  return FStatusCode;
}

bool TIdHTTPResponse::KeepConnection() {
  std::string version = SubText(StatusLine, 6, 3);
  if (SameText(version, "1.0")) {
    ServerVersion = pv1_0;
  } else if (SameText(version, "1.1")) {
    ServerVersion = pv1_1;
  }
  Client->CheckPeerClosed(false, false);
  bool keep = Client->IsConnected();
  if (keep) {
    // Both headers are lists of tokens ("close, TE"); a close anywhere in
    // them ends the connection.
    bool close = HasHeaderToken(Connection, "close") || HasHeaderToken(ProxyConnection, "close");
    if (Client->ProtocolVersion == pv1_0) {
      keep = !close && (HasHeaderToken(Connection, "keep-alive") ||
                        HasHeaderToken(ProxyConnection, "keep-alive"));
    } else {
      keep = !close;
    }
  }
  FKeepConnection = keep;
  return keep;
}

TIdHTTPProtocol::TIdHTTPProtocol(TIdCustomHTTP* AClient)
    : Client(AClient),
      FOutbound(std::make_unique<TIdHTTPRequest>(AClient)),
      FInbound(std::make_unique<TIdHTTPResponse>(AClient)) {}

TIdHTTPProtocol::~TIdHTTPProtocol() = default;

void TIdHTTPProtocol::SendRequestHead(TIdURI* AURI, TStream* ABody) {
  TIdHTTPRequest& request = *FOutbound;
  const char* word = MethodWord(request.Verb);
  // A request without a method word would not be HTTP; refuse it before
  // anything reaches the connection.
  if (word == nullptr) throw EIdException("Request method not supported");
  request.BuildWireHeaders();
  if (TIdHTTPCredentialPolicy::MaySendProxyAuthorization(request)) {
    Client->ProxyParams().AddProxyAuthorization(request.WireHeaders());
  }
  if (AURI != nullptr) Client->AddRequestCookies(*AURI, request);

  std::string head = word;
  head += request.Target;
  head += " HTTP/";
  head += ProtocolVersionText(Client->ProtocolVersion);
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
  Client->StartWriteBatch(-1);
  bool written = false;
  TScopeExit end([&] {
    if (!written) Client->DiscardWriteBatch();
    Client->EndWriteBatch();
  });
  Client->WriteText(head);
  if (ABody != nullptr) Client->WriteFromStream(*ABody, true, false, 0);
  written = true;
}

void TIdHTTPProtocol::ReadResponseHeaders() {
  TIdHeaderList& headers = FInbound->WireHeaders();
  headers.Clear();
  std::string line = Client->ReadHeadLine();
  try {
    while (!line.empty()) {
      headers.Add(line);
      line = Client->ReadHeadLine();
    }
  } catch (const EIdConnClosedGracefully&) {
    // The server ended the head by closing; what arrived is the response.
    Client->CloseConnection();
  }
  FInbound->ParseWireHeaders();
}

TIdHTTPNextStep TIdHTTPProtocol::DecideNextStep() {
  int code = FInbound->StatusCode();
  TIdHTTPCredentialPolicy::RestartChallengeCounts(code, *FOutbound, Client->ProxyParams());
  TIdHTTPNextStep step =
      IsRedirect(code, FInbound->Location) ? DecideRedirect() : DecideOther(code);
  FResponsePending = false;
  return step;
}

TIdHTTPNextStep TIdHTTPProtocol::DecideRedirect() {
  std::string location = FInbound->Location;
  TIdHTTPMethod method = MethodAfterRedirect(FInbound->LastStatusCode(), FOutbound->Verb);
  int pass = Client->PassNumber();
  bool follow = Client->HandleRedirects;
  // A chain of redirects that reaches RedirectMaximum fails: ended with the
  // last redirect's empty body, it would pass for a successful download.
  if (follow && pass >= Client->RedirectMaximum) RaiseProtocolError();
  if (!Client->ConfirmRedirect(location, method, pass)) RaiseProtocolError();
  if (follow) {
    FOutbound->Target = location;
    FOutbound->Verb = method;
  } else {
    FInbound->Location = location;
  }
  if (Client->IsConnected()) DiscardWithTimeout();
  return follow ? nsFollow : nsDone;
}

TIdHTTPNextStep TIdHTTPProtocol::DecideOther(int ACode) {
  if (ACode == 401 || ACode == 407) return DecideChallenge(ACode);
  if (ACode / 100 != 2) RaiseProtocolError();
  if (!Client->IsConnected()) return nsUndecided;
  if (ACode != 204) ReadInboundBody();
  return nsDone;
}

// A challenge is retried with credentials only when the client answers
// challenges itself (hoInProcessAuth) and tries are left. Otherwise it is
// an error status like any other: handing its body out as the download
// would pass a refusal for success.
TIdHTTPNextStep TIdHTTPProtocol::DecideChallenge(int ACode) {
  bool inProcess = Client->HTTPOptions.Contains(hoInProcessAuth);
  if (!inProcess || !(ACode == 401 ? AnswerServerChallenge() : AnswerProxyChallenge())) {
    RaiseProtocolError();
  }
  if (Client->IsConnected()) DiscardWithTimeout();
  return nsRetryAuth;
}

bool TIdHTTPProtocol::AnswerServerChallenge() {
  TIdAuthentication* auth = FOutbound->Authenticator();
  int tries = auth != nullptr ? auth->TryCount() : 0;
  if (tries < Client->AuthRetries && Client->HandleServerAuthChallenge(*FOutbound, *FInbound)) {
    return true;
  }
  if (TIdAuthentication* current = FOutbound->Authenticator()) current->ResetAuth();
  return false;
}

bool TIdHTTPProtocol::AnswerProxyChallenge() {
  TIdProxyConnectionInfo& proxy = Client->ProxyParams();
  TIdAuthentication* auth = proxy.Authenticator();
  int tries = auth != nullptr ? auth->TryCount() : 0;
  if (tries < Client->AuthRetries && Client->HandleProxyAuthChallenge(*FOutbound, *FInbound)) {
    return true;
  }
  if (TIdAuthentication* current = proxy.Authenticator()) {
    current->ResetAuth();
    proxy.ProxyUsername.clear();
    proxy.ProxyPassword.clear();
  }
  return false;
}

void TIdHTTPProtocol::RaiseProtocolError() {
  TStringStream text;
  {
    ReadTimeoutScope timeout(*Client, kErrorBodyTimeoutMs);
    TIdBodySink kept(&text, Client->MaxErrorBodySize);
    BodyStreamScope scratch(*FInbound, kept);
    try {
      ReadInboundBody();
    } catch (const EIdBodyLimitReached&) {
      // The rest of a long error body is not worth reading: the connection
      // goes instead.
      Client->CloseConnection();
    } catch (const EIdHTTPFramingError&) {
      // A broken error body only describes the error; the status stays the
      // failure, and the connection, in an unknown state, goes.
      Client->CloseConnection();
    }
  }
  // After a status that is no final answer of HTTP (a 101 switching to
  // another protocol, a line that is no status line) what follows on the
  // connection cannot be told apart: it is not used again.
  int code = FInbound->LastStatusCode();
  if (code < 200 || code > 599) Client->CloseConnection();
  FResponsePending = false;
  throw EIdHTTPProtocolException(FInbound->StatusCode(), FInbound->StatusLine,
                                 text.TakeDataString());
}

void TIdHTTPProtocol::DiscardBody() {
  // A discarded body is not kept anywhere, so it does not need memory. One
  // longer than MaxDiscardSize costs more to read than a new connection.
  TIdBodySink sink(nullptr, Client->MaxDiscardSize);
  BodyStreamScope scratch(*FInbound, sink);
  try {
    ReadInboundBody();
  } catch (const EIdBodyLimitReached&) {
    Client->CloseConnection();
  }
}

void TIdHTTPProtocol::DiscardWithTimeout() {
  ReadTimeoutScope timeout(*Client, kDiscardTimeoutMs);
  try {
    DiscardBody();
  } catch (const EIdTotalTimeout&) {
    // The request is out of time: that is its failure, not the body's.
    Client->CloseConnection();
    throw;
  } catch (const std::exception&) {
    // Whatever was not read would be taken for the next response: the
    // connection cannot be used again.
    Client->CloseConnection();
  }
}

// By HTTP, responses to HEAD, interim responses, 204, 304 and a 2xx answer
// to CONNECT end with their head, whatever their headers announce.
bool TIdHTTPProtocol::ResponseHasBody() {
  if (FOutbound->Verb == hvHead) return false;
  int code = FInbound->LastStatusCode();
  if (code / 100 == 1 || code == 204 || code == 304) return false;
  return !(FOutbound->Verb == hvConnect && code / 100 == 2);
}

void TIdHTTPProtocol::ReadInboundBody() {
  if (ResponseHasBody()) Client->ReadBody(*FInbound);
}
