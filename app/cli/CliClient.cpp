#include "app/cli/CliClient.h"

#include <memory>
#include <ostream>

#include "http/IdHTTP.h"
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
    case csNone:
      break;
  }
  return svNoSocks;
}

// Progress lines are written at most once per this many bytes.
constexpr int ProgressStep = 1024 * 1024;

}  // namespace

TCliClient::TCliClient(const TCliOptions& AOptions)
    : FTls(std::make_unique<TIdSSLIOHandlerSocket>()), FHttp(std::make_unique<TIdHTTP>()) {
  ApplyRequestSettings(AOptions);
  ApplyProxySettings(AOptions);
  ApplyTransportSettings(AOptions);
}

TCliClient::~TCliClient() {
  FHttp.reset();
  FTls.reset();
}

void TCliClient::ApplyRequestSettings(const TCliOptions& AOptions) {
  TIdHTTP& http = *FHttp;
  http.SetAllowCookies(true);
  http.MaxLineAction = maException;
  http.Request().Accept = DefaultAccept;
  http.Request().UserAgent = DefaultUserAgent;
  http.HandleRedirects = AOptions.FollowRedirects;
  http.RedirectMaximum = AOptions.MaxRedirects;
  if (AOptions.Http10) http.ProtocolVersion = pv1_0;
  if (AOptions.User) {
    // Sent only in answer to a challenge, never up front.
    http.Request().Username = AOptions.User->User;
    http.Request().Password = AOptions.User->Password;
    http.HTTPOptions.Include(hoInProcessAuth);
  }
  if (AOptions.ConnectTimeoutMs) http.ConnectTimeout = *AOptions.ConnectTimeoutMs;
  if (AOptions.ReadTimeoutMs) http.ReadTimeout = *AOptions.ReadTimeoutMs;
}

void TCliClient::ApplyProxySettings(const TCliOptions& AOptions) {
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

void TCliClient::ApplyTransportSettings(const TCliOptions& AOptions) {
  TIdSSLOptions& tls = *FTls->SSLOptions();
  tls.Method = sslvSSLv23;
  tls.Mode = sslmClient;
  // The system's trusted roots are always loaded; the file adds to them.
  tls.RootCertFile = AOptions.CaCertFile;
  if (AOptions.Socks != csNone) {
    TIdSocksInfo& socks = *FTls->SocksInfo();
    socks.Version = SocksVersion(AOptions.Socks);
    socks.Host = AOptions.SocksProxy.Host;
    socks.Port = AOptions.SocksProxy.Port;
    if (AOptions.SocksUser) {
      socks.Username = AOptions.SocksUser->User;
      socks.Password = AOptions.SocksUser->Password;
      if (AOptions.Socks == csSocks5) socks.Authentication = saUsernamePassword;
    }
  }
  FHttp->SetIOHandler(FTls.get());
}

void TCliClient::ReportProgress(std::ostream& AErr) {
  // The handler reports resolving and connecting, the client the rest.
  const auto status = [&AErr](TObject*, TIdStatus, const std::string& AText) {
    AErr << AText << '\n';
  };
  FHttp->OnStatus = status;
  FTls->OnStatus = status;
  FTls->OnStatusInfo = [&AErr](const std::string& AText) { AErr << AText << '\n'; };
  // Bytes received so far in the current download, and at the last line.
  struct TProgress {
    int Count = 0;
    int Reported = 0;
  };
  auto progress = std::make_shared<TProgress>();
  FHttp->OnWorkBegin = [&AErr, progress](TObject*, TWorkMode AMode, int AMax) {
    if (AMode != wkRead) return;
    *progress = TProgress{};
    if (AMax > 0) {
      AErr << "Receiving " << AMax << " bytes\n";
    } else {
      AErr << "Receiving\n";
    }
  };
  FHttp->OnWork = [&AErr, progress](TObject*, TWorkMode AMode, int ACount) {
    if (AMode != wkRead) return;
    progress->Count = ACount;
    if (ACount - progress->Reported < ProgressStep) return;
    progress->Reported = ACount;
    AErr << "Received " << ACount << " bytes\n";
  };
  FHttp->OnWorkEnd = [&AErr, progress](TObject*, TWorkMode AMode) {
    if (AMode != wkRead) return;
    AErr << "Received " << progress->Count << " bytes in all\n";
  };
}
