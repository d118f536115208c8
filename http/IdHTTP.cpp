// The request cycle of the HTTP client: one call, one or more passes, and
// the decisions on each response. The exchange (IdHTTPProtocol) only sends
// and reads; what a response means for the next pass (done, follow, answer
// a challenge, fail) and whether the connection is kept is decided here.

#include "http/IdHTTP.h"

#include "base/Convert.h"
#include "base/ScopeExit.h"
#include "http/IdHTTPBody.h"
#include "http/IdHTTPBodySink.h"
#include "http/IdHTTPRedirectPolicy.h"
#include "stack/IdSocketErrors.h"
#include "stack/IdStackExceptions.h"
#include "tcp/IdSocketHandle.h"

namespace {

// Methods whose request may be sent twice with the effect of once (RFC
// 9110 9.2.2): only these are sent again on their own.
bool IsIdempotent(TIdHTTPMethod AMethod) {
  return AMethod == hvGet || AMethod == hvHead || AMethod == hvOptions || AMethod == hvTrace ||
         AMethod == hvPut;
}

// A connection that the server closed or reset under us.
bool IsConnectionLoss(const EIdException& AError) {
  if (dynamic_cast<const EIdConnClosedGracefully*>(&AError) != nullptr) return true;
  if (dynamic_cast<const EIdNotConnected*>(&AError) != nullptr) return true;
  auto* socketError = dynamic_cast<const EIdSocketError*>(&AError);
  if (socketError == nullptr) return false;
  const int code = socketError->SocketErrorCode();
  return code == WSAECONNABORTED || code == WSAECONNRESET || code == WSAESHUTDOWN;
}

// Gives a response record its BodyStream for one request and clears it
// afterwards, so that the record never points at a stream the caller has
// destroyed since. The record gets a sink in front of the caller's stream:
// only the final body is written through it, in order, and a stream that
// cannot seek or change its size (a pipe, a device) is never asked to.
class RequestBodyScope {
 public:
  RequestBodyScope(TIdHTTPResponse& AResponse, TStream* ABody, int64_t AMaxBodySize)
      : FResponse(AResponse), FSink(ABody) {
    FSink.LimitHeldBytes(AMaxBodySize);
    AResponse.BodyStream = &FSink;
  }
  TIdBodySink& Sink() { return FSink; }
  ~RequestBodyScope() { FResponse.BodyStream = nullptr; }
  RequestBodyScope(const RequestBodyScope&) = delete;
  RequestBodyScope& operator=(const RequestBodyScope&) = delete;

 private:
  TIdHTTPResponse& FResponse;
  // Without a stream of the caller's the body is still read, into nothing:
  // left on the connection it would be taken for the next response.
  TIdBodySink FSink;
};

// "Undefined situation": a 2xx whose connection is gone before its body.
class EIdUndefinedSituation : public EIdException {
 public:
  EIdUndefinedSituation() : EIdException("Undefined situation") {}
};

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

}  // namespace

TIdCustomHTTP::TIdCustomHTTP(TComponent* AOwner)
    : TIdTCPClient(AOwner),
      FCurrentURI(std::make_unique<TIdURI>()),
      FRequest(std::make_unique<TIdHTTPRequest>(this)) {
  SetPort(80);
  FExchange = std::make_unique<TIdHTTPProtocol>(*this, *this, this);
  FProxyParams = std::make_unique<TIdProxyConnectionInfo>();
  FProxyParams->ResetFields();
}

TIdCustomHTTP::~TIdCustomHTTP() {
  // The cookie manager this component made goes with it; one from outside
  // must no longer tell us about its end.
  SetCookieManager(nullptr);
  SetAuthManager(nullptr);
}

std::string TIdCustomHTTP::FetchText(const std::string& AURL) {
  // A string stream hands its bytes over without a copy, so a large body is
  // held once.
  TStringStream body;
  FetchToStream(AURL, &body);
  if (body.Size() <= 0) return {};
  return body.TakeDataString();
}

void TIdCustomHTTP::FetchToStream(const std::string& AURL, TStream* ABody) {
  PerformRequest(hvGet, AURL, nullptr, ABody);
}

