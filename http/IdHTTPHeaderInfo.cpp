/*
 * Keeps typed header fields alongside a list of wire lines for requests, responses and proxies.
 * BuildWireHeaders fills the lines from the fields before sending: the request builds the entity
 * lines first, then adds its own lines, a Range and an Authorization. ParseWireHeaders fills the
 * fields from received lines; each derived record reads its own names and then runs the entity
 * parse. ResetFields restores defaults and empties the wire lines, and CopyInto serves Assign
 * between records of the same kind. Request and proxy records create a Basic scheme from their
 * credentials when asked to authenticate and none exists yet.
 */
#include "http/IdHTTPHeaderInfo.h"

#include "base/CaseText.h"
#include "base/Convert.h"
#include "util/IdGlobal.h"

namespace {

// Sets a header only when its value is not empty.
void SetIfPresent(TIdHeaderList& AHeaders, std::string_view AName, std::string_view AValue) {
  // Empty fields produce no line, so an unset field never appears on the wire as a bare name.
  if (!AValue.empty()) AHeaders.SetHeaderValue(AName, AValue);
}

// A Basic scheme holding the given credentials, for records that are asked
// to authenticate before any challenge arrived.
std::unique_ptr<TIdAuthentication> NewBasicAuthenticator(std::string_view AUsername,
                                                         std::string_view APassword) {
  auto basic = std::make_unique<TIdBasicAuthentication>();
  basic->Params().SetHeaderValue("Username", AUsername);
  basic->Params().SetHeaderValue("Password", APassword);
  return basic;
}

// A byte offset of a range: decimal digits only, up to 2^63 - 1; anything
// else is kNoOffset.
constexpr uint64_t kNoOffset = ~uint64_t(0);

uint64_t ParseOffset(std::string_view AText) {
  std::string text = TrimText(AText);
  // Signs and inner spaces are refused before conversion, so "-5" and "+5" give kNoOffset; only
  // surrounding text removed by TrimText is allowed. Digits only means the value is never negative
  // and the cast keeps it. Digits past 2^63 - 1 fail TryStrToInt64 and give kNoOffset as well.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return kNoOffset;
  int64_t value = 0;
  return TryStrToInt64(text, value) ? uint64_t(value) : kNoOffset;
}

uint64_t OffsetOrZero(std::string_view AText) {
  uint64_t offset = ParseOffset(AText);
  // A missing or bad offset becomes 0, the same value BuildRange treats as unset.
  return offset == kNoOffset ? 0 : offset;
}

}  // namespace

// ---------------------------------------------------------------- entity

TIdEntityHeaderInfo::TIdEntityHeaderInfo()
    : FWireHeaders(std::make_unique<TIdHeaderList>()),
      FCustomHeaders(std::make_unique<TIdHeaderList>()) {
  FWireHeaders->LineWidthLimit = 1024;
  FWireHeaders->SplitLongLines = false;
  TIdEntityHeaderInfo::ResetFields();
}

TIdEntityHeaderInfo::~TIdEntityHeaderInfo() = default;

void TIdEntityHeaderInfo::SetContentLength(int64_t AValue) {
  FContentLength = AValue;
  // Any negative value makes ContentLengthKnown false; 0 makes it true.
  ContentLengthKnown = AValue >= 0;
}

void TIdEntityHeaderInfo::SetCustomHeaders(const TStringList& ALines) {
  FCustomHeaders->Assign(&ALines);
}

void TIdEntityHeaderInfo::ResetFields() {
  Connection.clear();
  ContentVersion.clear();
  ContentEncoding.clear();
  ContentLanguage.clear();
  ContentType.clear();
  FContentLength = -1;
  ContentRangeStart = 0;
  ContentRangeEnd = 0;
  Date = 0;
  LastModified = 0;
  Expires = 0;
  // The received or built lines are cleared, while the custom headers keep what the caller set.
  FWireHeaders->Clear();
}

