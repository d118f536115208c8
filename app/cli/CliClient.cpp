/*
 * Builds and drives the command-line HTTP client. The constructor starts from the dialog's
 * defaults, then applies timeouts, credentials, the body, headers and the proxy, and finally
 * creates a transport. That transport is a TLS handler, a plain socket handler when SOCKS may be
 * needed, or none at all. Perform picks the route again for each URL before sending, because the
 * proxy depends on the host. ReportProgress hooks the client's and transport's events so they
 * write status and byte-count lines.
 */
#include "app/cli/CliClient.h"

#include <memory>

#include "app/DialogClientSettings.h"
#include "app/cli/CliInflate.h"
#include "app/cli/CliProxyEnvironment.h"
#include "app/cli/CliRequestBody.h"
#include "base/CaseText.h"
#include "http/IdHTTP.h"
#include "tcp/IdIOHandlerSocket.h"
#include "tcp/IdSocks.h"
#include "tls/IdSSLOpenSSL.h"

namespace {

TSocksVersion SocksVersion(TCliSocks ASocks) {
  switch (ASocks) {
    case csSocks4:
      return svSocks4;
    case csSocks4A:
      return svSocks4A;
    case csSocks5:
      return svSocks5;
    // csNone maps to svNoSocks, which turns SOCKS off on the transport.
    case csNone:
      break;
  }
  return svNoSocks;
}

TCliSocks SocksOfProxy(TCliProxyKind AKind) {
  switch (AKind) {
    case cpSocks4:
      return csSocks4;
    case cpSocks4A:
      return csSocks4A;
    // The SOCKS 5 connect request always carries the host name, so
    // socks5:// leaves resolving to the proxy as socks5h:// does.
    case cpSocks5:
    case cpSocks5Hostname:
      return csSocks5;
    // An HTTP proxy goes through the client's proxy parameters, not the transport, so it needs no
    // SOCKS kind.
    case cpHttp:
      break;
  }
  return csNone;
}

TIdHTTPMethod MethodOf(const TCliOptions& AOptions) {
  // HEAD wins over everything; otherwise the explicit method, else POST when data is given and GET
  // when not.
  const std::string method =
      AOptions.HeadOnly ? "HEAD" : AOptions.Method.value_or(AOptions.Data.empty() ? "GET" : "POST");
  const std::pair<const char*, TIdHTTPMethod> methods[] = {
      {"GET", hvGet}, {"HEAD", hvHead},       {"POST", hvPost},
      {"PUT", hvPut}, {"OPTIONS", hvOptions}, {"TRACE", hvTrace},
  };
  // Names compare exactly, case included; a name not in the table, such as "DELETE" or "post",
  // yields hvGet.
  for (const auto& [name, value] : methods) {
    if (method == name) return value;
  }
  return hvGet;
}

constexpr const char* FormContentType = "application/x-www-form-urlencoded";

// Progress lines are written at most once per this many bytes.
constexpr int ProgressStep = 1024 * 1024;

// Bytes taken from the socket per receive. A body is the bulk of most runs;
// four times the client's default saves system calls and acknowledgements
// on every megabyte of it.
constexpr int CliRecvBufferSize = 128 * 1024;

}  // namespace

bool NeedsTls(const TCliOptions& AOptions) {
  if (AOptions.FollowRedirects) return true;
  for (const std::string& url : AOptions.Urls) {
    if (SameText(url.substr(0, 6), "https:")) return true;
  }
  return false;
}

bool MaySpeakSocks(const TCliOptions& AOptions) {
  const auto socks = [](const std::optional<TCliProxy>& AProxy) {
    // Only non-HTTP environment proxies speak SOCKS; an HTTP one needs no socket handler.
    return AProxy && AProxy->Kind != cpHttp;
  };
  return AOptions.Socks != csNone || socks(AOptions.EnvHttpProxy) || socks(AOptions.EnvHttpsProxy);
}

TCliClient::TCliClient(const TCliOptions& AOptions, TIdCookieManager* ACookies)
    : FOptions(AOptions), FHttp(std::make_unique<TIdHTTP>()) {
  if (ACookies != nullptr) FHttp->SetCookieManager(ACookies);
  // Order matters: ApplyRequestBody sets the form Content-Type before ApplyHeaders, so a -H
  // Content-Type replaces it.
  ApplyRequestSettings(AOptions);
  ApplyRequestBody(AOptions);
  ApplyHeaders(AOptions);
  ApplyProxySettings(AOptions);
  CreateTransport(AOptions);
}

void TCliClient::ApplyRequestBody(const TCliOptions& AOptions) {
  FMethod = MethodOf(AOptions);
  // Without data FUpload stays null and Perform sends no body.
  if (AOptions.Data.empty()) return;
  FUpload = std::make_unique<TCliUploadStream>(BodyPieces(AOptions.Data));
  FHttp->Request().ContentType = FormContentType;
}

void TCliClient::Perform(const std::string& AUrl, TStream* ABody) {
  RouteFor(AUrl);
  FHttp->PerformRequest(TIdHTTPMethod(FMethod), AUrl, FUpload.get(), ABody);
}