void TIdCustomHTTP::PerformRequest(TIdHTTPMethod AMethod, const std::string& AURL, TStream* AUpload,
                                   TStream* ABody) {
  RequestBodyScope body(Reply(), ABody, MaxBodySize);
  FBodySink = &body.Sink();
  StartDeadline(TotalTimeout);
  TScopeExit end([this] { EndRequest(); });
  RunPasses({AURL, AMethod, AUpload});
}

void TIdCustomHTTP::RunPasses(NextPass APass) {
  TIdHTTPProtocol& exchange = *FExchange;
  TIdHTTPRequest& request = exchange.Outbound();
  for (;;) {
    ++FPassNumber;
    TIdURI url = ResolveRequestTarget(APass);
    BuildPassRequest(APass, url, request);
    SendAndAwaitStatus();
    FCredentialPolicy.AfterSend(*FRequest, TIdHTTPOrigin::Of(*FCurrentURI));
    ReadResponseHead(exchange, false);
    SkipInterimResponses(exchange);

    switch (DecideNextStep(exchange, APass)) {
      case nsDone:
        return;
      case nsUndecided:
        throw EIdUndefinedSituation();
      case nsReadThenRepeat:
        // Not the final answer: its body goes nowhere, and the caller's
        // stream, which has received nothing yet, is left alone.
        DiscardBody(exchange);
        break;
      case nsFollow:
        break;
      case nsRetryAuth:
        // An authentication pass does not count toward RedirectMaximum.
        --FPassNumber;
        break;
    }
  }
}

// A server may close an idle keep-alive connection just as a request goes
// out on it; the request then never reached it. When a reused connection
// is lost before any byte of the answer has come, an idempotent request is
// sent once more over a new connection. Any other may have been acted on
// already (a POST that placed an order): its loss is reported instead.
void TIdCustomHTTP::SendAndAwaitStatus() {
  try {
    OpenAndSend();
    FExchange->ReadStatusLine(false);
    return;
  } catch (const EIdException& e) {
    if (!FSentOnReusedConnection || !IsIdempotent(FExchange->Outbound().Verb) ||
        !IsConnectionLoss(e) || ReceiveBuffer().Size() > 0) {
      throw;
    }
  }
  CloseConnection();
  OpenAndSend();
  FExchange->ReadStatusLine(false);
}

// The head of a response, its cookies stored. A server that closed the
// connection inside the header lines has ended the head, and with it the
// connection.
void TIdCustomHTTP::ReadResponseHead(TIdHTTPProtocol& AExchange, bool AInterim) {
  if (AInterim) AExchange.ReadStatusLine(true);
  AExchange.ReadResponseHeaders();
  if (AExchange.HeadEndedByClose()) CloseConnection();
  StoreResponseCookies(AExchange);
}

// Interim responses (1xx) come before the final one and are read and
// dropped, their cookies stored. 101 is none: it switches the connection to
// another protocol, which this client never asks for, so it is left to
// fail as a final answer.
void TIdCustomHTTP::SkipInterimResponses(TIdHTTPProtocol& AExchange) {
  for (;;) {
    int code = AExchange.Inbound().StatusCode();
    if (code < 100 || code > 199 || code == 101) return;
    ReadResponseHead(AExchange, true);
  }
}

// The end of every request, also a failed one: the connection stays open
// only when the last response allowed it and was read to its end.
void TIdCustomHTTP::EndRequest() {
  ClearDeadline();
  bool keep = KeepConnectionAfter(Reply());
  if (!keep || FResponsePending) CloseConnection();
  FResponsePending = false;
  FPassNumber = 0;
  FBodySink = nullptr;
  FCredentialPolicy.EndCall();
}

// Whether the connection may carry another request after AResponse, by the
// client's protocol version; a peer that has closed is noticed first.
bool TIdCustomHTTP::KeepConnectionAfter(TIdHTTPResponse& AResponse) {
  CheckPeerClosed(false, false);
  return AResponse.KeepConnection(IsConnected(), ProtocolVersion);
}

// ---------------------------------------------------------------- decisions

// What a response means for the next pass. Whatever is decided, the
// response has been read to its end (or its connection closed) when this
// returns; ANext is where a followed redirect or an answered challenge
// goes.
TIdHTTPNextStep TIdCustomHTTP::DecideNextStep(TIdHTTPProtocol& AExchange, NextPass& ANext) {
  TIdHTTPResponse& response = AExchange.Inbound();
  int code = response.StatusCode();
  TIdHTTPCredentialPolicy::RestartChallengeCounts(code, *FRequest, *FProxyParams);
  TIdHTTPNextStep step = IsRedirect(code, response.Location) ? DecideRedirect(AExchange, ANext)
                                                             : DecideOther(AExchange, code);
  if (step == nsRetryAuth) {
    // The retry goes to the URL that was challenged, which a redirect may
    // have made another than the one given to the call.
    ANext.URL = FCurrentURI->AbsoluteText();
  }
  FResponsePending = false;
  return step;
}

