// The HTTP client of linkgrab-cli, configured from the command line.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/cli/CliOptions.h"

class TIdHTTP;
class TIdIOHandlerSocket;
class TIdSSLIOHandlerSocket;

// A client with the dialog's request settings plus what the options ask
// for: redirects, credentials, proxies, time limits, HTTP/1.0, the
// User-Agent and extra header lines, and Accept-Encoding for --compressed.
//
// When a URL is https, or a followed redirect may lead to one, the
// transport is a TLS handler (the system's trusted roots plus --cacert,
// server verified); the client switches it to plain transfer for http
// URLs. Otherwise a plain socket handler carries the SOCKS settings, and
// OpenSSL is never loaded.
class TCliClient {
 public:
  explicit TCliClient(const TCliOptions& AOptions);
  ~TCliClient();
  TCliClient(const TCliClient&) = delete;
  TCliClient& operator=(const TCliClient&) = delete;

  TIdHTTP& Http() { return *FHttp; }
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

  // The transport outlives the client that uses it: the client may still
  // close its connection through it while it is destroyed.
  std::unique_ptr<TIdIOHandlerSocket> FTransport;
  TIdSSLIOHandlerSocket* FTls = nullptr;
  std::unique_ptr<TIdHTTP> FHttp;
};

// True when one of the URLs is https, or redirects are followed and so may
// lead to one.
bool NeedsTls(const TCliOptions& AOptions);
