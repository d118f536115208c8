// Typed HTTP header records and their mapping to header lines.
//
// BuildWireHeaders writes the fields of an outgoing message into
// WireHeaders; ParseWireHeaders reads the lines of an incoming message into
// the fields. Header names are written as spelled here and read without
// regard to case.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/DateTime.h"
#include "base/Persistent.h"
#include "base/Strings.h"
#include "http/IdAuthentication.h"
#include "http/IdHeaderList.h"

// Fields shared by requests and responses.
//
// The constructor resets the fields with this class's ResetFields; a
// derived record that overrides ResetFields calls it from its own
// constructor as well.
class TIdEntityHeaderInfo : public TPersistent {
 public:
  TIdEntityHeaderInfo();
  ~TIdEntityHeaderInfo() override;
  TIdEntityHeaderInfo(const TIdEntityHeaderInfo&) = delete;
  TIdEntityHeaderInfo& operator=(const TIdEntityHeaderInfo&) = delete;

  virtual void ParseWireHeaders();
  virtual void BuildWireHeaders();
  virtual void ResetFields();
  // Copies this record into ADest (the copy hook of Assign); an unrelated
  // target raises the cannot-assign error.
  virtual void CopyInto(TPersistent& ADest) const;

  std::string CacheControl;  // "Cache-control", written only
  std::string Connection;
  std::string ContentEncoding;
  std::string ContentLanguage;
  // Byte offsets, 64-bit so that ranges past 4 GiB stay exact.
  uint64_t ContentRangeEnd = 0;
  uint64_t ContentRangeStart = 0;
  std::string ContentType;
  std::string ContentVersion;
  TDateTime Date = 0;
  TDateTime Expires = 0;
  TDateTime LastModified = 0;
  std::string Pragma;
  // True when ContentLength is 0 or more.
  bool ContentLengthKnown = false;

  // -1 means none; setting also sets ContentLengthKnown. 64-bit: bodies
  // and uploads past 2 GiB announce their true size.
  int64_t ContentLength() const { return FContentLength; }
  void SetContentLength(int64_t AValue);

  // The lines as received or to be sent. Outgoing lines are never folded
  // onto continuation lines, however long: HTTP/1.1 forbids folding, and
  // servers refuse a request that has it.
  TIdHeaderList& WireHeaders() { return *FWireHeaders; }
  const TIdHeaderList& WireHeaders() const { return *FWireHeaders; }
  // Extra lines appended to outgoing messages.
  TIdHeaderList& CustomHeaders() { return *FCustomHeaders; }
  const TIdHeaderList& CustomHeaders() const { return *FCustomHeaders; }
  void SetCustomHeaders(const TStringList& ALines);

 protected:
  void AssignTo(TPersistent& ADest) const final { CopyInto(ADest); }

 private:
  int64_t FContentLength = -1;
  std::unique_ptr<TIdHeaderList> FWireHeaders;
  std::unique_ptr<TIdHeaderList> FCustomHeaders;
};

inline constexpr const char* DefaultAccept = "text/html, */*";
inline constexpr const char* DefaultUserAgent = "Mozilla/3.0 (compatible; LinkGrab Library)";

class TIdRequestHeaderInfo : public TIdEntityHeaderInfo {
 public:
  TIdRequestHeaderInfo();
  ~TIdRequestHeaderInfo() override;

  void ParseWireHeaders() override;
  void BuildWireHeaders() override;
  void ResetFields() override;
  void CopyInto(TPersistent& ADest) const override;

  std::string Accept = DefaultAccept;
  std::string AcceptCharSet;
  std::string AcceptEncoding;
  std::string AcceptLanguage;
  std::string From;
  std::string Password;
  std::string Referer;
  std::string UserAgent = DefaultUserAgent;
  std::string Username;
  std::string Host;
  bool BasicAuthentication = false;
  std::string ProxyConnection;

  // The scheme that produces the Authorization header; owned, may be null.
  TIdAuthentication* Authenticator() const { return FAuthenticator.get(); }
  // Destroys the current one and takes AAuthenticator (may be null).
  void SetAuthenticator(std::unique_ptr<TIdAuthentication> AAuthenticator);

 private:
  void BuildRange();
  void BuildAuthorization();
  std::unique_ptr<TIdAuthentication> FAuthenticator;
};

class TIdResponseHeaderInfo : public TIdEntityHeaderInfo {
 public:
  TIdResponseHeaderInfo();
  ~TIdResponseHeaderInfo() override;

  void ParseWireHeaders() override;
  void ResetFields() override;

  std::string Location;
  std::string Server;
  std::string ProxyConnection;

  // The values of all Proxy-Authenticate / WWW-Authenticate lines.
  TIdHeaderList& ProxyAuthenticate() { return *FProxyAuthenticate; }
  const TIdHeaderList& ProxyAuthenticate() const { return *FProxyAuthenticate; }
  void SetProxyAuthenticate(const TStringList& ALines);
  TIdHeaderList& WWWAuthenticate() { return *FWWWAuthenticate; }
  const TIdHeaderList& WWWAuthenticate() const { return *FWWWAuthenticate; }
  void SetWWWAuthenticate(const TStringList& ALines);

 private:
  void ParseContentRange();
  std::unique_ptr<TIdHeaderList> FProxyAuthenticate;
  std::unique_ptr<TIdHeaderList> FWWWAuthenticate;
};

// Proxy settings; produces the Proxy-Authorization header.
class TIdProxyConnectionInfo : public TPersistent {
 public:
  TIdProxyConnectionInfo();
  ~TIdProxyConnectionInfo() override;
  TIdProxyConnectionInfo(const TIdProxyConnectionInfo&) = delete;
  TIdProxyConnectionInfo& operator=(const TIdProxyConnectionInfo&) = delete;

  // Sets "Proxy-Authorization" in AHeaders when there are credentials.
  void AddProxyAuthorization(TIdHeaderList& AHeaders);
  virtual void ResetFields();
  virtual void CopyInto(TPersistent& ADest) const;

  std::string ProxyPassword;
  std::string ProxyUsername;
  bool BasicAuthentication = false;

  int32_t ProxyPort() const { return FProxyPort; }
  // A different port destroys the Authenticator.
  void SetProxyPort(int32_t AValue);
  const std::string& ProxyServer() const { return FProxyServer; }
  // A different server (without regard to case) destroys the Authenticator.
  void SetProxyServer(std::string_view AValue);

  // Owned, may be null.
  TIdAuthentication* Authenticator() const { return FAuthenticator.get(); }
  void SetAuthenticator(std::unique_ptr<TIdAuthentication> AAuthenticator);

 protected:
  void AssignTo(TPersistent& ADest) const final { CopyInto(ADest); }

 private:
  int32_t FProxyPort = 0;
  std::string FProxyServer;
  std::unique_ptr<TIdAuthentication> FAuthenticator;
};
