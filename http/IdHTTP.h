// TIdHTTP: the HTTP/1.0 and 1.1 client component.
//
// The component is itself the TCP connection it talks over. One call with
// a URL becomes one or more request/response passes, run by one loop
// (IdHTTP.cpp): each pass builds its own request from the caller's Request
// (which it never changes) for the URL of the pass, merged into
// CurrentURI; the route is chosen (direct, proxy or CONNECT tunnel, plain
// or TLS), an open connection is reused when the last response allowed
// it, the exchange (IdHTTPProtocol) sends the request and reads the
// response, and the loop decides what the response means: done, a
// redirect to follow, a challenge to answer, or a failure.
//
//   TIdHTTP http;
//   std::string page = http.FetchText("http://127.0.0.1:8080/index.html");
//
// https needs a TIdSSLIOHandlerSocket put into IOHandler by the caller; the
// component never creates one.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/EnumSet.h"
#include "base/Stream.h"
#include "http/IdAuthentication.h"
#include "http/IdCookieManager.h"
#include "http/IdHTTPBodySink.h"
#include "http/IdHTTPCredentialPolicy.h"
#include "http/IdHTTPHeaderInfo.h"
#include "http/IdHTTPLimits.h"
#include "http/IdHTTPProtocol.h"
#include "http/IdHTTPRecords.h"
#include "http/IdURI.h"
#include "tcp/IdTCPClient.h"
#include "util/IdException.h"

class TIdSSLIOHandlerSocket;

// A URL without a port whose scheme is neither http nor https, with no
// port known from before.
class EIdUnknownProtocol : public EIdException {
 public:
  using EIdException::EIdException;
};

enum TIdHTTPOption { hoInProcessAuth, hoKeepOrigProtocol, hoForceEncodeParams };
using TIdHTTPOptions = TSet<TIdHTTPOption>;

// Asked whether to follow a redirect to dest. NumRedirect is the current
// pass number (what the handler writes there is dropped); Handled starts as
// HandleRedirects; VMethod is the method of the next pass.
using TIdHTTPOnRedirectEvent = std::function<void(
    TObject* Sender, std::string& dest, int& NumRedirect, bool& Handled, TIdHTTPMethod& VMethod)>;
// Chooses the scheme class for a 401 / 407 from the challenge lines.
using TIdOnSelectAuthorization = std::function<void(
    TObject* Sender, TIdAuthenticationClass& AuthenticationClass, TIdHeaderList& AuthInfo)>;
// Supplies credentials (through AssignUserName / AssignPassword) for a
// 401 / 407; Handled starts as false.
using TIdOnAuthorization =
    std::function<void(TObject* Sender, TIdAuthentication* Authentication, bool& Handled)>;

class TIdCustomHTTP : public TIdTCPClient, public TIdHTTPLimits {
 public:
  explicit TIdCustomHTTP(TComponent* AOwner = nullptr);
  ~TIdCustomHTTP() override;

  // ---- requests
  // The body of a GET of AURL, byte for byte.
  std::string FetchText(const std::string& AURL);
  // A GET of AURL with the body written into ABody.
  void FetchToStream(const std::string& AURL, TStream* ABody);
  // The request cycle. AUpload is sent for hvPost and hvPut; the body of the
  // final response is written into ABody (may be null: the body is then
  // read and dropped) from the position it had when the call began.
  virtual void PerformRequest(TIdHTTPMethod AMethod, const std::string& AURL, TStream* AUpload,
                              TStream* ABody);

  // ---- records
  // The response record of the last pass.
  TIdHTTPResponse& Reply() { return FExchange->Inbound(); }
  // The caller's request: the settings every pass starts from. The passes
  // never change it; it keeps what the client learns for later calls (the
  // credentials of a URL or of OnAuthorization, the scheme that answered a
  // challenge). SetRequest copies a record into it.
  TIdHTTPRequest& Request() { return *FRequest; }
  void SetRequest(const TIdHTTPRequest& AValue);