void TIdEntityHeaderInfo::BuildWireHeaders() {
  TIdHeaderList& headers = *FWireHeaders;
  // Building starts from an empty list, so building twice writes each line once, and a field
  // cleared since the last build disappears.
  headers.Clear();
  SetIfPresent(headers, "Connection", Connection);
  SetIfPresent(headers, "Content-Version", ContentVersion);
  SetIfPresent(headers, "Content-Encoding", ContentEncoding);
  SetIfPresent(headers, "Content-Language", ContentLanguage);
  SetIfPresent(headers, "Content-Type", ContentType);
  // Only a negative length is left out, so an empty body still announces Content-Length 0.
  if (FContentLength >= 0) headers.SetHeaderValue("Content-Length", IntToStr(FContentLength));
  SetIfPresent(headers, "Cache-control", CacheControl);
  // A TDateTime of 0 means unset, so each date is written only when positive.
  if (Date > 0) headers.SetHeaderValue("Date", FormatInternetDate(Date, false));
  if (Expires > 0) headers.SetHeaderValue("Expires", FormatInternetDate(Expires, false));
  if (LastModified > 0)
    headers.SetHeaderValue("Last-Modified", FormatInternetDateGmt(LastModified));
  SetIfPresent(headers, "Pragma", Pragma);
  // Custom lines go out as they stand, even beside a line of the same name.
  if (FCustomHeaders->Count() > 0) headers.SetText(headers.Text() + FCustomHeaders->Text());
}

void TIdEntityHeaderInfo::ParseWireHeaders() {
  const TIdHeaderList& headers = *FWireHeaders;
  Connection = headers.HeaderValue("Connection");
  ContentVersion = headers.HeaderValue("Content-Version");
  ContentEncoding = headers.HeaderValue("Content-Encoding");
  ContentLanguage = headers.HeaderValue("Content-Language");
  ContentType = headers.HeaderValue("Content-Type");
  // A missing or non-numeric length falls back to -1, which leaves ContentLengthKnown false; " 42
  // " trims to 42.
  SetContentLength(StrToInt64Def(TrimText(headers.HeaderValue("Content-Length")), -1));
  // The zone's offset is read once for the dates of one head: reading it
  // costs system calls on every response of a kept-alive connection.
  const TDateTime localOffset = LocalUtcOffset();
  Date = InternetDateToLocal(headers.HeaderValue("Date"), localOffset);
  LastModified = InternetDateToLocal(headers.HeaderValue("Last-Modified"), localOffset);
  // Expires may be a number of seconds from now instead of a date.
  std::string expires = headers.HeaderValue("Expires");
  int32_t seconds = 0;
  // Example: "3600" sets Expires one hour from now (3600 / SecsPerDay days), and "0" sets it to
  // now. The value -1 is not read as seconds; it goes to the date parser like any other text.
  if (TryStrToInt(expires, seconds) && seconds != -1) {
    Expires = Now() + double(seconds) / SecsPerDay;
  } else {
    Expires = InternetDateToLocal(expires, localOffset);
  }
  Pragma = headers.HeaderValue("Pragma");
}

void TIdEntityHeaderInfo::CopyInto(TPersistent& ADest) const {
  auto dest = dynamic_cast<TIdEntityHeaderInfo*>(&ADest);
  if (dest == nullptr) {
    TPersistent::AssignTo(ADest);
    return;
  }
  dest->FWireHeaders->Assign(FWireHeaders.get());
  dest->ContentEncoding = ContentEncoding;
  dest->ContentLanguage = ContentLanguage;
  dest->FContentLength = FContentLength;
  dest->ContentRangeEnd = ContentRangeEnd;
  dest->ContentRangeStart = ContentRangeStart;
  dest->ContentType = ContentType;
  dest->ContentVersion = ContentVersion;
  dest->Date = Date;
  dest->Expires = Expires;
  dest->LastModified = LastModified;
}

// ---------------------------------------------------------------- request

TIdRequestHeaderInfo::TIdRequestHeaderInfo() {
  TIdRequestHeaderInfo::ResetFields();
}

TIdRequestHeaderInfo::~TIdRequestHeaderInfo() = default;

void TIdRequestHeaderInfo::SetAuthenticator(std::unique_ptr<TIdAuthentication> AAuthenticator) {
  FAuthenticator = std::move(AAuthenticator);
}

void TIdRequestHeaderInfo::ResetFields() {
  // Accept and User-Agent return to their defaults rather than to empty, so a reset request still
  // sends both. The entity reset runs last and clears the wire lines.
  Accept = DefaultAccept;
  AcceptCharSet.clear();
  UserAgent = DefaultUserAgent;
  BasicAuthentication = false;
  TIdEntityHeaderInfo::ResetFields();
}

