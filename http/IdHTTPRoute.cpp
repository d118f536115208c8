// How a request reaches the server: the route (direct or through a proxy,
// plain or TLS, or a CONNECT tunnel), the reuse of the open connection,
// and the sending of the request.

#include <algorithm>

#include "base/CaseText.h"
#include "base/Convert.h"
#include "http/IdHTTP.h"
#include "tls/IdSSLOpenSSL.h"

namespace {

constexpr const char* kInvalidIOHandler = "IOHandler value is not valid";

// The Connection and Proxy-Connection values that a route adds go out with
// one request only: kept in the record, a keep-alive meant for an HTTP/1.0
// proxy would reach origin servers on later requests.
class ConnectionHeadersScope {
 public:
  explicit ConnectionHeadersScope(TIdHTTPRequest& ARequest)
      : FRequest(ARequest),
        FConnection(ARequest.Connection),
        FProxyConnection(ARequest.ProxyConnection) {}
  ~ConnectionHeadersScope() {
    FRequest.Connection = std::move(FConnection);
    FRequest.ProxyConnection = std::move(FProxyConnection);
  }
  ConnectionHeadersScope(const ConnectionHeadersScope&) = delete;
  ConnectionHeadersScope& operator=(const ConnectionHeadersScope&) = delete;

 private:
  TIdHTTPRequest& FRequest;
  std::string FConnection;
  std::string FProxyConnection;
};

}  // namespace

TIdSSLIOHandlerSocket* TIdCustomHTTP::TlsHandler() const {
  return dynamic_cast<TIdSSLIOHandlerSocket*>(IOHandler());
}

std::string TIdCustomHTTP::TunnelTarget() const {
  return TIdURI::BracketedHost(FCurrentURI->Host) + ":" + FCurrentURI->Port;
}

TIdHTTPRoute TIdCustomHTTP::ChooseRoute() {
  if (!FProxyParams->ProxyServer().empty()) return ChooseProxyRoute();
  return ChooseDirectRoute();
}

TIdHTTPRoute TIdCustomHTTP::ChooseProxyRoute() {
  const TIdProxyConnectionInfo& proxy = *FProxyParams;
  if ((!SameText(Host(), proxy.ProxyServer()) || Port() != proxy.ProxyPort()) && IsConnected()) {
    CloseConnection();
  }
  // The connection goes to the proxy; CurrentURI keeps the server.
  TIdTCPClient::AssignHost(proxy.ProxyServer());
  TIdTCPClient::AssignPort(proxy.ProxyPort());
  TIdSSLIOHandlerSocket* tls = TlsHandler();
  if (SameText(FCurrentURI->Scheme, "HTTPS")) {
    if (tls == nullptr) throw EIdIOHandlerPropInvalid(kInvalidIOHandler);
    DropConnectionOfOtherKind(rtProxyTunnel, TunnelTarget());
    return rtProxyTunnel;
  }
  DropConnectionOfOtherKind(rtProxy, {});
  if (tls != nullptr) tls->SetPlainTransfer(true);
  return rtProxy;
}

TIdHTTPRoute TIdCustomHTTP::ChooseDirectRoute() {
  const TIdURI& current = *FCurrentURI;
  int port = StrToInt(current.Port);
  if (!SameText(Host(), current.Host) || port != Port()) {
    if (IsConnected()) CloseConnection();
    SetHost(current.Host);
    SetPort(port);
  }
  TIdSSLIOHandlerSocket* tls = TlsHandler();
  if (SameText(current.Scheme, "HTTPS")) {
    if (tls == nullptr) throw EIdIOHandlerPropInvalid(kInvalidIOHandler);
    DropConnectionOfOtherKind(rtDirectTLS, {});
    // The certificate must name the host connected to.
    tls->SetVerifyHostName({});
    tls->SetPlainTransfer(false);
    return rtDirectTLS;
  }
  DropConnectionOfOtherKind(rtDirect, {});
  if (tls != nullptr) tls->SetPlainTransfer(true);
  return rtDirect;
}

// An open connection of another kind (plain where TLS is wanted, a tunnel
// to another server, ...) would carry the request to the wrong place or in
// the wrong form: it is closed before the route touches the TLS handler.
void TIdCustomHTTP::DropConnectionOfOtherKind(TIdHTTPRoute ARoute,
                                              const std::string& ATunnelTarget) {
  if (ARoute == FOpenRoute && ATunnelTarget == FOpenTunnelTarget) return;
  if (IsConnected()) CloseConnection();
}

bool TIdCustomHTTP::KeepOpenConnection(TIdHTTPResponse& AResponse) {
  if (!AResponse.KeepConnection()) CloseConnection();
  // A zero-time look notices a server that has closed (or reset) the idle
  // connection since; it costs no wait on a live one.
  try {
    PullFromSocket(false, 0, false);
  } catch (const EIdException&) {
    CloseConnection();
  }
  // Bytes that arrived while the connection was idle belong to no request
  // of ours; read as the next response they would corrupt it.
  if (IsConnected() && ReceiveBuffer().Size() > 0) CloseConnection();
  return IsConnected();
}