void TCliClient::RouteFor(const std::string& AUrl) {
  const bool direct =
      FOptions.NoProxy.has_value() && BypassesProxy(*FOptions.NoProxy, HostOfUrl(AUrl));
  // -x or --socks override the environment entirely; each call resets both routes, so a bypassed
  // host clears them.
  if (FOptions.Proxy || FOptions.Socks != csNone) {
    UseHttpProxy(FOptions.Proxy && !direct ? &*FOptions.Proxy : nullptr, FOptions.ProxyUser);
    UseSocks(direct ? csNone : FOptions.Socks, FOptions.SocksProxy, FOptions.SocksUser);
    return;
  }
  const std::optional<TCliProxy> proxy = EnvironmentProxyFor(FOptions, AUrl);
  const bool http = proxy && proxy->Kind == cpHttp;
  // An HTTP environment proxy goes to the proxy parameters and a SOCKS one to the transport; the
  // other side is cleared so the previous URL's route does not carry over.
  UseHttpProxy(http ? &proxy->Server : nullptr, http ? proxy->User : std::nullopt);
  UseSocks(proxy ? SocksOfProxy(proxy->Kind) : csNone, proxy ? proxy->Server : THostPort{},
           proxy ? proxy->User : std::nullopt);
}

void TCliClient::UseHttpProxy(const THostPort* AServer, const std::optional<TUserPass>& AUser) {
  TIdProxyConnectionInfo& proxy = FHttp->ProxyParams();
  // An empty host and port 0 turn the HTTP proxy off; credentials are set only alongside a server.
  proxy.SetProxyServer(AServer != nullptr ? AServer->Host : "");
  proxy.SetProxyPort(AServer != nullptr ? AServer->Port : 0);
  proxy.ProxyUsername = AUser && AServer != nullptr ? AUser->User : "";
  proxy.ProxyPassword = AUser && AServer != nullptr ? AUser->Password : "";
  if (AUser && AServer != nullptr) FHttp->HTTPOptions.Include(hoInProcessAuth);
}

void TCliClient::UseSocks(TCliSocks AKind, const THostPort& AServer,
                          const std::optional<TUserPass>& AUser) {
  // CreateTransport makes a handler whenever MaySpeakSocks holds, so any SOCKS route reaches here
  // with one; without one there is nothing to clear.
  if (!FTransport) return;
  TIdSocksInfo& socks = *FTransport->SocksInfo();
  socks.Version = SocksVersion(AKind);
  // The version is set first, so switching to none disables SOCKS without touching the host
  // fields.
  if (AKind == csNone) return;
  socks.Host = AServer.Host;
  socks.Port = AServer.Port;
  socks.Username = AUser ? AUser->User : "";
  socks.Password = AUser ? AUser->Password : "";
  // Username and password authentication is offered only for SOCKS 5; SOCKS 4 and 4A get no
  // authentication method.
  socks.Authentication = AUser && AKind == csSocks5 ? saUsernamePassword : saNoAuthentication;
}

TCliClient::~TCliClient() {
  // The explicit resets keep this order however the members are declared.
  FHttp.reset();
  FTransport.reset();
}

void TCliClient::ApplyRequestSettings(const TCliOptions& AOptions) {
  TIdHTTP& http = *FHttp;
  // The dialog's defaults come first so that every option below overrides them.
  ApplyDialogClientSettings(http);
  http.RecvBufferSize = CliRecvBufferSize;
  http.HandleRedirects = AOptions.FollowRedirects;
  http.RedirectMaximum = AOptions.MaxRedirects;
  if (AOptions.Http10) http.ProtocolVersion = pv1_0;
  if (AOptions.User) {
    // Sent only in answer to a challenge, never up front.
    http.Request().Username = AOptions.User->User;
    http.Request().Password = AOptions.User->Password;
    http.HTTPOptions.Include(hoInProcessAuth);
  }
  // cfIPv4 gives irIPv4, cfIPv6 gives irIPv6, and any other family gives irAny.
  http.IPResolve = AOptions.Family == cfIPv4 ? irIPv4 : AOptions.Family == cfIPv6 ? irIPv6 : irAny;
  // An unset option keeps the client's own default.
  if (AOptions.ConnectTimeoutMs) http.ConnectTimeout = *AOptions.ConnectTimeoutMs;
  if (AOptions.ReadTimeoutMs) http.ReadTimeout = *AOptions.ReadTimeoutMs;
  if (AOptions.MaxTimeMs) http.TotalTimeout = *AOptions.MaxTimeMs;
}

