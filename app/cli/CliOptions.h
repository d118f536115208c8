// The command line of linkgrab-cli: what the user asked for, parsed without
// touching the network.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/CrawlBounds.h"
#include "crawl/CrawlScope.h"

// Exit statuses of linkgrab-cli.
enum TCliExitCode {
  ceSuccess = 0,
  ceHttpError = 1,
  ceFailure = 2,
  ceBrokenLinks = 3,    // --check: every page fetched, some link broken
  ceFileTooLarge = 63,  // --max-filesize, or a body too large to hold (curl's number)
  ceUsage = 64,
};

struct THostPort {
  std::string Host;
  int Port = 0;
  bool operator==(const THostPort&) const = default;
};

// USER:PASS; a text without a colon is a user with an empty password.
struct TUserPass {
  std::string User;
  std::string Password;
  bool operator==(const TUserPass&) const = default;
};

// One -H line, split at its first colon. An empty value takes the header
// away (for one the client would send by itself).
struct THeaderLine {
  std::string Name;
  std::string Value;
  bool operator==(const THeaderLine&) const = default;
};

enum TCliSocks { csNone, csSocks4, csSocks4A, csSocks5 };

constexpr int DefaultParallelMax = 8;
constexpr int DefaultCheckParallelMax = 16;
constexpr int DefaultCheckHostMax = 4;
constexpr int DefaultCheckMaxTimeMs = 30000;
// Requests at once to one origin in a crawl, unless --host-max says.
constexpr int DefaultCrawlHostMax = 2;
// The time limit of each request of a crawl, unless --max-time says.
constexpr int DefaultCrawlMaxTimeMs = 30000;

// What -r crawls and how politely.
struct TCliCrawlOptions {
  uint32_t Depth = CrawlDefaultDepth;
  uint64_t MaxPages = CrawlDefaultMaxPages;
  TScopeMode Scope = TScopeMode::Origin;
  bool Robots = true;
  int DelayMs = 0;
};

// How one -d, --data-binary, --data-raw or --data-urlencode argument
// becomes part of the request body (the parts are joined with '&').
enum TCliDataKind {
  cdAscii,      // -d: "@FILE" is the file without its CR and LF bytes
  cdBinary,     // --data-binary: "@FILE" is the file as it is
  cdRaw,        // --data-raw, and standard input once read: the text itself
  cdUrlEncode,  // --data-urlencode: content, =content, name=content, @file, name@file
};

struct TCliData {
  TCliDataKind Kind = cdRaw;
  std::string Text;  // the argument as given
  bool operator==(const TCliData&) const = default;
};

// A proxy named by an environment variable ("socks5h://host:1080").
enum TCliProxyKind { cpHttp, cpSocks4, cpSocks4A, cpSocks5, cpSocks5Hostname };

struct TCliProxy {
  TCliProxyKind Kind = cpHttp;
  THostPort Server;
  std::optional<TUserPass> User;
  bool operator==(const TCliProxy&) const = default;
};

// The environment the command line reads its proxies from (name -> value).
using TCliEnvironment = std::map<std::string, std::string>;

// -4 and -6: the address families a connect may use.
enum TCliFamily { cfAny, cfIPv4, cfIPv6 };

struct TCliOptions {
  std::vector<std::string> Urls;
  std::optional<std::string> OutputFile;  // "-" is standard output
  bool FollowRedirects = false;
  int MaxRedirects = 15;
  std::optional<TUserPass> User;
  std::optional<THostPort> Proxy;
  std::optional<TUserPass> ProxyUser;
  TCliSocks Socks = csNone;
  THostPort SocksProxy;
  std::optional<TUserPass> SocksUser;
  std::string CaCertFile;
  std::optional<int> ConnectTimeoutMs;
  std::optional<int> ReadTimeoutMs;
  std::optional<int> MaxTimeMs;  // the whole request; 0: no limit
  bool Http10 = false;
  TCliFamily Family = cfAny;  // the last of -4 and -6 counts
  bool Verbose = false;
  bool Parallel = false;
  int ParallelMax = DefaultParallelMax;
  bool Compressed = false;
  std::optional<int64_t> MaxFileSize;  // bytes of a body (decoded with --compressed)
  bool Silent = false;
  bool ShowError = false;
  std::optional<std::string> Pattern;  // -e: matches of this instead of links
  bool Html = false;                   // --html: the links of the HTML, resolved
  bool Unique = false;
  bool Json = false;
  std::optional<std::string> AcceptRegex;
  std::optional<std::string> RejectRegex;
  std::optional<std::string> InputFile;  // URLs one a line; "-" is standard input
  std::optional<std::string> UserAgent;
  std::vector<THeaderLine> Headers;

  // Sending data and the response heads.
  std::vector<TCliData> Data;             // in the order given
  std::optional<std::string> Method;      // -X
  bool HeadOnly = false;                  // -I: a HEAD request, its head printed
  bool IncludeHead = false;               // -i: the head before the body or links
  std::optional<std::string> DumpHeader;  // -D: "-" is standard output

  // Cookies across runs, in the Netscape cookie-file format.
  std::optional<std::string> CookieFile;  // -b: read before the first request
  std::optional<std::string> CookieJar;   // -c: written after the last one

  // Proxies from the environment; -x and --socks* take their place. The
  // hosts of NoProxy (from --noproxy, else no_proxy) go direct.
  std::optional<TCliProxy> EnvHttpProxy;   // for http URLs
  std::optional<TCliProxy> EnvHttpsProxy;  // for https URLs
  std::optional<std::string> NoProxy;

  bool Recursive = false;
  TCliCrawlOptions Crawl;

  // --check: the links of each page checked instead of listed.
  bool Check = false;
  bool ParallelMaxGiven = false;  // --check has a default of its own
  int HostMax = DefaultCheckHostMax;
  bool HostMaxGiven = false;  // --recursive has a default of its own
  int RatePerHost = 0;        // requests per second to one host; 0: no limit
  int Retries = 2;
  int RetryMaxTimeMs = 60000;
  std::string AcceptStatus;  // statuses of 400 or more that count as working
  bool CheckFragments = false;
};

enum TCliAction { caRun, caHelp, caVersion, caBadUsage };

struct TCliParseResult {
  TCliAction Action = caRun;
  TCliOptions Options;
  std::string Error;  // for caBadUsage: what was wrong, one line
};

// Parses the arguments that follow the program name; the proxies that
// AEnvironment names apply where the arguments name none.
TCliParseResult ParseCommandLine(const std::vector<std::string>& AArgs,
                                 const TCliEnvironment& AEnvironment = {});

// One entry of the option table, as --help and the manual page show it.
struct TOptionDoc {
  char Short;                  // 0: long form only
  std::string_view Long;       // without the dashes
  std::string_view ValueName;  // empty: a flag
  std::string_view Help;       // one or more sentences, no line breaks
};

// Every option the parser knows, in the order --help lists them.
std::vector<TOptionDoc> OptionDocs();

// The text printed by --help.
std::string UsageText();

// The text printed by --version.
std::string VersionText();

// The URL a fetch uses: one written without a scheme ("host:8080/page") is
// taken as http.
std::string UrlWithScheme(const std::string& AUrl);
