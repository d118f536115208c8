// How a request reaches the server: the route (direct or through a proxy,
// plain or TLS, or a CONNECT tunnel), the reuse of the open connection,
// and the sending of the request.

#include <algorithm>

#include "base/CaseText.h"
#include "base/Convert.h"
#include "http/IdHTTP.h"
#include "tls/IdSSLOpenSSL.h"

TIdSSLIOHandlerSocket* TIdCustomHTTP::TlsHandler() const {
  return dynamic_cast<TIdSSLIOHandlerSocket*>(IOHandler());
}

// https needs the TLS handler the application put into IOHandler.
TIdSSLIOHandlerSocket& TIdCustomHTTP::RequireTlsHandler() const {
  TIdSSLIOHandlerSocket* tls = TlsHandler();
  if (tls == nullptr) throw EIdIOHandlerPropInvalid();
  return *tls;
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
  if (SameText(FCurrentURI->Scheme, "HTTPS")) {
    RequireTlsHandler();
    DropConnectionOfOtherKind(rtProxyTunnel, TunnelTarget());
    return rtProxyTunnel;
  }
  DropConnectionOfOtherKind(rtProxy, {});
  if (TIdSSLIOHandlerSocket* tls = TlsHandler()) tls->SetPlainTransfer(true);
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
  if (SameText(current.Scheme, "HTTPS")) {
    TIdSSLIOHandlerSocket& tls = RequireTlsHandler();
    DropConnectionOfOtherKind(rtDirectTLS, {});
    // The certificate must name the host connected to.
    tls.SetVerifyHostName({});
    tls.SetPlainTransfer(false);
    return rtDirectTLS;
  }
  DropConnectionOfOtherKind(rtDirect, {});
  if (TIdSSLIOHandlerSocket* tls = TlsHandler()) tls->SetPlainTransfer(true);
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
  if (!KeepConnectionAfter(AResponse)) CloseConnection();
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

// The connection of a pass (opened, reused or tunnelled), then its request:
// the head, and the upload of a POST or PUT.
void TIdCustomHTTP::OpenAndSend() {
  TIdHTTPRequest& request = FExchange->Outbound();
  FSentOnReusedConnection = false;
  request.Route = ChooseRoute();
  SetConnectionHeaders(request);
  FResponsePending = true;
  TIdHTTPResponse& response = Reply();
  bool reused = false;
  if (request.Route == rtProxyTunnel) {
    reused = KeepOpenConnection(response);
    if (!reused) OpenTunnel(request);
  } else {
    reused = EnsureConnected(response);
  }
  FSentOnReusedConnection = reused;
  FOpenRoute = request.Route;
  FOpenTunnelTarget = request.Route == rtProxyTunnel ? TunnelTarget() : std::string();

  BuildWireHeaders(request, true);
  TStream* upload =
      request.Verb == hvPost || request.Verb == hvPut ? request.UploadStream : nullptr;
  // A small body rides in the head's send. Sent after it on its own, it
  // would wait (Nagle) for the server to acknowledge the head, which a
  // server that waits for the body delays by some 40 ms.
  if (upload != nullptr && upload->Size() <= SendBufferSize) {
    FExchange->SendRequestHead(ProtocolVersion, upload);
    return;
  }
  FExchange->SendRequestHead(ProtocolVersion);
  if (upload != nullptr) WriteFromStream(*upload, true, false, 0);
}

// CONNECT host:port through the proxy until it answers 200, then TLS with
// the server over the open tunnel.
void TIdCustomHTTP::OpenTunnel(const TIdHTTPRequest& ARequest) {
  TIdSSLIOHandlerSocket& tls = RequireTlsHandler();
  // The CONNECT exchange goes in clear.
  tls.SetPlainTransfer(true);
  TIdHTTPProtocol tunnel(*this, *this, this);
  TIdHTTPRequest& connect = tunnel.Outbound();
  connect.UserAgent = ARequest.UserAgent;
  connect.Host = ARequest.Host;
  // The CONNECT request carries no body, so no Content-Length either.
  connect.SetContentLength(-1);
  connect.Pragma = "no-cache";
  connect.Verb = hvConnect;
  connect.ProxyConnection = "keep-alive";
  TNullStream scratch;
  tunnel.Inbound().BodyStream = &scratch;

  // Proxy authentication is bounded by AuthRetries; anything else the proxy
  // may answer without failing (a redirect, another 2xx) gets as many
  // attempts and no more. The proxy's answer decides nothing about where
  // the request goes: a redirect it names is not followed.
  int attempts = std::max(AuthRetries, 0) + 1;
  for (int attempt = 1;; ++attempt) {
    EnsureConnected(tunnel.Inbound());
    BuildWireHeaders(connect, false);
    tunnel.SendRequestHead(ProtocolVersion);
    if (ReadConnectAnswer(tunnel)) break;
    NextPass ignored;
    DecideNextStep(tunnel, ignored);
    if (attempt >= attempts) {
      TIdHTTPResponse& answer = tunnel.Inbound();
      throw EIdHTTPProtocolException(answer.StatusCode(), answer.StatusLine, {});
    }
  }
  // Inside the tunnel the certificate must name the server, not the proxy.
  tls.SetVerifyHostName(FCurrentURI->Host);
  tls.SetPlainTransfer(false);
}

bool TIdCustomHTTP::ReadConnectAnswer(TIdHTTPProtocol& ATunnel) {
  TIdHTTPResponse& answer = ATunnel.Inbound();
  ATunnel.ReadStatusLine(false, true);
  if (answer.StatusLine.empty()) {
    answer.StatusLine = "HTTP/1.0 200 OK";
    answer.Connection = "close";
  } else {
    ReadResponseHead(ATunnel, false);
    SkipInterimResponses(ATunnel);
  }
  return answer.StatusCode() == 200;
}

// The connect (and with it a SOCKS negotiation and a TLS handshake, which
// the connect's time limit bounds too) gets no more than what is left of
// TotalTimeout.
void TIdCustomHTTP::ConnectWithinTotalTimeout() {
  if (!HasDeadline()) {
    EstablishConnection(ConnectTimeout);
    return;
  }
  CheckDeadline();
  const int left = DeadlineRemaining();
  try {
    EstablishConnection(ConnectTimeout > 0 ? std::min(ConnectTimeout, left) : left);
  } catch (const EIdException&) {
    // A connect cut short by the deadline fails for that reason.
    CheckDeadline();
    throw;
  }
}