  // ---- settings (the limits on what a server may send are those of
  // TIdHTTPLimits)
  // A 401 / 407 is answered only while the scheme's TryCount is below this.
  int AuthRetries = 3;
  // When no CookieManager is set, the first response creates one.
  bool AllowCookies() const { return FAllowCookies; }
  void SetAllowCookies(bool AValue) { FAllowCookies = AValue; }
  // Follow redirects; also the preset of Handled in OnRedirect.
  bool HandleRedirects = false;
  TIdHTTPProtocolVersion ProtocolVersion = pv1_1;
  // A redirect is followed only while PassNumber is below this.
  int RedirectMaximum = 15;
  // The HTTP proxy (empty server: none); owned.
  TIdProxyConnectionInfo& ProxyParams() { return *FProxyParams; }
  // Only hoInProcessAuth changes behaviour.
  TIdHTTPOptions HTTPOptions{hoForceEncodeParams};
  // Passed to EstablishConnection (ms; 0: no limit of its own).
  int ConnectTimeout = 0;
  // The most milliseconds one request may take as a whole: connecting,
  // TLS, sending, redirects, authentication passes and the body (0: no
  // limit).
  // ReadTimeout bounds each wait only, so a server that trickles a byte
  // now and then never trips it; this does.
  int TotalTimeout = 0;

  TIdHTTPOnRedirectEvent OnRedirect;
  TIdOnSelectAuthorization OnSelectAuthorization;
  TIdOnSelectAuthorization OnSelectProxyAuthorization;
  TIdOnAuthorization OnAuthorization;
  TIdOnAuthorization OnProxyAuthorization;

  // The cookie store. One assigned from outside is referenced (and
  // forgotten when it is destroyed); one the component made is owned.
  TIdCookieManager* CookieManager() const { return FCookieManager; }
  void SetCookieManager(TIdCookieManager* AValue);
  bool OwnsCookieManager() const { return FOwnsCookieManager; }
  // Keeps completed authentications when set; referenced, not owned.
  TIdAuthenticationManager* AuthManager() const { return FAuthManager; }
  void SetAuthManager(TIdAuthenticationManager* AValue);

  // ---- state
  // The target of the current or last request; later URLs without host,
  // port or path are completed from it.
  TIdURI& CurrentURI() { return *FCurrentURI; }
  // The exchange of the passes: Outbound is the request of the current or
  // last pass as it was sent, Inbound its response.
  TIdHTTPProtocol& Exchange() { return *FExchange; }
  // 0 between requests; counts the passes of the current request.
  int PassNumber() const { return FPassNumber; }

  // ---- hooks of the pass loop
  // Answer a 401 / 407: ARequest is the request of the pass that was
  // challenged. The scheme that answers is kept in Request() (server) or
  // ProxyParams (proxy).
  virtual bool HandleServerAuthChallenge(TIdHTTPRequest& ARequest, TIdHTTPResponse& AResponse);
  virtual bool HandleProxyAuthChallenge(TIdHTTPRequest& ARequest, TIdHTTPResponse& AResponse);
  virtual bool ConfirmRedirect(std::string& ALocation, TIdHTTPMethod& AMethod, int APassNumber);

  // ---- overrides of the connection
  // After OnDisconnected: a completed authentication is done with.
  void NotifyDisconnected() override;
  // Host and Port also go into CurrentURI.
  void AssignHost(const std::string& AValue) override;
  void AssignPort(int AValue) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  // Where the next pass goes, as the decision on a response leaves it.
  struct NextPass {
    std::string URL;
    TIdHTTPMethod Method = hvGet;
    // The body of the call, sent with hvPost and hvPut.
    TStream* Upload = nullptr;
  };

