// TIdHTTP: the HTTP/1.0 and 1.1 client component.
//
// The component is itself the TCP connection it talks over. One call with
// a URL becomes one or more request/response passes: the URL is merged
// into CurrentURI, the route is chosen (direct, proxy or CONNECT tunnel,
// plain or TLS), an open connection is reused when the last response
// allowed it, and redirects and authentication challenges are followed
// until the request is done or fails.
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
#include "http/IdHTTPCredentialPolicy.h"
#include "http/IdHTTPHeaderInfo.h"
#include "http/IdHTTPLimits.h"
#include "http/IdHTTPProtocol.h"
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

class TIdCustomHTTP : public TIdTCPClient {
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
  // The outgoing record; SetRequest copies a record into it.
  TIdHTTPRequest& Request() { return FExchange->Outbound(); }
  void SetRequest(const TIdHTTPRequest& AValue);

  // ---- settings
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

  // ---- limits on what a server may send (EIdHTTPLimitExceeded names the
  // setting that was passed)
  // Bytes of one response head: status line and header lines (and the
  // trailer lines of a chunked body), each line end counted as two bytes.
  // Browsers stop at a few hundred KiB; an nginx in front of a site passes
  // no more than 8 KiB by default.
  int MaxHeadSize = 256 * 1024;
  // Lines of one response head, the status line (and trailer lines)
  // included.
  int MaxHeadLines = 1000;
  // Interim (1xx) responses before the final one of a request.
  int MaxInterimResponses = 100;
  // Set-Cookie and Set-Cookie2 values of one response, its interim
  // responses included (a browser keeps 180 cookies of a domain at most).
  int MaxResponseCookies = 180;
  // Bytes of an error body kept for EIdHTTPProtocolException; the
  // connection of a longer one is closed instead of read to its end.
  int64_t MaxErrorBodySize = 1024 * 1024;
  // Bytes of a body nobody keeps (a redirect's, an answered challenge's)
  // that are read to keep the connection; past them it is closed instead.
  int64_t MaxDiscardSize = 64 * 1024;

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
  TIdHTTPProtocol& Exchange() { return *FExchange; }
  // 0 between requests; counts the passes of the current request.
  int PassNumber() const { return FPassNumber; }

  // ---- hooks of the exchange
  virtual bool HandleServerAuthChallenge(TIdHTTPRequest& ARequest, TIdHTTPResponse& AResponse);
  virtual bool HandleProxyAuthChallenge(TIdHTTPRequest& ARequest, TIdHTTPResponse& AResponse);
  virtual bool ConfirmRedirect(std::string& ALocation, TIdHTTPMethod& AMethod, int APassNumber);
  // Sets the Cookie header of ARequest for AURI.
  void AddRequestCookies(TIdURI& AURI, TIdHTTPRequest& ARequest);
  // Reads the body of AResponse into its BodyStream: by Content-Length,
  // chunked, or until the peer closes.
  void ReadBody(TIdHTTPResponse& AResponse);
  // One line of a response head, counted against MaxHeadSize and
  // MaxHeadLines.
  std::string ReadHeadLine();

  // ---- overrides of the connection
  // After OnDisconnected: a completed authentication is done with.
  void NotifyDisconnected() override;
  // Host and Port also go into CurrentURI.
  void AssignHost(const std::string& AValue) override;
  void AssignPort(int AValue) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  // One request cycle's passes; PerformRequest wraps it with the clean-up.
  void RunPasses();
  std::string SendAndAwaitStatus(TIdHTTPRequest& ARequest, TIdHTTPResponse& AResponse);
  void SkipInterimResponses(TIdHTTPProtocol& AExchange);
  void ReadResponseHead(TIdHTTPProtocol& AExchange);
  void EndRequest();

  // Target resolution (IdHTTPTarget.cpp).
  void ResolveRequestTarget(TIdHTTPRequest& ARequest);

  // Route and connection (IdHTTPRoute.cpp).
  TIdSSLIOHandlerSocket* TlsHandler() const;
  std::string TunnelTarget() const;
  TIdHTTPRoute ChooseRoute();
  TIdHTTPRoute ChooseProxyRoute();
  TIdHTTPRoute ChooseDirectRoute();
  void DropConnectionOfOtherKind(TIdHTTPRoute ARoute, const std::string& ATunnelTarget);
  bool KeepOpenConnection(TIdHTTPResponse& AResponse);
  bool EnsureConnected(TIdHTTPResponse& AResponse);
  void SetConnectionHeaders(TIdHTTPRequest& ARequest);
  void OpenAndSend(TIdHTTPRequest& ARequest, TIdHTTPResponse& AResponse);
  void OpenTunnel(TIdHTTPRequest& ARequest);
  bool ReadConnectAnswer(TIdHTTPProtocol& ATunnel);

  // Limits of a response and of the request's time (IdHTTPLimits.cpp).
  std::string ReadStatusLine(bool AInterim);
  void CountResponseCookies(int ACount);
  void ConnectWithinTotalTimeout();

  // Cookies (IdHTTPCookies.cpp).
  void StoreResponseCookies(TIdHTTPRequest& ARequest, TIdHTTPResponse& AResponse);

  // Body framing (IdHTTPBody.cpp).
  int64_t ReadChunkSize();
  void ReadExactBody(TStream& ABody, int64_t ACount);
  void ReadChunkedBody(TStream& ABody);

  // Authentication (IdHTTPAuth.cpp).
  void ForgetCompletedAuthentication();

  std::unique_ptr<TIdURI> FCurrentURI;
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

  // Keeps each credential with the origin it belongs to.
  TIdHTTPCredentialPolicy FCredentialPolicy;

  // What the response being read has used of the limits.
  struct ResponseBudget {
    int64_t HeadSize = 0;
    int HeadLines = 0;
    int InterimResponses = 0;
    int Cookies = 0;
  };
  ResponseBudget FBudget;
};

// The component as applications use it: every setting of TIdCustomHTTP and
// of the connection is public already.
class TIdHTTP : public TIdCustomHTTP {
 public:
  using TIdCustomHTTP::TIdCustomHTTP;
};
