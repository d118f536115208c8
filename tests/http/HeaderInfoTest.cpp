#include "http/IdHTTPHeaderInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/DateTime.h"
#include "base/Exception.h"
#include "tests/support/ExpectError.h"
#include "util/IdGlobal.h"

namespace {

std::vector<std::string> Lines(const TStringList& AList) {
  std::vector<std::string> lines;
  for (int i = 0; i < AList.Count(); ++i)
    lines.push_back(AList[i]);
  return lines;
}

void LoadWire(TIdEntityHeaderInfo& ARecord, const std::vector<std::string>& ALines) {
  ARecord.WireHeaders().Clear();
  for (const std::string& line : ALines)
    ARecord.WireHeaders().Add(line);
}

// One second, in days.
constexpr double Second = 1.0 / SecsPerDay;

TEST(RequestHeaders, FreshRecordWithHostBuildsThreeLines) {
  TIdRequestHeaderInfo request;
  request.Host = "example.org";
  request.BuildWireHeaders();
  EXPECT_EQ(Lines(request.WireHeaders()),
            (std::vector<std::string>{"Host: example.org", "Accept: text/html, */*",
                                      "User-Agent: Mozilla/3.0 (compatible; LinkGrab Library)"}));
}

TEST(RequestHeaders, EveryFieldInItsOrder) {
  TIdRequestHeaderInfo request;
  request.Connection = "keep-alive";
  request.ContentVersion = "1";
  request.ContentEncoding = "gzip";
  request.ContentLanguage = "en";
  request.ContentType = "text/plain";
  request.SetContentLength(0);
  request.CacheControl = "no-cache";
  request.Pragma = "no-cache";
  request.ProxyConnection = "keep-alive";
  request.Host = "h";
  request.AcceptCharSet = "utf-8";
  request.AcceptEncoding = "identity";
  request.AcceptLanguage = "de";
  request.From = "me@h";
  request.Referer = "http://r/";
  request.ContentRangeStart = 0;
  request.ContentRangeEnd = 99;
  request.BuildWireHeaders();
  EXPECT_EQ(
      Lines(request.WireHeaders()),
      (std::vector<std::string>{
          "Connection: keep-alive", "Content-Version: 1", "Content-Encoding: gzip",
          "Content-Language: en", "Content-Type: text/plain", "Content-Length: 0",
          "Cache-control: no-cache", "Pragma: no-cache", "Proxy-Connection: keep-alive", "Host: h",
          "Accept: text/html, */*", "Accept-Charset: utf-8", "Accept-Encoding: identity",
          "Accept-Language: de", "From: me@h", "Referer: http://r/",
          "User-Agent: Mozilla/3.0 (compatible; LinkGrab Library)", "Range: bytes=0-99"}));
}

struct RangeCase {
  uint32_t Start;
  uint32_t End;
  const char* Expected;
};

class RequestRange : public testing::TestWithParam<RangeCase> {};

TEST_P(RequestRange, Value) {
  TIdRequestHeaderInfo request;
  request.ContentRangeStart = GetParam().Start;
  request.ContentRangeEnd = GetParam().End;
  request.BuildWireHeaders();
  EXPECT_EQ(request.WireHeaders().HeaderValue("Range"), GetParam().Expected);
  EXPECT_EQ(request.WireHeaders().IndexOfHeader("Range") >= 0, *GetParam().Expected != '\0');
}

INSTANTIATE_TEST_SUITE_P(Cases, RequestRange,
                         testing::Values(RangeCase{0, 99, "bytes=0-99"},
                                         RangeCase{500, 0, "bytes=500-"}, RangeCase{0, 0, ""},
                                         RangeCase{4000000000u, 4294967295u,
                                                   "bytes=4000000000-4294967295"}));

TEST(RequestHeaders, ContentLengthMinusOneWritesNothing) {
  TIdRequestHeaderInfo request;
  request.SetContentLength(-1);
  EXPECT_FALSE(request.ContentLengthKnown);
  request.BuildWireHeaders();
  EXPECT_EQ(request.WireHeaders().IndexOfHeader("Content-Length"), -1);
  request.SetContentLength(0);
  EXPECT_TRUE(request.ContentLengthKnown);
}

TEST(RequestHeaders, BasicAuthenticationCreatesOneAuthenticator) {
  TIdRequestHeaderInfo request;
  request.BasicAuthentication = true;
  request.Username = "Aladdin";
  request.Password = "open sesame";
  request.BuildWireHeaders();
  EXPECT_EQ(request.WireHeaders().HeaderValue("Authorization"),
            "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  TIdAuthentication* first = request.Authenticator();
  ASSERT_NE(first, nullptr);
  // Later changes do not reach the authenticator made by the first build.
  request.Password = "changed";
  request.BuildWireHeaders();
  EXPECT_EQ(request.Authenticator(), first);
  EXPECT_EQ(request.WireHeaders().HeaderValue("Authorization"),
            "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

TEST(RequestHeaders, CustomLinesAppendedOrReplacedInPlace) {
  TIdRequestHeaderInfo request;
  request.Pragma = "no-cache";
  request.Host = "h";
  request.CustomHeaders().Add("Pragma: second");
  request.CustomHeaders().Add("Accept: image/png");
  request.CustomHeaders().Add("X-Extra: 1");
  request.BuildWireHeaders();
  EXPECT_EQ(Lines(request.WireHeaders()),
            (std::vector<std::string>{"Pragma: no-cache", "Pragma: second",
                                      "Accept: text/html, */*", "X-Extra: 1", "Host: h",
                                      "User-Agent: Mozilla/3.0 (compatible; LinkGrab Library)"}));
}

TEST(RequestHeaders, DatesAndIfModifiedSince) {
  TIdRequestHeaderInfo request;
  request.LastModified = EncodeDate(1994, 11, 6) + EncodeTime(8, 5, 9, 0);
  request.BuildWireHeaders();
  EXPECT_EQ(request.WireHeaders().HeaderValue("Last-Modified"), "Sun, 06 Nov 1994 08:05:09 GMT");
  EXPECT_EQ(request.WireHeaders().HeaderValue("If-Modified-Since"),
            FormatInternetDate(request.LastModified, false));
}

TEST(RequestHeaders, ParseReadsFieldsAndRange) {
  TIdRequestHeaderInfo request;
  LoadWire(request, {"Accept: */*", "Host: h:8080", "User-Agent: x", "Range: bytes=10-20 junk"});
  request.ParseWireHeaders();
  EXPECT_EQ(request.Accept, "*/*");
  EXPECT_EQ(request.Host, "h:8080");
  EXPECT_EQ(request.UserAgent, "x");
  EXPECT_EQ(request.ContentRangeStart, 10u);
  EXPECT_EQ(request.ContentRangeEnd, 20u);
  LoadWire(request, {"Range: bytes=x-"});
  request.ParseWireHeaders();
  EXPECT_EQ(request.ContentRangeStart, 0u);
  EXPECT_EQ(request.ContentRangeEnd, 0u);
}

TEST(RequestHeaders, ResetKeepsHostAndCredentials) {
  TIdRequestHeaderInfo request;
  request.Accept = "a";
  request.UserAgent = "u";
  request.Host = "h";
  request.Username = "n";
  request.Pragma = "p";
  request.BasicAuthentication = true;
  request.SetContentLength(5);
  request.ResetFields();
  EXPECT_EQ(request.Accept, "text/html, */*");
  EXPECT_EQ(request.UserAgent, "Mozilla/3.0 (compatible; LinkGrab Library)");
  EXPECT_FALSE(request.BasicAuthentication);
  EXPECT_EQ(request.ContentLength(), -1);
  EXPECT_EQ(request.Host, "h");
  EXPECT_EQ(request.Username, "n");
  EXPECT_EQ(request.Pragma, "p");
}

TEST(RequestHeaders, CopyIntoRequestCopiesOnlyRequestFields) {
  TIdRequestHeaderInfo source;
  source.Accept = "a";
  source.Username = "u";
  source.Password = "p";
  source.BasicAuthentication = true;
  source.Host = "h";
  source.ContentType = "t";
  TIdRequestHeaderInfo dest;
  dest.Assign(&source);
  EXPECT_EQ(dest.Accept, "a");
  EXPECT_EQ(dest.Username, "u");
  EXPECT_EQ(dest.Password, "p");
  EXPECT_TRUE(dest.BasicAuthentication);
  EXPECT_EQ(dest.Host, "");
  EXPECT_EQ(dest.ContentType, "");
}

TEST(EntityHeaders, CopyIntoOtherRecords) {
  TIdRequestHeaderInfo source;
  source.ContentType = "t";
  source.Connection = "close";
  source.SetContentLength(7);
  source.WireHeaders().Add("X: 1");
  TIdResponseHeaderInfo dest;
  dest.Assign(&source);
  EXPECT_EQ(dest.ContentType, "t");
  EXPECT_EQ(dest.ContentLength(), 7);
  EXPECT_FALSE(dest.ContentLengthKnown);
  EXPECT_EQ(dest.Connection, "");
  EXPECT_EQ(Lines(dest.WireHeaders()), (std::vector<std::string>{"X: 1"}));

  TIdProxyConnectionInfo proxy;
  ExpectError<EConvertError>([&] { proxy.Assign(&source); },
                             "Cannot assign a TIdRequestHeaderInfo to a TIdProxyConnectionInfo");
}

TEST(ResponseHeaders, FreshRecordDefaults) {
  TIdResponseHeaderInfo response;
  EXPECT_EQ(response.ContentType, "text/html");
  EXPECT_EQ(response.ContentLength(), -1);
  EXPECT_EQ(response.WireHeaders().LineWidthLimit, 1024);
  EXPECT_EQ(response.CustomHeaders().LineWidthLimit, 78);
}

struct LengthCase {
  const char* Value;
  int64_t Length;
  bool Known;
};

class ResponseContentLength : public testing::TestWithParam<LengthCase> {};

TEST_P(ResponseContentLength, Parse) {
  TIdResponseHeaderInfo response;
  LoadWire(response, {std::string("Content-Length:") + GetParam().Value});
  response.ParseWireHeaders();
  EXPECT_EQ(response.ContentLength(), GetParam().Length);
  EXPECT_EQ(response.ContentLengthKnown, GetParam().Known);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResponseContentLength,
                         testing::Values(LengthCase{" 42 ", 42, true}, LengthCase{"0", 0, true},
                                         LengthCase{"abc", -1, false},
                                         LengthCase{"99999999999", 99999999999, true},
                                         LengthCase{"99999999999999999999", -1, false},
                                         LengthCase{"", -1, false}));

TEST(ResponseHeaders, ParseFieldsAndChallenges) {
  TIdResponseHeaderInfo response;
  LoadWire(response, {"Server: nginx", "Location: /next", "WWW-Authenticate: Basic realm=\"a\"",
                      "Content-Type: text/plain", "www-authenticate: Digest realm=\"b\"",
                      "Proxy-Authenticate: Basic realm=\"p\"", "Connection: close"});
  response.ParseWireHeaders();
  EXPECT_EQ(response.Server, "nginx");
  EXPECT_EQ(response.Location, "/next");
  EXPECT_EQ(response.ContentType, "text/plain");
  EXPECT_EQ(response.Connection, "close");
  EXPECT_EQ(Lines(response.WWWAuthenticate()),
            (std::vector<std::string>{"Basic realm=\"a\"", "Digest realm=\"b\""}));
  EXPECT_EQ(Lines(response.ProxyAuthenticate()), (std::vector<std::string>{"Basic realm=\"p\""}));
  EXPECT_EQ(response.ContentRangeStart, 0u);
  EXPECT_EQ(response.ContentRangeEnd, 0u);
  // A second parse starts the challenge lists afresh.
  LoadWire(response, {"Server: x"});
  response.ParseWireHeaders();
  EXPECT_EQ(response.WWWAuthenticate().Count(), 0);
  EXPECT_EQ(response.ContentType, "");
}

// Offsets are 64-bit; a form without offsets or one not understood gives 0
// and 0 and never fails the response it came with.
TEST(ResponseHeaders, ContentRange) {
  struct Case {
    const char* Value;
    uint64_t Start;
    uint64_t End;
  } cases[] = {
      {"bytes 0-99/1000", 0, 99},
      {"bytes 3000000000-3000000099/4000000000", 3000000000u, 3000000099u},
      {"bytes 5000000000-5000000001/*", 5000000000u, 5000000001u},
      {"bytes */1000", 0, 0},
      {"bytes x-99/1000", 0, 0},
      {"bytes 0-y/1000", 0, 0},
      {"bytes", 0, 0},
      {"0-1/2", 0, 0},
      {"bytes -5-9/10", 0, 0},
      {"bytes 99999999999999999999-1/2", 0, 0},
  };
  TIdResponseHeaderInfo response;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    response.ContentRangeStart = 7;
    LoadWire(response, {std::string("Content-Range: ") + c.Value});
    EXPECT_NO_THROW(response.ParseWireHeaders());
    EXPECT_EQ(response.ContentRangeStart, c.Start);
    EXPECT_EQ(response.ContentRangeEnd, c.End);
  }
}

TEST(ResponseHeaders, ExpiresAsSecondsOrDate) {
  TIdResponseHeaderInfo response;
  TDateTime before = Now();
  LoadWire(response, {"Expires: 0"});
  response.ParseWireHeaders();
  EXPECT_NEAR(response.Expires, before, 2 * Second);

  LoadWire(response, {"Expires: 90000"});
  response.ParseWireHeaders();
  EXPECT_NEAR(response.Expires, before + 90000 * Second, 2 * Second);

  LoadWire(response, {"Expires: -1"});
  response.ParseWireHeaders();
  EXPECT_DOUBLE_EQ(response.Expires, InternetDateToLocal("-1"));

  LoadWire(response, {"Expires: Sun, 06 Nov 1994 08:49:37 GMT"});
  response.ParseWireHeaders();
  EXPECT_DOUBLE_EQ(response.Expires, InternetDateToLocal("Sun, 06 Nov 1994 08:49:37 GMT"));
}

TEST(ResponseHeaders, ResetClearsChallengesButKeepsProxyConnection) {
  TIdResponseHeaderInfo response;
  response.ProxyConnection = "keep-alive";
  response.Location = "l";
  response.WWWAuthenticate().Add("Basic");
  response.ResetFields();
  EXPECT_EQ(response.ProxyConnection, "keep-alive");
  EXPECT_EQ(response.Location, "");
  EXPECT_EQ(response.WWWAuthenticate().Count(), 0);
  EXPECT_EQ(response.ContentType, "text/html");
}

TEST(ProxyHeaders, AddProxyAuthorization) {
  TIdProxyConnectionInfo proxy;
  TIdHeaderList headers;
  proxy.AddProxyAuthorization(headers);
  EXPECT_EQ(headers.Count(), 0);
  proxy.ProxyUsername = "Aladdin";
  proxy.ProxyPassword = "open sesame";
  proxy.BasicAuthentication = true;
  proxy.AddProxyAuthorization(headers);
  EXPECT_EQ(Lines(headers),
            (std::vector<std::string>{"Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="}));
}

TEST(ProxyHeaders, ServerOrPortChangeDropsTheAuthenticator) {
  TIdProxyConnectionInfo proxy;
  proxy.SetProxyServer("proxy.example");
  proxy.SetProxyPort(3128);
  proxy.BasicAuthentication = true;
  TIdHeaderList headers;
  proxy.AddProxyAuthorization(headers);
  ASSERT_NE(proxy.Authenticator(), nullptr);
  proxy.SetProxyServer("PROXY.example");
  EXPECT_NE(proxy.Authenticator(), nullptr);
  proxy.SetProxyPort(3128);
  EXPECT_NE(proxy.Authenticator(), nullptr);
  proxy.SetProxyPort(8080);
  EXPECT_EQ(proxy.Authenticator(), nullptr);
  proxy.AddProxyAuthorization(headers);
  proxy.SetProxyServer("other.example");
  EXPECT_EQ(proxy.Authenticator(), nullptr);
  EXPECT_EQ(proxy.ProxyServer(), "other.example");
}

TEST(ProxyHeaders, CopyAndReset) {
  TIdProxyConnectionInfo source;
  source.SetProxyServer("p");
  source.SetProxyPort(1);
  source.ProxyUsername = "u";
  source.ProxyPassword = "pw";
  source.BasicAuthentication = true;
  TIdProxyConnectionInfo dest;
  dest.Assign(&source);
  EXPECT_EQ(dest.ProxyServer(), "p");
  EXPECT_EQ(dest.ProxyPort(), 1);
  EXPECT_EQ(dest.ProxyUsername, "u");
  EXPECT_EQ(dest.ProxyPassword, "pw");
  EXPECT_TRUE(dest.BasicAuthentication);
  dest.ResetFields();
  EXPECT_EQ(dest.ProxyServer(), "");
  EXPECT_EQ(dest.ProxyPort(), 0);
  EXPECT_EQ(dest.ProxyUsername, "");
  EXPECT_TRUE(dest.BasicAuthentication);
}

}  // namespace