void TCliClient::ApplyHeaders(const TCliOptions& AOptions) {
  TIdHTTPRequest& request = FHttp->Request();
  // Set before the header loop, so a -H Accept-Encoding still replaces it.
  if (AOptions.Compressed) request.AcceptEncoding = CompressedAcceptEncoding;
  if (AOptions.UserAgent) request.UserAgent = *AOptions.UserAgent;
  // A header the request record writes itself is replaced through its
  // field (an empty value leaves it out); any other goes out as it stands.
  const std::pair<const char*, std::string*> fields[] = {
      {"Accept", &request.Accept},
      {"Accept-Charset", &request.AcceptCharSet},
      {"Accept-Encoding", &request.AcceptEncoding},
      {"Accept-Language", &request.AcceptLanguage},
      {"Content-Type", &request.ContentType},
      {"From", &request.From},
      {"Referer", &request.Referer},
      {"User-Agent", &request.UserAgent},
  };
  for (const THeaderLine& line : AOptions.Headers) {
    std::string* field = nullptr;
    for (const auto& [name, member] : fields) {
      // Matching ignores case, so "user-agent" replaces the User-Agent field.
      if (SameText(line.Name, name)) field = member;
    }
    // Example: -H "Referer:" empties the field and leaves Referer out, while -H "X-Foo:" adds
    // nothing.
    if (field != nullptr) {
      *field = line.Value;
    } else if (!line.Value.empty()) {
      request.CustomHeaders().Add(line.Name + ": " + line.Value);
    }
  }
}

void TCliClient::ApplyProxySettings(const TCliOptions& AOptions) {
  // Sets the -x proxy at construction; RouteFor sets the route again for each request.
  if (!AOptions.Proxy) return;
  TIdProxyConnectionInfo& proxy = FHttp->ProxyParams();
  proxy.SetProxyServer(AOptions.Proxy->Host);
  proxy.SetProxyPort(AOptions.Proxy->Port);
  if (AOptions.ProxyUser) {
    proxy.ProxyUsername = AOptions.ProxyUser->User;
    proxy.ProxyPassword = AOptions.ProxyUser->Password;
    FHttp->HTTPOptions.Include(hoInProcessAuth);
  }
}

void TCliClient::CreateTransport(const TCliOptions& AOptions) {
  // TLS is needed; otherwise a plain handler is created only when SOCKS may be used, and with
  // neither the client makes its own connection.
  if (NeedsTls(AOptions)) {
    auto tls = std::make_unique<TIdSSLIOHandlerSocket>();
    TIdSSLOptions& options = *tls->SSLOptions();
    options.Method = sslvSSLv23;
    options.Mode = sslmClient;
    // The system's trusted roots are always loaded; the file adds to them.
    options.RootCertFile = AOptions.CaCertFile;
    FTls = tls.get();
    FTransport = std::move(tls);
  } else if (MaySpeakSocks(AOptions)) {
    FTransport = std::make_unique<TIdIOHandlerSocket>();
  } else {
    return;
  }
  // --socks is applied here; a SOCKS proxy from the environment is applied per URL by RouteFor.
  if (AOptions.Socks != csNone) {
    TIdSocksInfo& socks = *FTransport->SocksInfo();
    socks.Version = SocksVersion(AOptions.Socks);
    socks.Host = AOptions.SocksProxy.Host;
    socks.Port = AOptions.SocksProxy.Port;
    if (AOptions.SocksUser) {
      socks.Username = AOptions.SocksUser->User;
      socks.Password = AOptions.SocksUser->Password;
      if (AOptions.Socks == csSocks5) socks.Authentication = saUsernamePassword;
    }
  }
  // Reached only when a transport was created.
  FHttp->SetIOHandler(FTransport.get());
}

void TCliClient::ReportProgress(TLineWriter AWriteLine) {
  // The handler reports resolving and connecting, the client the rest.
  const auto status = [AWriteLine](TObject*, TIdStatus, const std::string& AText) {
    AWriteLine(AText);
  };
  FHttp->OnStatus = status;
  if (FTransport) FTransport->OnStatus = status;
  if (FTls) FTls->OnStatusInfo = [AWriteLine](const std::string& AText) { AWriteLine(AText); };
  // Bytes received so far in the current download, and at the last line.
  struct TProgress {
    int Count = 0;
    int Reported = 0;
  };
  // The counters are shared by the three handlers and live as long as the handlers.
  auto progress = std::make_shared<TProgress>();
  FHttp->OnWorkBegin = [AWriteLine, progress](TObject*, TWorkMode AMode, int AMax) {
    if (AMode != wkRead) return;
    *progress = TProgress{};
    AWriteLine(AMax > 0 ? "Receiving " + std::to_string(AMax) + " bytes" : "Receiving");
  };
  FHttp->OnWork = [AWriteLine, progress](TObject*, TWorkMode AMode, int ACount) {
    if (AMode != wkRead) return;
    progress->Count = ACount;
    // With a 1 MiB step and Reported at 0, a count of 1,048,575 writes nothing, 1,048,576 writes a
    // line, and the next line comes at 2,097,152.
    if (ACount - progress->Reported < ProgressStep) return;
    progress->Reported = ACount;
    AWriteLine("Received " + std::to_string(ACount) + " bytes");
  };
  FHttp->OnWorkEnd = [AWriteLine, progress](TObject*, TWorkMode AMode) {
    if (AMode != wkRead) return;
    // The total is the last count OnWork saw, since this event carries none.
    AWriteLine("Received " + std::to_string(progress->Count) + " bytes in all");
  };
}