TIdHTTPNextStep TIdCustomHTTP::DecideRedirect(TIdHTTPProtocol& AExchange, NextPass& ANext) {
  TIdHTTPResponse& response = AExchange.Inbound();
  std::string location = response.Location;
  TIdHTTPMethod method = MethodAfterRedirect(response.LastStatusCode(), AExchange.Outbound().Verb);
  int pass = FPassNumber;
  bool follow = HandleRedirects;
  // A chain of redirects that reaches RedirectMaximum fails: ended with the
  // last redirect's empty body, it would pass for a successful download.
  if (follow && pass >= RedirectMaximum) RaiseProtocolError(AExchange);
  if (!ConfirmRedirect(location, method, pass)) RaiseProtocolError(AExchange);
  if (follow) {
    ANext.URL = location;
    ANext.Method = method;
  } else {
    response.Location = location;
  }
  if (IsConnected()) DiscardWithTimeout(AExchange);
  return follow ? nsFollow : nsDone;
}

TIdHTTPNextStep TIdCustomHTTP::DecideOther(TIdHTTPProtocol& AExchange, int ACode) {
  if (ACode == 401 || ACode == 407) return DecideChallenge(AExchange, ACode);
  if (ACode / 100 != 2) RaiseProtocolError(AExchange);
  if (!IsConnected()) return nsUndecided;
  if (ACode != 204) ReadFinalBody(AExchange);
  return nsDone;
}

// The body of the call. One held in memory is refused by its announced
// length before a byte of it is read; the sink bounds the bytes as they
// come.
void TIdCustomHTTP::ReadFinalBody(TIdHTTPProtocol& AExchange) {
  TIdHTTPResponse& response = AExchange.Inbound();
  if (FBodySink != nullptr && AExchange.ResponseHasBody()) {
    TIdBodyFraming framing = BodyFramingOf(response.WireHeaders());
    if (framing.Kind == bfLength) FBodySink->CheckAnnouncedLength(framing.Length);
  }
  ReadBodyInto(AExchange, *response.BodyStream);
}

// A challenge is retried with credentials only when the client answers
// challenges itself (hoInProcessAuth) and tries are left. Otherwise it is
// an error status like any other: handing its body out as the download
// would pass a refusal for success.
TIdHTTPNextStep TIdCustomHTTP::DecideChallenge(TIdHTTPProtocol& AExchange, int ACode) {
  bool inProcess = HTTPOptions.Contains(hoInProcessAuth);
  if (!inProcess ||
      !(ACode == 401 ? AnswerServerChallenge(AExchange) : AnswerProxyChallenge(AExchange))) {
    RaiseProtocolError(AExchange);
  }
  if (IsConnected()) DiscardWithTimeout(AExchange);
  return nsRetryAuth;
}

bool TIdCustomHTTP::AnswerServerChallenge(TIdHTTPProtocol& AExchange) {
  TIdAuthentication* auth = FRequest->Authenticator();
  int tries = auth != nullptr ? auth->TryCount() : 0;
  if (tries < AuthRetries && HandleServerAuthChallenge(AExchange.Outbound(), AExchange.Inbound())) {
    return true;
  }
  if (TIdAuthentication* current = FRequest->Authenticator()) current->ResetAuth();
  return false;
}

bool TIdCustomHTTP::AnswerProxyChallenge(TIdHTTPProtocol& AExchange) {
  TIdProxyConnectionInfo& proxy = *FProxyParams;
  TIdAuthentication* auth = proxy.Authenticator();
  int tries = auth != nullptr ? auth->TryCount() : 0;
  if (tries < AuthRetries && HandleProxyAuthChallenge(AExchange.Outbound(), AExchange.Inbound())) {
    return true;
  }
  if (TIdAuthentication* current = proxy.Authenticator()) {
    current->ResetAuth();
    proxy.ProxyUsername.clear();
    proxy.ProxyPassword.clear();
  }
  return false;
}

