// The request cycle of the HTTP client: one call, one or more passes.

#include "http/IdHTTP.h"

#include "base/Convert.h"
#include "base/ScopeExit.h"
#include "http/IdHTTPBodySink.h"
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
  RequestBodyScope(TIdHTTPResponse& AResponse, TStream* ABody)
      : FResponse(AResponse), FSink(ABody) {
    AResponse.BodyStream = &FSink;
  }
  ~RequestBodyScope() { FResponse.BodyStream = nullptr; }
  RequestBodyScope(const RequestBodyScope&) = delete;
  RequestBodyScope& operator=(const RequestBodyScope&) = delete;

 private:
  TIdHTTPResponse& FResponse;
  // Without a stream of the caller's the body is still read, into nothing:
  // left on the connection it would be taken for the next response.
  TIdBodySink FSink;
};

}  // namespace

TIdCustomHTTP::TIdCustomHTTP(TComponent* AOwner)
    : TIdTCPClient(AOwner), FCurrentURI(std::make_unique<TIdURI>()) {
  SetPort(80);
  FExchange = std::make_unique<TIdHTTPProtocol>(this);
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
  TIdHTTPRequest& request = Request();
  request.Target = AURL;
  request.Verb = AMethod;
  request.UploadStream = AUpload;
  RequestBodyScope body(Reply(), ABody);
  StartDeadline(TotalTimeout);
  TScopeExit end([this] { EndRequest(); });
  RunPasses();
}

void TIdCustomHTTP::RunPasses() {
  TIdHTTPRequest& request = Request();
  TIdHTTPResponse& response = Reply();
  for (;;) {
    ++FPassNumber;
    ResolveRequestTarget(request);
    response.StatusLine = SendAndAwaitStatus(request, response);
    FCredentialPolicy.AfterSend(request, TIdHTTPOrigin::Of(*FCurrentURI));
    FExchange->ReadResponseHeaders();
    StoreResponseCookies(request, response);
    SkipInterimResponses(*FExchange);

    switch (FExchange->DecideNextStep()) {
      case nsDone:
        return;
      case nsUndecided:
        throw EIdException("Undefined situation");
      case nsReadThenRepeat:
        // Not the final answer: its body goes nowhere, and the caller's
        // stream, which has received nothing yet, is left alone.
        FExchange->DiscardBody();
        break;
      case nsFollow:
        break;
      case nsRetryAuth:
        // An authentication pass does not count toward RedirectMaximum.
        --FPassNumber;
        // The retry goes to the URL that was challenged, which a redirect
        // may have made another than the one given to the call.
        request.Target = FCurrentURI->AbsoluteText();
        break;
    }
  }
}

// A server may close an idle keep-alive connection just as a request goes
// out on it; the request then never reached it. When a reused connection
// is lost before any byte of the answer has come, an idempotent request is
// sent once more over a new connection. Any other may have been acted on
// already (a POST that placed an order): its loss is reported instead.
std::string TIdCustomHTTP::SendAndAwaitStatus(TIdHTTPRequest& ARequest,
                                              TIdHTTPResponse& AResponse) {
  try {
    OpenAndSend(ARequest, AResponse);
    return ReadStatusLine(false);
  } catch (const EIdException& e) {
    if (!FSentOnReusedConnection || !IsIdempotent(ARequest.Verb) || !IsConnectionLoss(e) ||
        ReceiveBuffer().Size() > 0) {
      throw;
    }
  }
  CloseConnection();
  OpenAndSend(ARequest, AResponse);
  return ReadStatusLine(false);
}

// Interim responses (1xx) come before the final one and are read and
// dropped, their cookies stored. 101 is none: it switches the connection to
// another protocol, which this client never asks for, so it is left to
// fail as a final answer.
void TIdCustomHTTP::SkipInterimResponses(TIdHTTPProtocol& AExchange) {
  for (;;) {
    int code = AExchange.Inbound().StatusCode();
    if (code < 100 || code > 199 || code == 101) return;
    ReadResponseHead(AExchange);
  }
}

// The head that follows an interim response.
void TIdCustomHTTP::ReadResponseHead(TIdHTTPProtocol& AExchange) {
  AExchange.Inbound().StatusLine = ReadStatusLine(true);
  AExchange.ReadResponseHeaders();
  StoreResponseCookies(AExchange.Outbound(), AExchange.Inbound());
}

// The end of every request, also a failed one: the connection stays open
// only when the last response allowed it and was read to its end.
void TIdCustomHTTP::EndRequest() {
  ClearDeadline();
  bool keep = Reply().KeepConnection();
  if (!keep || FExchange->ResponsePending()) CloseConnection();
  FExchange->SetResponsePending(false);
  FPassNumber = 0;
  FCredentialPolicy.EndCall(Request());
}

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
