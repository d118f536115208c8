// The HTTP client of linkgrab-cli, configured from the command line.
#pragma once

#include <iosfwd>
#include <memory>

#include "app/cli/CliOptions.h"

class TIdHTTP;
class TIdSSLIOHandlerSocket;

// A client with the dialog's request settings plus what the options ask
// for: redirects, credentials, proxies, time limits and HTTP/1.0. Its
// transport is a TLS handler, so that https URLs work; the client switches
// it to plain transfer for http URLs.
class TCliClient {
 public:
  explicit TCliClient(const TCliOptions& AOptions);
  ~TCliClient();
  TCliClient(const TCliClient&) = delete;
  TCliClient& operator=(const TCliClient&) = delete;

  TIdHTTP& Http() { return *FHttp; }
  TIdSSLIOHandlerSocket& Tls() { return *FTls; }

  // Status texts and download progress, one line each, on AErr.
  void ReportProgress(std::ostream& AErr);

 private:
  void ApplyRequestSettings(const TCliOptions& AOptions);
  void ApplyProxySettings(const TCliOptions& AOptions);
  void ApplyTransportSettings(const TCliOptions& AOptions);

  // The handler outlives the client that uses it: the client may still
  // close its connection through the handler while it is destroyed.
  std::unique_ptr<TIdSSLIOHandlerSocket> FTls;
  std::unique_ptr<TIdHTTP> FHttp;
};