// Reads the error body (2000 ms read limit, MaxErrorBodySize bytes kept;
// the connection of a longer one is closed) and raises
// EIdHTTPProtocolException with it.
void TIdCustomHTTP::RaiseProtocolError(TIdHTTPProtocol& AExchange) {
  TIdHTTPResponse& response = AExchange.Inbound();
  TStringStream text;
  {
    ReadTimeoutScope timeout(*this, kErrorBodyTimeoutMs);
    TIdBodySink kept(&text, MaxErrorBodySize);
    try {
      ReadBodyInto(AExchange, kept);
    } catch (const EIdBodyLimitReached&) {
      // The rest of a long error body is not worth reading: the connection
      // goes instead.
      CloseConnection();
    } catch (const EIdHTTPFramingError&) {
      // A broken error body only describes the error; the status stays the
      // failure, and the connection, in an unknown state, goes.
      CloseConnection();
    }
  }
  // After a status that is no final answer of HTTP (a 101 switching to
  // another protocol, a line that is no status line) what follows on the
  // connection cannot be told apart: it is not used again.
  int code = response.LastStatusCode();
  if (code < 200 || code > 599) CloseConnection();
  FResponsePending = false;
  throw EIdHTTPProtocolException(response.StatusCode(), response.StatusLine, text.TakeDataString());
}

// Reads the body into nothing; past MaxDiscardSize bytes the connection is
// closed instead. A discarded body is not kept anywhere, so it does not
// need memory, and one longer than that costs more to read than a new
// connection.
void TIdCustomHTTP::DiscardBody(TIdHTTPProtocol& AExchange) {
  TIdBodySink sink(nullptr, MaxDiscardSize);
  try {
    ReadBodyInto(AExchange, sink);
  } catch (const EIdBodyLimitReached&) {
    CloseConnection();
  }
}

void TIdCustomHTTP::DiscardWithTimeout(TIdHTTPProtocol& AExchange) {
  ReadTimeoutScope timeout(*this, kDiscardTimeoutMs);
  try {
    DiscardBody(AExchange);
  } catch (const EIdTotalTimeout&) {
    // The request is out of time: that is its failure, not the body's.
    CloseConnection();
    throw;
  } catch (const std::exception&) {
    // Whatever was not read would be taken for the next response: the
    // connection cannot be used again.
    CloseConnection();
  }
}

// A body whose framing leaves the connection in doubt (a Content-Length
// beside Transfer-Encoding) ends it.
void TIdCustomHTTP::ReadBodyInto(TIdHTTPProtocol& AExchange, TStream& AStream) {
  if (AExchange.ReadBody(AStream)) CloseConnection();
}

// ---------------------------------------------------------------- settings

void TIdCustomHTTP::SetRequest(const TIdHTTPRequest& AValue) {
  Request().Assign(&AValue);
}

bool TIdCustomHTTP::ConfirmRedirect(std::string& ALocation, TIdHTTPMethod& AMethod,
                                    int APassNumber) {
  bool handled = HandleRedirects;
  if (OnRedirect) {
    int passNumber = APassNumber;
    OnRedirect(this, ALocation, passNumber, handled, AMethod);
  }
  return handled;
}

void TIdCustomHTTP::SetAuthManager(TIdAuthenticationManager* AValue) {
  if (FAuthManager == AValue) return;
  if (FAuthManager != nullptr) FAuthManager->RemoveFreeNotification(this);
  FAuthManager = AValue;
  if (AValue != nullptr) AValue->FreeNotification(this);
}

void TIdCustomHTTP::Notification(TComponent* AComponent, TOperation Operation) {
  TIdTCPClient::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FCookieManager) {
    FCookieManager = nullptr;
    FOwnsCookieManager = false;
  }
  if (AComponent == FAuthManager) FAuthManager = nullptr;
}

void TIdCustomHTTP::NotifyDisconnected() {
  TIdTCPClient::NotifyDisconnected();
  ForgetCompletedAuthentication();
}

void TIdCustomHTTP::AssignHost(const std::string& AValue) {
  TIdTCPClient::AssignHost(AValue);
  FCurrentURI->Host = AValue;
}

void TIdCustomHTTP::AssignPort(int AValue) {
  TIdTCPClient::AssignPort(AValue);
  FCurrentURI->Port = IntToStr(AValue);
}