// True when the open connection is reused.
bool TIdCustomHTTP::EnsureConnected(TIdHTTPResponse& AResponse) {
  if (KeepOpenConnection(AResponse)) return true;
  ConnectWithinTotalTimeout();
  return false;
}

void TIdCustomHTTP::SetConnectionHeaders(TIdHTTPRequest& ARequest) {
  bool wantsKeepAlive = ProtocolVersion == pv1_0 && ARequest.Connection.empty();
  switch (ARequest.Route) {
    case rtDirect:
      if (wantsKeepAlive) ARequest.Connection = "keep-alive";
      break;
    case rtProxy:
      if (wantsKeepAlive) ARequest.ProxyConnection = "keep-alive";
      break;
    case rtDirectTLS:
    case rtProxyTunnel:
      ARequest.Connection.clear();
      break;
  }
}

void TIdCustomHTTP::OpenAndSend(TIdHTTPRequest& ARequest, TIdHTTPResponse& AResponse) {
  FSentOnReusedConnection = false;
  ARequest.Route = ChooseRoute();
  if (ARequest.Route == rtProxy) ARequest.Target = FCurrentURI->AbsoluteText();
  ConnectionHeadersScope connectionHeaders(ARequest);
  SetConnectionHeaders(ARequest);
  FExchange->SetResponsePending(true);
  bool reused = false;
  if (ARequest.Route == rtProxyTunnel) {
    reused = KeepOpenConnection(AResponse);
    if (!reused) OpenTunnel(ARequest);
  } else {
    reused = EnsureConnected(AResponse);
  }
  FSentOnReusedConnection = reused;
  FOpenRoute = ARequest.Route;
  FOpenTunnelTarget = ARequest.Route == rtProxyTunnel ? TunnelTarget() : std::string();

  TStream* upload =
      ARequest.Verb == hvPost || ARequest.Verb == hvPut ? ARequest.UploadStream : nullptr;
  // A small body rides in the head's send. Sent after it on its own, it
  // would wait (Nagle) for the server to acknowledge the head, which a
  // server that waits for the body delays by some 40 ms.
  if (upload != nullptr && upload->Size() <= SendBufferSize) {
    FExchange->SendRequestHead(FCurrentURI.get(), upload);
    return;
  }
  FExchange->SendRequestHead(FCurrentURI.get());
  if (upload != nullptr) WriteFromStream(*upload, true, false, 0);
}

// CONNECT host:port through the proxy until it answers 200, then TLS with
// the server over the open tunnel.
void TIdCustomHTTP::OpenTunnel(TIdHTTPRequest& ARequest) {
  TIdSSLIOHandlerSocket* tls = TlsHandler();
  // The CONNECT exchange goes in clear.
  tls->SetPlainTransfer(true);
  TIdHTTPProtocol tunnel(this);
  TIdHTTPRequest& connect = tunnel.Outbound();
  connect.UserAgent = ARequest.UserAgent;
  connect.Host = ARequest.Host;
  // The CONNECT request carries no body, so no Content-Length either.
  connect.SetContentLength(-1);
  connect.Pragma = "no-cache";
  connect.Target = TunnelTarget();
  connect.Verb = hvConnect;
  connect.ProxyConnection = "keep-alive";
  TNullStream scratch;
  tunnel.Inbound().BodyStream = &scratch;

  // Proxy authentication is bounded by AuthRetries; anything else the proxy
  // may answer without failing (a redirect, another 2xx) gets as many
  // attempts and no more.
  int attempts = std::max(AuthRetries, 0) + 1;
  for (int attempt = 1;; ++attempt) {
    EnsureConnected(tunnel.Inbound());
    tunnel.SendRequestHead(nullptr);
    if (ReadConnectAnswer(tunnel)) break;
    tunnel.DecideNextStep();
    if (attempt >= attempts) {
      TIdHTTPResponse& answer = tunnel.Inbound();
      throw EIdHTTPProtocolException(answer.StatusCode(), answer.StatusLine, {});
    }
  }
  // Inside the tunnel the certificate must name the server, not the proxy.
  tls->SetVerifyHostName(FCurrentURI->Host);
  tls->SetPlainTransfer(false);
}

bool TIdCustomHTTP::ReadConnectAnswer(TIdHTTPProtocol& ATunnel) {
  TIdHTTPResponse& answer = ATunnel.Inbound();
  std::string line = ReadStatusLine(false);
  if (line.empty()) {
    answer.StatusLine = "HTTP/1.0 200 OK";
    answer.Connection = "close";
  } else {
    answer.StatusLine = line;
    ATunnel.ReadResponseHeaders();
    StoreResponseCookies(ATunnel.Outbound(), answer);
    SkipInterimResponses(ATunnel);
  }
  return answer.StatusCode() == 200;
}
