// The HTTP client of linkgrab-cli, configured from the command line.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/cli/CliOptions.h"

class TCliUploadStream;
class TIdCookieManager;
class TIdHTTP;
class TIdIOHandlerSocket;
class TIdSSLIOHandlerSocket;
class TStream;

// A client with the dialog's request settings plus what the options ask
// for: redirects, credentials, proxies, time limits, HTTP/1.0, the
// User-Agent and extra header lines, Accept-Encoding for --compressed,
// the method and the body of the data options.
//
// When a URL is https, or a followed redirect may lead to one, the
// transport is a TLS handler (the system's trusted roots plus --cacert,
// server verified); the client switches it to plain transfer for http
// URLs. Otherwise a plain socket handler carries the SOCKS settings, and
// OpenSSL is never loaded.
class TCliClient {
 public:
  // Cookies go into ACookies when given (shared by the clients of a run,
  // for -b and -c), else into a store of the client's own. Raises when a
  // file of the data options cannot be read.
  explicit TCliClient(const TCliOptions& AOptions, TIdCookieManager* ACookies = nullptr);
  ~TCliClient();
  TCliClient(const TCliClient&) = delete;
  TCliClient& operator=(const TCliClient&) = delete;

  TIdHTTP& Http() { return *FHttp; }

  // One request for AUrl with the method and body of the options, through
  // the proxy that applies to its host; the body of the final response
  // goes into ABody.
  void Perform(const std::string& AUrl, TStream* ABody);
  // The transport; null when neither TLS nor SOCKS is needed (the client
  // then makes its own plain one).
  TIdIOHandlerSocket* Transport() const { return FTransport.get(); }
  // The transport when it is a TLS handler, else null.
  TIdSSLIOHandlerSocket* Tls() const { return FTls; }

  // Status texts and download progress, one line each, through AWriteLine
  // (called on the thread that uses the client).
  using TLineWriter = std::function<void(const std::string&)>;
  void ReportProgress(TLineWriter AWriteLine);

 private:
  void ApplyRequestSettings(const TCliOptions& AOptions);
  void ApplyHeaders(const TCliOptions& AOptions);
  void ApplyProxySettings(const TCliOptions& AOptions);
  void CreateTransport(const TCliOptions& AOptions);
  void ApplyRequestBody(const TCliOptions& AOptions);
  // The proxy of -x, --socks* or the environment for AUrl's host, or none.
  void RouteFor(const std::string& AUrl);
  void UseHttpProxy(const THostPort* AServer, const std::optional<TUserPass>& AUser);
  void UseSocks(TCliSocks AKind, const THostPort& AServer, const std::optional<TUserPass>& AUser);

  TCliOptions FOptions;
  int FMethod = 0;  // a TIdHTTPMethod
  std::unique_ptr<TCliUploadStream> FUpload;
  // The transport outlives the client that uses it: the client may still
  // close its connection through it while it is destroyed.
  std::unique_ptr<TIdIOHandlerSocket> FTransport;
  TIdSSLIOHandlerSocket* FTls = nullptr;
  std::unique_ptr<TIdHTTP> FHttp;
};

// True when one of the URLs is https, or redirects are followed and so may
// lead to one.
bool NeedsTls(const TCliOptions& AOptions);

// True when a URL may go through a SOCKS proxy (of --socks* or the
// environment).
bool MaySpeakSocks(const TCliOptions& AOptions);
