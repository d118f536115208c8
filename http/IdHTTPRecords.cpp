/*
 * Gives the request and response records their behaviour: copying one pass's wire settings to
 * another request, and working out the status code and connection reuse from a response's status
 * line and headers. StatusCode and KeepConnection store what they compute, and LastStatusCode and
 * LastKeepConnection read it back. So one of them must run on each new status line before its
 * accessor is relied on.
 */
#include "http/IdHTTPRecords.h"

#include "base/CaseText.h"
#include "base/Convert.h"
#include "util/IdGlobal.h"

const char* ProtocolVersionText(TIdHTTPProtocolVersion AVersion) {
  return AVersion == pv1_0 ? "1.0" : "1.1";
}

EIdHTTPProtocolException::EIdHTTPProtocolException(int AReplyCode, const std::string& AMessage,
                                                   std::string AReplyBody)
    : EIdProtocolReplyError(AReplyCode, AMessage), FReplyBody(std::move(AReplyBody)) {}

TIdHTTPRequest::TIdHTTPRequest(TIdCustomHTTP* AClient) : Client(AClient) {}

void TIdHTTPRequest::CopySettingsFrom(const TIdHTTPRequest& ASource) {
  CacheControl = ASource.CacheControl;
  Connection = ASource.Connection;
  ContentEncoding = ASource.ContentEncoding;
  ContentLanguage = ASource.ContentLanguage;
  SetContentLength(ASource.ContentLength());
  ContentRangeEnd = ASource.ContentRangeEnd;
  ContentRangeStart = ASource.ContentRangeStart;
  ContentType = ASource.ContentType;
  ContentVersion = ASource.ContentVersion;
  Date = ASource.Date;
  Expires = ASource.Expires;
  LastModified = ASource.LastModified;
  Pragma = ASource.Pragma;
  CustomHeaders().Assign(&ASource.CustomHeaders());
  Accept = ASource.Accept;
  AcceptCharSet = ASource.AcceptCharSet;
  AcceptEncoding = ASource.AcceptEncoding;
  AcceptLanguage = ASource.AcceptLanguage;
  From = ASource.From;
  Referer = ASource.Referer;
  UserAgent = ASource.UserAgent;
  Host = ASource.Host;
  ProxyConnection = ASource.ProxyConnection;
}

TIdHTTPResponse::TIdHTTPResponse(TIdCustomHTTP* AClient) : Client(AClient) {}

int TIdHTTPResponse::StatusCode() {
  std::string rest;
  // For "HTTP/1.1 404 Not Found" the trimmed text after the first blank is "404 Not Found", and
  // its first word "404" is the code. A word that TryStrToInt rejects gives -1.
  size_t blank = StatusLine.find(' ');
  if (blank != std::string::npos) rest = TrimText(std::string_view(StatusLine).substr(blank + 1));
  std::string code = rest.substr(0, rest.find(' '));
  int32_t value = 0;
  FStatusCode = TryStrToInt(code, value) ? value : -1;
  return FStatusCode;
}

bool TIdHTTPResponse::KeepConnection(bool AConnectionOpen, TIdHTTPProtocolVersion AClientVersion) {
  // A version field naming neither 1.0 nor 1.1 leaves ServerVersion as it was.
  std::string version = SubText(StatusLine, 6, 3);
  if (SameText(version, "1.0")) {
    ServerVersion = pv1_0;
  } else if (SameText(version, "1.1")) {
    ServerVersion = pv1_1;
  }
  bool keep = AConnectionOpen;
  if (keep) {
    // Both headers are lists of tokens ("close, TE"); a close anywhere in
    // them ends the connection.
    bool close = HasHeaderToken(Connection, "close") || HasHeaderToken(ProxyConnection, "close");
    // A 1.0 client keeps the connection only when a header asks for keep-alive and none says
    // close. A 1.1 client keeps it unless one says close, and a connection already closed is never
    // kept.
    if (AClientVersion == pv1_0) {
      keep = !close && (HasHeaderToken(Connection, "keep-alive") ||
                        HasHeaderToken(ProxyConnection, "keep-alive"));
    } else {
      keep = !close;
    }
  }
  FKeepConnection = keep;
  return keep;
}
