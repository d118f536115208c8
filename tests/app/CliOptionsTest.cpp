// Command-line parsing of linkgrab-cli, without any network.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/cli/CliOptions.h"

namespace {

using Args = std::vector<std::string>;

// The Check function inspects the parsed options, but only after ParsesEveryOption has asserted
// that the parse ended in caRun.
struct GoodCase {
  const char* Name;
  Args Arguments;
  std::function<void(const TCliOptions&)> Check;
};

// Every case supplies its own URL, since a run without one is bad usage.
const GoodCase GoodCases[] = {
    {"PlainUrls",
     {"http://a/", "http://b/"},
     [](const TCliOptions& o) {
       // The defaults: MaxRedirects 15 and ParallelMax 8, with every optional value unset and
       // every flag off.
       EXPECT_EQ(o.Urls, (Args{"http://a/", "http://b/"}));
       EXPECT_FALSE(o.OutputFile);
       EXPECT_FALSE(o.FollowRedirects);
       EXPECT_EQ(o.MaxRedirects, 15);
       EXPECT_FALSE(o.User);
       EXPECT_FALSE(o.Proxy);
       EXPECT_EQ(o.Socks, csNone);
       EXPECT_EQ(o.CaCertFile, "");
       EXPECT_FALSE(o.ConnectTimeoutMs);
       EXPECT_FALSE(o.ReadTimeoutMs);
       EXPECT_FALSE(o.Http10);
       EXPECT_FALSE(o.Verbose);
       EXPECT_FALSE(o.Parallel);
       EXPECT_EQ(o.ParallelMax, 8);
       EXPECT_FALSE(o.Compressed);
       EXPECT_FALSE(o.Silent);
       EXPECT_FALSE(o.ShowError);
       EXPECT_FALSE(o.Pattern);
       EXPECT_FALSE(o.UserAgent);
       EXPECT_TRUE(o.Headers.empty());
       EXPECT_FALSE(o.MaxTimeMs);
     }},
    {"ParallelCompressedSilent",
     {"-ZsS", "--parallel-max", "3", "--compressed", "--max-filesize", "3M", "http://a/"},
     [](const TCliOptions& o) {
       // The cluster "-ZsS" sets Parallel, Silent and ShowError in one argument.
       EXPECT_TRUE(o.Parallel);
       EXPECT_EQ(o.ParallelMax, 3);
       EXPECT_TRUE(o.Compressed);
       // The M suffix multiplies by 1024 twice: "3M" is 3 << 20, or 3145728 bytes.
       EXPECT_EQ(o.MaxFileSize, int64_t(3) << 20);
       EXPECT_TRUE(o.Silent);
       EXPECT_TRUE(o.ShowError);
     }},
    {"PatternAgentAndHeaders",
     {"-e", "h?ttps?://[^\"<> ]+", "-A", "bot/1.0", "-H", "X-One: 1",
      "--header=Accept:", "-HReferer:  http://r/  ", "http://a/"},
     [](const TCliOptions& o) {
       // The pattern is kept verbatim, quotes and all.
       EXPECT_EQ(o.Pattern, "h?ttps?://[^\"<> ]+");
       EXPECT_EQ(o.UserAgent, "bot/1.0");
       EXPECT_EQ(o.Headers, (std::vector<THeaderLine>{
                                {"X-One", "1"}, {"Accept", ""}, {"Referer", "http://r/"}}));
     }},
    {"MaxTimeInSeconds",
     {"--max-time", "1.5", "http://a/"},
     [](const TCliOptions& o) { EXPECT_EQ(o.MaxTimeMs, 1500); }},
    {"MaxTimeFractionOnly",
     {"-m", ".0001", "http://a/"},
     [](const TCliOptions& o) { EXPECT_EQ(o.MaxTimeMs, 1); }},
    {"MaxTimeZeroIsOff",
     {"--max-time=0", "http://a/"},
     [](const TCliOptions& o) { EXPECT_EQ(o.MaxTimeMs, 0); }},
    {"OutputShortSeparate",
     {"-o", "out.html", "http://a/"},
     [](const TCliOptions& o) { EXPECT_EQ(o.OutputFile, "out.html"); }},
    {"OutputShortAttached",
     {"-oout.html", "http://a/"},
     [](const TCliOptions& o) { EXPECT_EQ(o.OutputFile, "out.html"); }},
    {"OutputLongEquals",
     {"--output=-", "http://a/"},
     [](const TCliOptions& o) { EXPECT_EQ(o.OutputFile, "-"); }},
    {"OutputLongSeparate",
     {"http://a/", "--output", "x"},
     [](const TCliOptions& o) {
       // An option after the URL is still parsed as an option.
       EXPECT_EQ(o.OutputFile, "x");
       EXPECT_EQ(o.Urls, Args{"http://a/"});
     }},
    {"FlagsClustered",
     {"-Lv", "http://a/"},
     [](const TCliOptions& o) {
       EXPECT_TRUE(o.FollowRedirects);
       EXPECT_TRUE(o.Verbose);
     }},
    {"ClusterEndingInValue",
     {"-vLo", "f", "http://a/"},
     [](const TCliOptions& o) {
       // Only the last letter of a cluster may take a value, which then comes from the next
       // argument.
       EXPECT_TRUE(o.Verbose);
       EXPECT_EQ(o.OutputFile, "f");
     }},
    {"Redirects",
     {"--location", "--max-redirs", "3", "http://a/"},
     [](const TCliOptions& o) {
       EXPECT_TRUE(o.FollowRedirects);
       EXPECT_EQ(o.MaxRedirects, 3);
     }},
    {"MaxRedirsZero",
     {"--max-redirs=0", "http://a/"},
     [](const TCliOptions& o) { EXPECT_EQ(o.MaxRedirects, 0); }},
    {"UserWithColonInPassword",
     {"-u", "bob:se:cret", "http://a/"},
     [](const TCliOptions& o) {
       // The user and password are split at the first colon; later colons belong to the password.
       EXPECT_EQ(o.User, (TUserPass{"bob", "se:cret"}));
     }},
    {"UserWithoutPassword",
     {"--user", "bob", "http://a/"},
     [](const TCliOptions& o) {
       // Without a colon the password is empty.
       EXPECT_EQ(o.User, (TUserPass{"bob", ""}));
     }},
    {"Proxy",
     {"-x", "127.0.0.1:3128", "--proxy-user", "p:q", "http://a/"},
     [](const TCliOptions& o) {
       // The proxy option gives a host and a numeric port.
       EXPECT_EQ(o.Proxy, (THostPort{"127.0.0.1", 3128}));
       EXPECT_EQ(o.ProxyUser, (TUserPass{"p", "q"}));
     }},
    {"Socks4",
     {"--socks4", "localhost:1080", "--socks-user", "bob", "http://a/"},
     [](const TCliOptions& o) {
       EXPECT_EQ(o.Socks, csSocks4);
       EXPECT_EQ(o.SocksProxy, (THostPort{"localhost", 1080}));
       // --socks-user without a colon also gives an empty password.
       EXPECT_EQ(o.SocksUser, (TUserPass{"bob", ""}));
     }},
    {"Socks4A",
     {"--socks4a=h:1", "http://a/"},
     [](const TCliOptions& o) {
       EXPECT_EQ(o.Socks, csSocks4A);
       EXPECT_EQ(o.SocksProxy, (THostPort{"h", 1}));
     }},
    {"Socks5",
     {"--socks5", "h:65535", "http://a/"},
     [](const TCliOptions& o) {
       EXPECT_EQ(o.Socks, csSocks5);
       // 65535, the largest port, is accepted.
       EXPECT_EQ(o.SocksProxy.Port, 65535);
     }},
    {"TlsAndTimeouts",
     {"--cacert", "ca.pem", "--connect-timeout", "2.5", "--read-timeout=0.1", "--http1.0",
      "https://a/"},
     [](const TCliOptions& o) {
       EXPECT_EQ(o.CaCertFile, "ca.pem");
       // Timeouts are also given in seconds: 2.5 gives 2500 ms and 0.1 gives 100 ms.
       EXPECT_EQ(o.ConnectTimeoutMs, 2500);
       EXPECT_EQ(o.ReadTimeoutMs, 100);
       EXPECT_TRUE(o.Http10);
     }},
    {"DoubleDashEndsOptions",
     {"--", "-v", "--help"},
     [](const TCliOptions& o) {
       // After "--" every argument is a URL, even ones that look like options.
       EXPECT_EQ(o.Urls, (Args{"-v", "--help"}));
       EXPECT_FALSE(o.Verbose);
     }},
    {"LoneDashIsAUrl", {"-"}, [](const TCliOptions& o) { EXPECT_EQ(o.Urls, Args{"-"}); }},
    {"LinkListing",
     {"--html", "--unique", "--json", "--accept-regex", "a+", "--reject-regex=b", "--input-file",
      "-"},
     [](const TCliOptions& o) {
       // A URL list from --input-file ("-") allows a run with no URL on the command line.
       EXPECT_TRUE(o.Html && o.Unique && o.Json);
       EXPECT_EQ(o.AcceptRegex, "a+");
       EXPECT_EQ(o.RejectRegex, "b");
       EXPECT_EQ(o.InputFile, "-");
       EXPECT_TRUE(o.Urls.empty());
     }},
    {"CheckOptions",
     {"--check", "--host-max", "2", "--rate", "5", "--retry", "0", "--retry-max-time", "1.5",
      "--accept-status", "403,500-599", "--json", "--parallel-max", "3", "http://a/"},
     [](const TCliOptions& o) {
       EXPECT_TRUE(o.Check);
       EXPECT_EQ(o.HostMax, 2);
       EXPECT_EQ(o.RatePerHost, 5);
       EXPECT_EQ(o.Retries, 0);
       EXPECT_EQ(o.RetryMaxTimeMs, 1500);
       EXPECT_EQ(o.AcceptStatus, "403,500-599");
       EXPECT_TRUE(o.Json);
       // ParallelMaxGiven records that --parallel-max was given, separately from its value.
       EXPECT_TRUE(o.ParallelMaxGiven);
     }},
    {"CheckDefaults",
     {"--check", "http://a/"},
     [](const TCliOptions& o) {
       // --check defaults: 4 connections per host, no rate limit, 2 retries and 60000 ms of retry
       // time.
       EXPECT_EQ(o.HostMax, 4);
       EXPECT_EQ(o.RatePerHost, 0);
       EXPECT_EQ(o.Retries, 2);
       EXPECT_EQ(o.RetryMaxTimeMs, 60000);
       EXPECT_FALSE(o.ParallelMaxGiven);
       EXPECT_FALSE(o.MaxTimeMs);
     }},
};

// ASSERT_EQ returns from the test at the first case that does not parse, so the cases after it are
// not run.
TEST(CliOptions, ParsesEveryOption) {
  for (const GoodCase& c : GoodCases) {
    SCOPED_TRACE(c.Name);
    const TCliParseResult result = ParseCommandLine(c.Arguments);
    ASSERT_EQ(result.Action, caRun) << result.Error;
    c.Check(result.Options);
  }
}

struct BadCase {
  Args Arguments;
  const char* Error;
};

// Each message must match exactly. The seconds limit 2147483 is the largest whole count whose
// milliseconds, 2147483000, stay within 2147483647, the largest number --max-redirs accepts;
// 2147484 seconds would be 2147484000 ms. Within a cluster, "-Z=1" fails on the "=" as an unknown
// letter.
const BadCase BadCases[] = {
    {{}, "no URL given"},
    {{"-v"}, "no URL given"},
    {{"--frobnicate", "http://a/"}, "unknown option --frobnicate"},
    {{"-q", "http://a/"}, "unknown option -q"},
    {{"http://a/", "-o"}, "option -o needs a value"},
    {{"http://a/", "--max-redirs"}, "option --max-redirs needs a value"},
    {{"--location=yes", "http://a/"}, "option --location takes no value"},
    {{"-o", "f", "http://a/", "http://b/"}, "--output takes a single URL"},
    {{"--max-redirs", "x", "http://a/"},
     "--max-redirs: expected a number from 0 to 2147483647, got 'x'"},
    {{"--max-redirs", "-1", "http://a/"},
     "--max-redirs: expected a number from 0 to 2147483647, got '-1'"},
    {{"--read-timeout", "2147484", "http://a/"},
     "--read-timeout: at most 2147483 seconds, got '2147484'"},
    {{"--connect-timeout", "", "http://a/"},
     "--connect-timeout: expected seconds (like 2 or 0.5), got ''"},
    {{"--connect-timeout", "+5", "http://a/"},
     "--connect-timeout: expected seconds (like 2 or 0.5), got '+5'"},
    {{"-x", "proxyhost", "http://a/"}, "-x: expected HOST:PORT, got 'proxyhost'"},
    {{"-x", ":80", "http://a/"}, "-x: expected HOST:PORT, got ':80'"},
    {{"--proxy", "h:", "http://a/"}, "--proxy: expected HOST:PORT, got 'h:'"},
    {{"--proxy", "h:65536", "http://a/"},
     "--proxy port: expected a number from 0 to 65535, got '65536'"},
    {{"--proxy", "h:0", "http://a/"}, "--proxy: port 0 cannot be reached"},
    {{"--socks5", "h:1x", "http://a/"},
     "--socks5 port: expected a number from 0 to 65535, got '1x'"},
    {{"--socks4", "h:1", "--socks5", "h:2", "http://a/"},
     "only one of --socks4, --socks4a, --socks5 is allowed"},
    {{"--proxy-user", "a:b", "http://a/"}, "--proxy-user needs --proxy"},
    {{"--socks-user", "a:b", "http://a/"}, "--socks-user needs --socks4, --socks4a or --socks5"},
    {{"--cacert=", "http://a/"}, "--cacert: expected a file name"},
    {{"--parallel-max", "0", "-Z", "http://a/"},
     "--parallel-max: expected a number from 1 to 300, got '0'"},
    {{"--parallel-max", "301", "http://a/"},
     "--parallel-max: expected a number from 1 to 300, got '301'"},
    {{"-Z=1", "http://a/"}, "unknown option -="},
    {{"--compressed=gzip", "http://a/"}, "option --compressed takes no value"},
    {{"--max-filesize", "2x", "http://a/"},
     "--max-filesize: expected a size in bytes (suffixes k, M, G), got '2x'"},
    {{"--max-filesize", "k", "http://a/"},
     "--max-filesize: expected a size in bytes (suffixes k, M, G), got 'k'"},
    {{"--max-filesize=", "http://a/"},
     "--max-filesize: expected a size in bytes (suffixes k, M, G), got ''"},
    {{"--max-time", "-1", "http://a/"}, "--max-time: expected seconds (like 2 or 0.5), got '-1'"},
    {{"--max-time", "1e3", "http://a/"}, "--max-time: expected seconds (like 2 or 0.5), got '1e3'"},
    {{"--max-time", ".", "http://a/"}, "--max-time: expected seconds (like 2 or 0.5), got '.'"},
    {{"--max-time", "2147484", "http://a/"}, "--max-time: at most 2147483 seconds, got '2147484'"},
    {{"-H", "NoColon", "http://a/"}, "-H: expected 'Name: value', got 'NoColon'"},
    {{"-H", ": v", "http://a/"}, "-H: expected 'Name: value', got ': v'"},
    {{"-H", "Bad Name: v", "http://a/"}, "-H: not a header name: 'Bad Name'"},
    {{"-H", "X: a\r\nInjected: 1", "http://a/"},
     "-H: a header value cannot hold a line break or NUL"},
    {{"-A", "agent\nX: 1", "http://a/"}, "-A: a header value cannot hold a line break or NUL"},
    {{"-H", "host: other", "http://a/"}, "-H: the client writes Host itself"},
    {{"--header", "Content-Length: 5", "http://a/"},
     "--header: the client writes Content-Length itself"},
    {{"-e", "", "http://a/"}, "-e: the pattern is empty"},
    {{"-e", "x", "-o", "f", "http://a/"}, "--regexp lists matches; it cannot go with --output"},
    {{"--html", "-o", "f", "http://a/"},
     "--html, --unique, --json, --accept-regex and --reject-regex list links; they cannot go "
     "with --output"},
    {{"--html", "-e", "x", "http://a/"},
     "--html lists the links of the HTML; it cannot go with --regexp"},
    {{"--input-file", "f", "-o", "g"}, "--output takes a single URL"},
    {{"--accept-regex", "(", "http://a/"},
     "--accept-regex: TRegExpr(comp): ParseReg Unmatched () (pos 1)"},
    {{"--input-file="}, "--input-file: expected a file name"},
    {{"-X", "DELETE", "http://a/"},
     "-X: expected GET, HEAD, POST, PUT, OPTIONS or TRACE, got 'DELETE'"},
    {{"-I", "-d", "x", "http://a/"},
     "--head sends HEAD; it cannot go with --data or another --request"},
    {{"-d", "x", "-X", "GET", "http://a/"}, "--data is sent with POST or PUT, not GET"},
    {{"-D", "", "http://a/"}, "-D: expected a file name"},
    {{"--check", "-o", "f", "http://a/"}, "--check checks links; it cannot go with --output"},
    {{"--check-fragments", "http://a/"}, "--check-fragments needs --check"},
    {{"-r", "-o", "f", "http://a/"}, "--recursive lists links; it cannot go with --output"},
    {{"-r", "--scope", "path", "http://a/"},
     "--scope: expected origin, host, domain or prefix, got 'path'"},
    {{"-r", "--max-pages", "0", "http://a/"},
     "--max-pages: expected a number from 1 to 2147483647, got '0'"},
    {{"--accept-status", "403-", "http://a/"}, "--accept-status: not a status (100 to 999): ''"},
    {{"--host-max", "0", "http://a/"}, "--host-max: expected a number from 1 to 300, got '0'"},
};

// EXPECT rather than ASSERT lets every bad case be checked even after one fails.
TEST(CliOptions, BadUsageSaysWhatIsWrong) {
  for (const BadCase& c : BadCases) {
    SCOPED_TRACE(testing::PrintToString(c.Arguments));
    const TCliParseResult result = ParseCommandLine(c.Arguments);
    EXPECT_EQ(result.Action, caBadUsage);
    EXPECT_EQ(result.Error, c.Error);
  }
}

TEST(CliOptions, ProxiesOfTheEnvironment) {
  // The second argument gives the environment's variables. A scheme outside the listed ones is bad
  // usage that names the variable.
  const TCliParseResult bad = ParseCommandLine({"http://a/"}, {{"https_proxy", "ftp://p:21"}});
  EXPECT_EQ(bad.Action, caBadUsage);
  EXPECT_EQ(bad.Error,
            "environment variable https_proxy: expected a proxy of http, socks4, socks4a, socks5 "
            "or socks5h, got 'ftp://p:21'");
  const TCliOptions o = ParseCommandLine({"http://a/"}, {{"http_proxy", "u:pw@[::1]"},
                                                         {"ALL_PROXY", "socks4a://s:9"}})
                            .Options;
  // A proxy without a scheme is taken as http, the brackets come off the IPv6 host, and the port
  // is 1080 when none is given.
  EXPECT_EQ(o.EnvHttpProxy, (TCliProxy{cpHttp, {"::1", 1080}, TUserPass{"u", "pw"}}));
  // Without https_proxy, ALL_PROXY supplies the proxy for https, here socks4a with no user.
  EXPECT_EQ(o.EnvHttpsProxy, (TCliProxy{cpSocks4A, {"s", 9}, std::nullopt}));
  // An explicit proxy leaves the environment's alone.
  EXPECT_FALSE(ParseCommandLine({"--socks5", "h:1", "http://a/"}, {{"http_proxy", "p:1"}})
                   .Options.EnvHttpProxy);
}

TEST(CliOptions, APatternThatDoesNotCompileShowsTheEnginesTextAndPosition) {
  // Each of the three patterns fails to compile; only the "-e: " prefix and the position are
  // checked, not the engine's own wording.
  for (const char* pattern : {"http://(a", "a**", "[z-a]"}) {
    SCOPED_TRACE(pattern);
    const TCliParseResult result = ParseCommandLine({"-e", pattern, "http://a/"});
    EXPECT_EQ(result.Action, caBadUsage);
    EXPECT_TRUE(result.Error.starts_with("-e: ")) << result.Error;
    EXPECT_NE(result.Error.find(" (pos "), std::string::npos) << result.Error;
  }
}

TEST(CliOptions, UrlsWithoutASchemeAreHttp) {
  const std::pair<const char*, const char*> cases[] = {
      {"127.0.0.1:8080/page", "http://127.0.0.1:8080/page"},
      {"localhost", "http://localhost"},
      {"host/p?u=http://x/", "http://host/p?u=http://x/"},
      {"http://a/", "http://a/"},
      {"HTTPS://a/", "HTTPS://a/"},
      {"ftp://a/", "ftp://a/"},
      {"/relative", "/relative"},
  };
  for (const auto& [given, used] : cases)
    EXPECT_EQ(UrlWithScheme(given), used) << given;
}

TEST(CliOptions, HelpListsEveryOptionOfTheTable) {
  const std::string help = UsageText();
  // Each documented option must appear as "--long", and one with a short letter as "-x, --long".
  for (const TOptionDoc& doc : OptionDocs()) {
    EXPECT_NE(help.find("--" + std::string(doc.Long)), std::string::npos) << doc.Long;
    if (doc.Short != 0) {
      EXPECT_NE(help.find(std::string("-") + doc.Short + ", --" + std::string(doc.Long)),
                std::string::npos)
          << doc.Long;
    }
  }
  // No line of the help is wider than a terminal.
  size_t start = 0;
  // Each line is measured up to its '\n'; text after the last newline is not checked.
  for (size_t end = help.find('\n'); end != std::string::npos; end = help.find('\n', start)) {
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
    start = end + 1;
  }
}

TEST(CliOptions, HelpAndVersionWinOverEverythingElse) {
  EXPECT_EQ(ParseCommandLine({"-h"}).Action, caHelp);
  EXPECT_EQ(ParseCommandLine({"--help"}).Action, caHelp);
  // Help wins even over an unknown option given after it, and version wins even over an "-o" that
  // lacks its value.
  EXPECT_EQ(ParseCommandLine({"-vh", "--bogus"}).Action, caHelp);
  EXPECT_EQ(ParseCommandLine({"--version"}).Action, caVersion);
  EXPECT_EQ(ParseCommandLine({"http://a/", "--version", "-o"}).Action, caVersion);
  // The usage text contains the synopsis line, and the version text starts with the program name.
  EXPECT_NE(UsageText().find("Usage: linkgrab-cli [options] URL [URL ...]\n"), std::string::npos);
  EXPECT_TRUE(VersionText().starts_with("linkgrab-cli "));
}

}  // namespace