void TIdRequestHeaderInfo::BuildWireHeaders() {
  // The base build clears the list, so request lines must be set after it, never before.
  TIdEntityHeaderInfo::BuildWireHeaders();
  TIdHeaderList& headers = WireHeaders();
  SetIfPresent(headers, "Proxy-Connection", ProxyConnection);
  SetIfPresent(headers, "Host", Host);
  SetIfPresent(headers, "Accept", Accept);
  SetIfPresent(headers, "Accept-Charset", AcceptCharSet);
  SetIfPresent(headers, "Accept-Encoding", AcceptEncoding);
  SetIfPresent(headers, "Accept-Language", AcceptLanguage);
  SetIfPresent(headers, "From", From);
  SetIfPresent(headers, "Referer", Referer);
  SetIfPresent(headers, "User-Agent", UserAgent);
  if (LastModified > 0) {
    // The entity build has already written this same LastModified as Last-Modified, so a request
    // with a date carries both lines.
    headers.SetHeaderValue("If-Modified-Since", FormatInternetDate(LastModified, false));
  }
  BuildRange();
  BuildAuthorization();
}

void TIdRequestHeaderInfo::BuildRange() {
  // Both offsets at 0 means no range. For example, start 500 and end 0 give "bytes=500-", while
  // start 0 and end 99 give "bytes=0-99".
  if (ContentRangeStart == 0 && ContentRangeEnd == 0) return;
  std::string range = "bytes=" + std::to_string(ContentRangeStart) + "-";
  if (ContentRangeEnd != 0) range += std::to_string(ContentRangeEnd);
  WireHeaders().SetHeaderValue("Range", range);
}

// The Basic scheme created here keeps the credentials it was given; later
// changes reach it only through the client's challenge handling.
void TIdRequestHeaderInfo::BuildAuthorization() {
  // A scheme already set, for instance by challenge handling, takes precedence over
  // BasicAuthentication; a Basic one is made only when none exists.
  if (!FAuthenticator && BasicAuthentication) {
    FAuthenticator = NewBasicAuthenticator(Username, Password);
  }
  if (!FAuthenticator) return;
  // A scheme that answers with empty text adds no Authorization line.
  SetIfPresent(WireHeaders(), "Authorization", FAuthenticator->Authenticate());
}

void TIdRequestHeaderInfo::ParseWireHeaders() {
  const TIdHeaderList& headers = WireHeaders();
  Accept = headers.HeaderValue("Accept");
  AcceptCharSet = headers.HeaderValue("Accept-Charset");
  AcceptEncoding = headers.HeaderValue("Accept-Encoding");
  AcceptLanguage = headers.HeaderValue("Accept-Language");
  Host = headers.HeaderValue("Host");
  From = headers.HeaderValue("From");
  Referer = headers.HeaderValue("Referer");
  UserAgent = headers.HeaderValue("User-Agent");
  std::string range = headers.HeaderValue("Range");
  if (!range.empty()) {
    // The unit before "=" is dropped unchecked. For example, "bytes=100-199" gives start 100 and
    // end 199.
    TakeToken(range, "=");
    ContentRangeStart = OffsetOrZero(TakeToken(range, "-"));
    ContentRangeEnd = OffsetOrZero(TakeToken(range, " "));
  }
  // The entity parse never touches the range fields, so the values read above survive it.
  TIdEntityHeaderInfo::ParseWireHeaders();
}

void TIdRequestHeaderInfo::CopyInto(TPersistent& ADest) const {
  auto dest = dynamic_cast<TIdRequestHeaderInfo*>(&ADest);
  if (dest == nullptr) {
    TIdEntityHeaderInfo::CopyInto(ADest);
    return;
  }
  dest->Accept = Accept;
  dest->AcceptCharSet = AcceptCharSet;
  dest->AcceptEncoding = AcceptEncoding;
  dest->AcceptLanguage = AcceptLanguage;
  dest->From = From;
  dest->Password = Password;
  dest->Referer = Referer;
  dest->UserAgent = UserAgent;
  dest->Username = Username;
  dest->BasicAuthentication = BasicAuthentication;
}

// ---------------------------------------------------------------- response

TIdResponseHeaderInfo::TIdResponseHeaderInfo()
    : FProxyAuthenticate(std::make_unique<TIdHeaderList>()),
      FWWWAuthenticate(std::make_unique<TIdHeaderList>()) {
  TIdResponseHeaderInfo::ResetFields();
}

TIdResponseHeaderInfo::~TIdResponseHeaderInfo() = default;

void TIdResponseHeaderInfo::SetProxyAuthenticate(const TStringList& ALines) {
  FProxyAuthenticate->Assign(&ALines);
}

void TIdResponseHeaderInfo::SetWWWAuthenticate(const TStringList& ALines) {
  FWWWAuthenticate->Assign(&ALines);
}