  // The pass loop and the decisions on a response (IdHTTP.cpp).
  void RunPasses(NextPass APass);
  void SendAndAwaitStatus();
  void ReadResponseHead(TIdHTTPProtocol& AExchange, bool AInterim);
  void SkipInterimResponses(TIdHTTPProtocol& AExchange);
  void EndRequest();
  TIdHTTPNextStep DecideNextStep(TIdHTTPProtocol& AExchange, NextPass& ANext);
  TIdHTTPNextStep DecideRedirect(TIdHTTPProtocol& AExchange, NextPass& ANext);
  TIdHTTPNextStep DecideOther(TIdHTTPProtocol& AExchange, int ACode);
  TIdHTTPNextStep DecideChallenge(TIdHTTPProtocol& AExchange, int ACode);
  bool AnswerServerChallenge(TIdHTTPProtocol& AExchange);
  bool AnswerProxyChallenge(TIdHTTPProtocol& AExchange);
  [[noreturn]] void RaiseProtocolError(TIdHTTPProtocol& AExchange);
  void DiscardBody(TIdHTTPProtocol& AExchange);
  void DiscardWithTimeout(TIdHTTPProtocol& AExchange);
  void ReadBodyInto(TIdHTTPProtocol& AExchange, TStream& AStream);
  void ReadFinalBody(TIdHTTPProtocol& AExchange);
  bool KeepConnectionAfter(TIdHTTPResponse& AResponse);

  // The request of a pass (IdHTTPTarget.cpp).
  TIdURI ResolveRequestTarget(const NextPass& APass);
  void BuildPassRequest(const NextPass& APass, const TIdURI& AURL, TIdHTTPRequest& APassRequest);
  std::string RequestTargetOf(const TIdHTTPRequest& ARequest) const;
  void BuildWireHeaders(TIdHTTPRequest& ARequest, bool AToOrigin);

  // Route and connection (IdHTTPRoute.cpp).
  TIdSSLIOHandlerSocket* TlsHandler() const;
  TIdSSLIOHandlerSocket& RequireTlsHandler() const;
  std::string TunnelTarget() const;
  TIdHTTPRoute ChooseRoute();
  TIdHTTPRoute ChooseProxyRoute();
  TIdHTTPRoute ChooseDirectRoute();
  void DropConnectionOfOtherKind(TIdHTTPRoute ARoute, const std::string& ATunnelTarget);
  bool KeepOpenConnection(TIdHTTPResponse& AResponse);
  bool EnsureConnected(TIdHTTPResponse& AResponse);
  void ConnectWithinTotalTimeout();
  void SetConnectionHeaders(TIdHTTPRequest& ARequest);
  void OpenAndSend();
  void OpenTunnel(const TIdHTTPRequest& ARequest);
  bool ReadConnectAnswer(TIdHTTPProtocol& ATunnel);

  // Cookies (IdHTTPCookies.cpp).
  void StoreResponseCookies(TIdHTTPProtocol& AExchange);
  void AddRequestCookies(TIdHTTPRequest& ARequest);

  // Authentication (IdHTTPAuth.cpp).
  void ForgetCompletedAuthentication();

  std::unique_ptr<TIdURI> FCurrentURI;
  std::unique_ptr<TIdHTTPRequest> FRequest;
  std::unique_ptr<TIdHTTPProtocol> FExchange;
  std::unique_ptr<TIdProxyConnectionInfo> FProxyParams;
  TIdCookieManager* FCookieManager = nullptr;
  TIdAuthenticationManager* FAuthManager = nullptr;
  int FPassNumber = 0;
  bool FAllowCookies = true;
  bool FOwnsCookieManager = false;

  // The kind of the open connection, so that a request of another kind
  // (plain, TLS, through a proxy, through a tunnel to another server) does
  // not reuse it.
  TIdHTTPRoute FOpenRoute = rtDirect;
  std::string FOpenTunnelTarget;
  // Whether the request being sent went over a connection kept from an
  // earlier response.
  bool FSentOnReusedConnection = false;
  // True while a request has been sent whose response has not been read
  // to its end; the connection then holds unread bytes of it.
  bool FResponsePending = false;
  // The sink of the call's body while a call runs.
  TIdBodySink* FBodySink = nullptr;

  // Keeps each credential with the origin it belongs to.
  TIdHTTPCredentialPolicy FCredentialPolicy;
};

// The component as applications use it: every setting of TIdCustomHTTP and
// of the connection is public already.
class TIdHTTP : public TIdCustomHTTP {
 public:
  using TIdCustomHTTP::TIdCustomHTTP;
};