void TIdResponseHeaderInfo::ResetFields() {
  TIdEntityHeaderInfo::ResetFields();
  // ParseWireHeaders later replaces this default with the received Content-Type value.
  ContentType = "text/html";
  Location.clear();
  Server.clear();
  if (FProxyAuthenticate) FProxyAuthenticate->Clear();
  if (FWWWAuthenticate) FWWWAuthenticate->Clear();
}

void TIdResponseHeaderInfo::ParseWireHeaders() {
  const TIdHeaderList& headers = WireHeaders();
  Location = headers.HeaderValue("Location");
  Server = headers.HeaderValue("Server");
  ProxyConnection = headers.HeaderValue("Proxy-Connection");
  ParseContentRange();
  // Clearing first means only this response's challenges remain in each list when a record is
  // parsed again.
  FWWWAuthenticate->Clear();
  headers.ExtractHeaderValues("WWW-Authenticate", FWWWAuthenticate.get());
  FProxyAuthenticate->Clear();
  headers.ExtractHeaderValues("Proxy-Authenticate", FProxyAuthenticate.get());
  TIdEntityHeaderInfo::ParseWireHeaders();
}

// "bytes 0-99/1000". The header only describes the body; a form without
// offsets ("bytes */1000" on a 416) or one that is not understood gives 0
// and 0 instead of failing the response it came with.
void TIdResponseHeaderInfo::ParseContentRange() {
  ContentRangeStart = 0;
  ContentRangeEnd = 0;
  std::string range = WireHeaders().HeaderValue("Content-Range");
  if (range.empty()) return;
  TakeToken(range, " ");
  uint64_t start = ParseOffset(TakeToken(range, "-"));
  uint64_t end = ParseOffset(TakeToken(range, "/"));
  // Both offsets must parse, or neither is set, so a half-valid range leaves 0 and 0.
  if (start == kNoOffset || end == kNoOffset) return;
  ContentRangeStart = start;
  ContentRangeEnd = end;
}

// ---------------------------------------------------------------- proxy

TIdProxyConnectionInfo::TIdProxyConnectionInfo() {
  TIdProxyConnectionInfo::ResetFields();
}

TIdProxyConnectionInfo::~TIdProxyConnectionInfo() = default;

void TIdProxyConnectionInfo::ResetFields() {
  FProxyServer.clear();
  ProxyUsername.clear();
  ProxyPassword.clear();
  FProxyPort = 0;
}

void TIdProxyConnectionInfo::SetProxyPort(int32_t AValue) {
  // A scheme answers one proxy's challenges, so a new port drops it and the next
  // Proxy-Authorization is made afresh. Setting the same port keeps it.
  if (AValue != FProxyPort) FAuthenticator.reset();
  FProxyPort = AValue;
}

void TIdProxyConnectionInfo::SetProxyServer(std::string_view AValue) {
  // Example: "Proxy" replacing "proxy" keeps the scheme, while "proxy2" drops it.
  if (!SameText(AValue, FProxyServer)) FAuthenticator.reset();
  FProxyServer = AValue;
}

void TIdProxyConnectionInfo::SetAuthenticator(std::unique_ptr<TIdAuthentication> AAuthenticator) {
  FAuthenticator = std::move(AAuthenticator);
}

void TIdProxyConnectionInfo::AddProxyAuthorization(TIdHeaderList& AHeaders) {
  // As with the request, the scheme is created once, from the proxy credentials as they stand at
  // this moment.
  if (!FAuthenticator && BasicAuthentication) {
    FAuthenticator = NewBasicAuthenticator(ProxyUsername, ProxyPassword);
  }
  if (!FAuthenticator) return;
  SetIfPresent(AHeaders, "Proxy-Authorization", FAuthenticator->Authenticate());
}

void TIdProxyConnectionInfo::CopyInto(TPersistent& ADest) const {
  auto dest = dynamic_cast<TIdProxyConnectionInfo*>(&ADest);
  if (dest == nullptr) {
    TPersistent::AssignTo(ADest);
    return;
  }
  // Through the setters: credentials made for another proxy must not reach
  // this one.
  dest->ProxyPassword = ProxyPassword;
  // The destination's scheme is dropped only if the port or server differs from its current ones;
  // the source's scheme is never copied.
  dest->SetProxyPort(FProxyPort);
  dest->SetProxyServer(FProxyServer);
  dest->ProxyUsername = ProxyUsername;
  dest->BasicAuthentication = BasicAuthentication;
}
