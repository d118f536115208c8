/*
 * Turns the argument vector into TCliOptions, and produces the help, version and option
 * documentation from the same table. The Options array pairs each option's TOptionDoc with an
 * Apply function. TParser walks the arguments, looks each option up in that table by its long or
 * short name, and calls Apply, which validates the value with the Parse and Check helpers and
 * stores it. A mistake is thrown as EUsage and help or version as TStop; ParseCommandLine catches
 * both and turns them into the result's Action and Error. After all arguments are read, Check
 * enforces the option combinations, and only then is the proxy environment read.
 */
#include "app/cli/CliOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "app/cli/CliProxyEnvironment.h"
#include "base/CaseText.h"
#include "check/StatusRanges.h"
#include "regex/RegExpr.h"

namespace {

// A mistake on the command line; ParseCommandLine turns it into caBadUsage.
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A decimal number from AMin to AMax, digits only.
int ParseNumber(const std::string& AName, const std::string& AText, int64_t AMax,
                int64_t AMin = 0) {
  // value is int64_t, so an AMax up to MaxInt fits and the int cast at the end cannot truncate.
  int64_t value = 0;
  const char* end = AText.data() + AText.size();
  auto [ptr, ec] = std::from_chars(AText.data(), end, value);
  // The empty check must come before AText[0] is read. from_chars accepts a leading '-' but not
  // '+', so both signs are refused here explicitly. ptr != end catches trailing bytes such as
  // "5s", and the range check makes "70000" fail for a port (AMax 65535), with a message naming
  // both bounds.
  if (AText.empty() || AText[0] == '+' || AText[0] == '-' || ec != std::errc() || ptr != end ||
      value > AMax || value < AMin) {
    throw EUsage(AName + ": expected a number from " + std::to_string(AMin) + " to " +
                 std::to_string(AMax) + ", got '" + AText + "'");
  }
  // Every caller passes an AMax no larger than MaxInt, so after the range check the value fits in
  // int.
  return int(value);
}

// The largest 32-bit int. Millisecond times and counts are stored as int, so values are bounded by
// it.
constexpr int MaxInt = 2147483647;

// Seconds with an optional fraction ("2", "0.5", ".25") as milliseconds.
// A positive time below a millisecond is one millisecond, so that it never
// reads as "no limit".
int ParseSeconds(const std::string& AName, const std::string& AText) {
  // Splits at the first dot; a second dot lands in the fraction and is refused below.
  const size_t dot = AText.find('.');
  const std::string whole = AText.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : AText.substr(dot + 1);
  const auto digitsOnly = [](const std::string& s) {
    return s.find_first_not_of("0123456789") == std::string::npos;
  };
  // Refuses "", ".", signs, exponents, spaces and more than nine whole digits, so stod only ever
  // sees plain decimal digits and cannot throw.
  if ((whole.empty() && fraction.empty()) || !digitsOnly(whole) || !digitsOnly(fraction) ||
      whole.size() > 9) {
    throw EUsage(AName + ": expected seconds (like 2 or 0.5), got '" + AText + "'");
  }
  // Whole and fraction are converted separately: "2.5" gives 2000 + 0.5 * 1000 = 2500 ms, ".25"
  // gives 250 ms, and "3." gives 3000 ms.
  double ms = (whole.empty() ? 0.0 : std::stod(whole)) * 1000.0;
  if (!fraction.empty()) ms += std::stod("0." + fraction) * 1000.0;
  // Nine whole digits can still exceed an int of milliseconds, so the limit shown is MaxInt / 1000
  // = 2147 seconds.
  if (ms > double(MaxInt)) {
    throw EUsage(AName + ": at most " + std::to_string(MaxInt / 1000) + " seconds, got '" + AText +
                 "'");
  }
  // ".0004" is 0.4 ms, which would round to 0, the value that means no limit; it becomes 1 ms
  // instead. An explicit "0" stays 0.
  if (ms > 0 && ms < 1) return 1;
  // llround rounds to the nearest millisecond: "0.0015" gives 1.5 ms and then 2 ms.
  return int(std::llround(ms));
}

// BYTES with an optional suffix k, M or G (binary multiples, as curl's).
int64_t ParseSize(const std::string& AName, const std::string& AText) {
  // find_first_not_of returns npos for an all-digit text; min turns that into the length, so "512"
  // has three digits and an empty suffix.
  const size_t digits = std::min(AText.find_first_not_of("0123456789"), AText.size());
  const std::string suffix = AText.substr(digits);
  // The suffix must be exactly one letter, in either case: "10k" gives shift 10, "1G" gives shift
  // 30, and "10kB" or "1.5M" are refused.
  const int shift = suffix.empty()                   ? 0
                    : suffix == "k" || suffix == "K" ? 10
                    : suffix == "m" || suffix == "M" ? 20
                    : suffix == "g" || suffix == "G" ? 30
                                                     : -1;
  // Twelve digits and a G stay far below 2^63.
  if (digits == 0 || digits > 12 || shift < 0) {
    throw EUsage(AName + ": expected a size in bytes (suffixes k, M, G), got '" + AText + "'");
  }
  // The shift multiplies by 1024, 1024² or 1024³: "10k" is 10 << 10 = 10240 bytes.
  return std::stoll(AText.substr(0, digits)) << shift;
}

// HOST:PORT, split at the last colon.
THostPort ParseHostPort(const std::string& AName, const std::string& AText) {
  // The last colon separates the port, so colons inside the host stay in it: "[::1]:8080" gives
  // host "[::1]" and port 8080. Nothing else about the host is checked.
  const size_t colon = AText.rfind(':');
  // Refuses a missing colon, an empty host (":80") and an empty port ("proxy:").
  if (colon == std::string::npos || colon == 0 || colon + 1 == AText.size()) {
    throw EUsage(AName + ": expected HOST:PORT, got '" + AText + "'");
  }
  const std::string port = AText.substr(colon + 1);
  // The port goes through ParseNumber, so signs and non-digits are usage errors named after the
  // option followed by " port".
  THostPort result{AText.substr(0, colon), ParseNumber(AName + " port", port, 65535)};
  // ParseNumber's range starts at 0, so port 0 passes it and is refused here separately.
  if (result.Port == 0) throw EUsage(AName + ": port 0 cannot be reached");
  return result;
}

// Splits at the first colon, so a password may itself hold colons ("ann:a:b" gives "ann" and
// "a:b"). Without a colon the whole text is the user and the password is empty.
TUserPass ParseUserPass(const std::string& AText) {
  const size_t colon = AText.find(':');
  if (colon == std::string::npos) return {AText, ""};
  return {AText.substr(0, colon), AText.substr(colon + 1)};
}

// The bytes a header name may have (an HTTP token).
bool IsTokenByte(char c) {
  // Only ASCII digits, ASCII letters and the listed punctuation pass; space, colon and any byte of
  // 0x80 or more are refused.
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Headers that the client writes from the URL and its connection handling;
// a second one beside them would contradict the request.
constexpr std::string_view ClientManagedHeaders[] = {"Host", "Content-Length", "Transfer-Encoding",
                                                     "Connection", "Proxy-Connection"};

// 'Name: value'. A value may not hold a line break: it would start a
// header line (or a request) of its own.
THeaderLine ParseHeader(const std::string& AName, const std::string& AText) {
  // The first colon ends the name, so colons in the value stay: "X-T: a:b" gives the value " a:b"
  // before trimming. colon == 0 would leave an empty name.
  const size_t colon = AText.find(':');
  if (colon == std::string::npos || colon == 0) {
    throw EUsage(AName + ": expected 'Name: value', got '" + AText + "'");
  }
  THeaderLine line{AText.substr(0, colon), AText.substr(colon + 1)};
  // Every name byte must be a token byte, so "X Y: v" is refused because of the space.
  for (char c : line.Name) {
    if (!IsTokenByte(c)) throw EUsage(AName + ": not a header name: '" + line.Name + "'");
  }
  // The explicit length 3 makes the NUL part of the set; a string_view built from the literal
  // alone would stop at the NUL and test only CR and LF.
  if (line.Value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    throw EUsage(AName + ": a header value cannot hold a line break or NUL");
  }
  // Spaces and tabs are trimmed at both ends. An all-blank value becomes "", which the --header
  // help describes as removing that header.
  const size_t first = line.Value.find_first_not_of(" \t");
  line.Value = first == std::string::npos ? "" : line.Value.substr(first);
  while (!line.Value.empty() && (line.Value.back() == ' ' || line.Value.back() == '\t')) {
    line.Value.pop_back();
  }
  // Runs after the syntax checks, so a malformed name is reported as such before being compared
  // with the managed names.
  for (std::string_view managed : ClientManagedHeaders) {
    if (SameText(line.Name, managed)) {
      throw EUsage(AName + ": the client writes " + std::string(managed) + " itself");
    }
  }
  return line;
}

// A pattern of our engine; one that does not compile is a usage error with
// the engine's text, which ends with the position.
std::string CheckPattern(const std::string& AName, const std::string& APattern) {
  // An empty pattern is refused before the engine sees it.
  if (APattern.empty()) throw EUsage(AName + ": the pattern is empty");
  try {
    // The compiled expression is discarded at the end of the block; only the pattern text is
    // returned and stored in the options.
    TRegExpr regex;
    regex.SetExpression(APattern);
    regex.Compile();
  } catch (const ERegExpr& e) {
    // The engine's message is kept as it is after the option name.
    throw EUsage(AName + ": " + e.what());
  }
  return APattern;
}

// The methods the client can send; curl's -X sends any word, but the
// client only speaks these.
constexpr std::string_view Methods[] = {"GET", "HEAD", "POST", "PUT", "OPTIONS", "TRACE"};

// An exact, case-sensitive comparison, so "get" is refused.
std::string CheckMethod(const std::string& AName, const std::string& AValue) {
  for (std::string_view method : Methods) {
    if (AValue == method) return AValue;
  }
  throw EUsage(AName + ": expected GET, HEAD, POST, PUT, OPTIONS or TRACE, got '" + AValue + "'");
}

void SetSocks(TCliOptions& AOptions, TCliSocks AKind, const std::string& AName,
              const std::string& AValue) {
  // Any second SOCKS option is refused, even the same one given twice.
  if (AOptions.Socks != csNone)
    throw EUsage("only one of --socks4, --socks4a, --socks5 is allowed");
  AOptions.Socks = AKind;
  AOptions.SocksProxy = ParseHostPort(AName, AValue);
}

using TApply = void (*)(TCliOptions&, const std::string& AName, const std::string& AValue);

// Help and version end the parse at once, whatever else is on the line.
struct TStop {
  // Thrown as a plain struct that does not derive from std::exception, so only ParseCommandLine's
  // catch of TStop handles it.
  TCliAction Action;
};

// One table row. Doc feeds the parser's lookups, --help and the manual; Apply validates and stores
// the value; a Stop other than caRun marks help and version, whose Apply is never called because
// the parser checks Stop first.
struct TOptionSpec {
  TOptionDoc Doc;
  TApply Apply;  // null for --help and --version
  TCliAction Stop = caRun;
  // Whether an option takes a value follows only from a non-empty ValueName, so a flag's empty
  // value name is what makes the parser refuse "--html=x".
  bool TakesValue() const { return !Doc.ValueName.empty(); }
};

// Lookups scan this array linearly and take the first match, so long and short names must be
// unique. The order of the entries is the order of the options in --help and in the manual.
const TOptionSpec Options[] = {
    {{'o', "output", "FILE",
      "Write the body of the single URL to FILE instead of listing links; '-' is standard "
      "output. The body streams through in constant memory, to files, pipes and devices alike."},
     [](TCliOptions& o, const std::string&, const std::string& v) { o.OutputFile = v; }},
    {{'e', "regexp", "PATTERN",
      "List the matches of PATTERN (an expression of linkgrab's engine) instead of the links, "
      "one per line; empty matches are skipped."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       o.Pattern = CheckPattern(n, v);
     }},
    {{0, "html", "",
      "List the links of each page as a browser sees them: the URLs of the HTML elements' link "
      "attributes, resolved against the page's base URL; only http and https results."},
     [](TCliOptions& o, const std::string&, const std::string&) { o.Html = true; }},
    {{0, "unique", "", "Print each URL once, where it first occurs."},
     [](TCliOptions& o, const std::string&, const std::string&) { o.Unique = true; }},
    {{0, "json", "",
      "Print one JSON object a line: url, page and, with --html or --recursive, element and "
      "attribute. With --check, one per checked link: url, page (the first page it is on), "
      "status (0 when there was no answer), ok, error (the reason, or null) and ms."},
     [](TCliOptions& o, const std::string&, const std::string&) { o.Json = true; }},
    {{0, "accept-regex", "PATTERN", "Print only the URLs in which PATTERN matches."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       o.AcceptRegex = CheckPattern(n, v);
     }},
    {{0, "reject-regex", "PATTERN", "Leave out the URLs in which PATTERN matches."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       o.RejectRegex = CheckPattern(n, v);
     }},
    {{0, "input-file", "FILE",
      "Read more URLs from FILE, one a line ('-' is standard input); blank lines are skipped."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       // "--input-file=" would give an empty name, which is refused here.
       if (v.empty()) throw EUsage(n + ": expected a file name");
       o.InputFile = v;
     }},
    {{'Z', "parallel", "",
      "Fetch the URLs concurrently, one client per worker; the output stays in the order of the "
      "URLs."},
     [](TCliOptions& o, const std::string&, const std::string&) { o.Parallel = true; }},
    {{0, "parallel-max", "N",
      "Workers for --parallel, from 1 to 300 (default 8); with --check, requests at once in all "
      "(default 16)."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       // 1 to 300. ParallelMaxGiven records that the value came from the command line, apart from
       // whatever default the options start with.
       o.ParallelMax = ParseNumber(n, v, 300, 1);
       o.ParallelMaxGiven = true;
     }},
    {{'r', "recursive", "",
      "Crawl each URL's site: fetch every page in scope once, up to --depth links away, and list "
      "the links of every page crawled (with --check, report its broken links). robots.txt is "
      "honoured."},
     [](TCliOptions& o, const std::string&, const std::string&) { o.Recursive = true; }},
    {{0, "depth", "N",
      "How many links away from a start URL a crawl goes (default 5; 0: the "
      "start pages only)."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       // 0 to MaxInt, so the cast to uint32_t cannot wrap; 0 is allowed.
       o.Crawl.Depth = uint32_t(ParseNumber(n, v, MaxInt));
     }},
    {{0, "scope", "MODE",
      "What a crawl follows: origin (scheme, host and port of the start URL; the default), host, "
      "domain (the registrable domain, by the public suffix list) or prefix (the start URL's "
      "directory and below). Links out of scope are listed, never crawled."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       // An unknown mode name yields nullopt and is reported with the four accepted names.
       std::optional<TScopeMode> mode = ScopeModeFromName(v);
       if (!mode) throw EUsage(n + ": expected origin, host, domain or prefix, got '" + v + "'");
       o.Crawl.Scope = *mode;
     }},
    {{0, "no-robots", "", "Crawl without reading robots.txt."},
     [](TCliOptions& o, const std::string&, const std::string&) { o.Crawl.Robots = false; }},
    {{0, "delay", "SECONDS",
      "Wait at least this long between two requests of a crawl to one host, its link checks "
      "included; a robots.txt Crawl-delay can make it longer."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       // Stored as milliseconds, with the rounding rules of ParseSeconds.
       o.Crawl.DelayMs = ParseSeconds(n, v);
     }},
    {{0, "max-pages", "N", "Fetch at most N pages in a crawl (default 10000)."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       // At least 1, so a crawl is always allowed at least one page.
       o.Crawl.MaxPages = uint64_t(ParseNumber(n, v, MaxInt, 1));
     }},
    // Link checking.
    {{0, "check", "",
      "Check the links of each page instead of listing them: one line 'STATUS URL (on PAGE)' "
      "per broken link, then a summary on standard error. Each distinct URL (without its "
      "fragment) is checked once, with HEAD, and GET where HEAD is refused; redirects are "
      "followed. Links that are not http or https are skipped."},
     [](TCliOptions& o, const std::string&, const std::string&) { o.Check = true; }},
    {{0, "host-max", "N",
      "With --check and --recursive, requests at once to one host (scheme, host and port), "
      "from 1 to 300 (default 4 with --check, 2 with --recursive; a crawl and its checks "
      "together); each keeps its connection alive for the next."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       // Like ParallelMaxGiven, HostMaxGiven marks a value that was given explicitly.
       o.HostMax = ParseNumber(n, v, 300, 1);
       o.HostMaxGiven = true;
     }},
    {{0, "rate", "N",
      "With --check and --recursive, at most N requests per second to one host (default: no "
      "limit)."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       // 1 to 1000 requests per second.
       o.RatePerHost = ParseNumber(n, v, 1000, 1);
     }},
    {{0, "retry", "N",
      "With --check, try a link that answers 429 or 503 up to N more times (default 2), after "
      "the time its Retry-After asks for, else after 1, 2, 4 ... seconds."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       // 0 to 100.
       o.Retries = ParseNumber(n, v, 100);
     }},
    {{0, "retry-max-time", "SECONDS",
      "With --check, wait at most this long in all for the retries of one link (default 60); a "
      "longer wait is not made and the last answer stands."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       // Stored as milliseconds, like the other time options.
       o.RetryMaxTimeMs = ParseSeconds(n, v);
     }},
    {{0, "accept-status", "LIST",
      "With --check, statuses of 400 or more that count as working, as a list of statuses and "
      "ranges: 403,500-599."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       // The ranges are parsed only to validate them: the parser's invalid_argument text becomes a
       // usage error, the parsed result is discarded, and the raw text is stored.
       try {
         TStatusRanges::Parse(v);
       } catch (const std::invalid_argument& e) {
         throw EUsage(n + ": " + e.what());
       }
       o.AcceptStatus = v;
     }},
    {{0, "check-fragments", "",
      "With --check, a link with '#name' is broken when its target is an HTML page without an "
      "element of that id or an <a name> of it; the target is fetched with GET once for this."},
     [](TCliOptions& o, const std::string&, const std::string&) { o.CheckFragments = true; }},
    {{0, "compressed", "",
      "Ask for a gzip or deflate body (Accept-Encoding) and decode it as it arrives."},
     [](TCliOptions& o, const std::string&, const std::string&) { o.Compressed = true; }},
    {{0, "max-filesize", "BYTES",
      "Refuse a body of more than BYTES (suffixes k, M, G), announced or arriving; with "
      "--compressed the decoded bytes count. Exit status 63."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       // Bytes after applying the suffix, for example "2M" gives 2097152.
       o.MaxFileSize = ParseSize(n, v);
     }},
    {{'L', "location", "", "Follow redirects."},
     [](TCliOptions& o, const std::string&, const std::string&) { o.FollowRedirects = true; }},
    {{0, "max-redirs", "N", "Follow at most N redirects (default 15)."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       // 0 to MaxInt redirects; 0 is allowed.
       o.MaxRedirects = ParseNumber(n, v, MaxInt);
     }},
    {{'u', "user", "USER:PASS", "Basic credentials, used to answer a 401 challenge."},
     [](TCliOptions& o, const std::string&, const std::string& v) { o.User = ParseUserPass(v); }},
    {{'A', "user-agent", "TEXT", "Send TEXT as the User-Agent header."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       // Prefixing the header name reuses ParseHeader's line-break check and trimming; only the
       // value is kept, so "-A ' x '" stores "x".
       o.UserAgent = ParseHeader(n, "User-Agent: " + v).Value;
     }},
    {{'H', "header", "'NAME: VALUE'",
      "Send this header line; repeatable. It replaces a header the client sends by itself "
      "(Accept, User-Agent, ...), and an empty value removes that header."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       // Repeated -H options append in command-line order.
       o.Headers.push_back(ParseHeader(n, v));
     }},
    {{'x', "proxy", "HOST:PORT", "Use an HTTP proxy; https goes through a CONNECT tunnel."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       o.Proxy = ParseHostPort(n, v);
     }},
    {{0, "proxy-user", "USER:PASS", "Credentials for the HTTP proxy."},
     [](TCliOptions& o, const std::string&, const std::string& v) {
       o.ProxyUser = ParseUserPass(v);
     }},
    {{0, "socks4", "HOST:PORT", "Connect through a SOCKS 4 proxy (names resolved here)."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       SetSocks(o, csSocks4, n, v);
     }},
    {{0, "socks4a", "HOST:PORT", "Connect through a SOCKS 4A proxy (names resolved there)."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       SetSocks(o, csSocks4A, n, v);
     }},
    {{0, "socks5", "HOST:PORT", "Connect through a SOCKS 5 proxy."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       SetSocks(o, csSocks5, n, v);
     }},
    {{0, "socks-user", "USER:PASS", "The SOCKS user (for SOCKS 4: the user id)."},
     [](TCliOptions& o, const std::string&, const std::string& v) {
       o.SocksUser = ParseUserPass(v);
     }},
    {{0, "cacert", "FILE",
      "Trust the root certificates (PEM) in FILE for https, besides the system's."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       if (v.empty()) throw EUsage(n + ": expected a file name");
       o.CaCertFile = v;
     }},
    {{0, "connect-timeout", "SECONDS",
      "Time limit for connecting; fractions allowed, 0 is no limit (default: none)."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       o.ConnectTimeoutMs = ParseSeconds(n, v);
     }},
    {{0, "read-timeout", "SECONDS",
      "Time limit for each wait for data; fractions allowed, 0 is no limit (default: none)."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       o.ReadTimeoutMs = ParseSeconds(n, v);
     }},
    {{'m', "max-time", "SECONDS",
      "Time limit for each URL as a whole (connecting, TLS, redirects and body); fractions "
      "allowed, 0 is no limit."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       o.MaxTimeMs = ParseSeconds(n, v);
     }},
    // Sending data and the response heads.
    {{'d', "data", "DATA",
      "Send DATA in a POST (Content-Type application/x-www-form-urlencoded); repeatable, the "
      "pieces joined with '&'. '@FILE' sends the file without its CR and LF bytes, '@-' "
      "standard input."},
     [](TCliOptions& o, const std::string&, const std::string& v) {
       // Each data option appends its text with its kind, in command-line order; a file named with
       // '@' is not opened here.
       o.Data.push_back({cdAscii, v});
     }},
    {{0, "data-binary", "DATA",
      "Like --data, but '@FILE' sends the file's bytes as they are; a file of any size streams "
      "from the disk."},
     [](TCliOptions& o, const std::string&, const std::string& v) {
       o.Data.push_back({cdBinary, v});
     }},
    {{0, "data-raw", "DATA", "Like --data, but a leading '@' is sent as it is."},
     [](TCliOptions& o, const std::string&, const std::string& v) {
       o.Data.push_back({cdRaw, v});
     }},
    {{0, "data-urlencode", "DATA",
      "Like --data, URL-encoded: 'content', '=content', 'name=content' (only the content is "
      "encoded), '@FILE' or 'name@FILE' (the file's content)."},
     [](TCliOptions& o, const std::string&, const std::string& v) {
       o.Data.push_back({cdUrlEncode, v});
     }},
    {{'X', "request", "METHOD",
      "Use METHOD (GET, HEAD, POST, PUT, OPTIONS or TRACE) instead of GET, or of POST with "
      "data."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       // Only the six listed methods get through.
       o.Method = CheckMethod(n, v);
     }},
    {{'I', "head", "",
      "Send HEAD and print the response head instead of the links (into the file of --output "
      "when given)."},
     [](TCliOptions& o, const std::string&, const std::string&) { o.HeadOnly = true; }},
    {{'i', "include", "",
      "Print the response head before the body (with --output) or before the links."},
     [](TCliOptions& o, const std::string&, const std::string&) { o.IncludeHead = true; }},
    {{'D', "dump-header", "FILE",
      "Write the response head of each URL (and of each redirect followed) to FILE; '-' is "
      "standard output."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       if (v.empty()) throw EUsage(n + ": expected a file name");
       o.DumpHeader = v;
     }},
    // Cookies across runs.
    {{'b', "cookie", "FILE",
      "Read cookies from FILE (the Netscape cookie file that curl and wget write) before the "
      "first request. An argument with '=' is sent as a Cookie header instead."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       // A value holding '=' becomes a Cookie header through ParseHeader, with the same line-break
       // check: "-b a=1" adds "Cookie: a=1". Anything else names a cookie file.
       if (v.empty()) throw EUsage(n + ": expected a file name");
       if (v.find('=') != std::string::npos) {
         o.Headers.push_back(ParseHeader(n, "Cookie: " + v));
       } else {
         o.CookieFile = v;
       }
     }},
    {{'c', "cookie-jar", "FILE",
      "Write every cookie the client holds at the end, session cookies too, to FILE in the "
      "Netscape format; '-' is standard output."},
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       if (v.empty()) throw EUsage(n + ": expected a file name");
       o.CookieJar = v;
     }},
    {{0, "noproxy", "LIST",
      "Hosts reached without a proxy, separated by commas: names (each also stands for the "
      "names under it), addresses, or '*' for all. Takes the place of no_proxy."},
     [](TCliOptions& o, const std::string&, const std::string& v) { o.NoProxy = v; }},
    {{0, "http1.0", "", "Speak HTTP/1.0."},
     [](TCliOptions& o, const std::string&, const std::string&) { o.Http10 = true; }},
    {{'4', "ipv4", "", "Connect over IPv4 only."},
     [](TCliOptions& o, const std::string&, const std::string&) { o.Family = cfIPv4; }},
    {{'6', "ipv6", "", "Connect over IPv6 only."},
     [](TCliOptions& o, const std::string&, const std::string&) { o.Family = cfIPv6; }},
    {{'s', "silent", "", "No progress meter and no error messages; the exit status still tells."},
     [](TCliOptions& o, const std::string&, const std::string&) { o.Silent = true; }},
    {{'S', "show-error", "", "With --silent, still print error messages."},
     [](TCliOptions& o, const std::string&, const std::string&) { o.ShowError = true; }},
    {{'v', "verbose", "", "Print status texts and download progress on standard error."},
     [](TCliOptions& o, const std::string&, const std::string&) { o.Verbose = true; }},
    {{'h', "help", "", "Print this text and exit."}, nullptr, caHelp},
    {{0, "version", "", "Print the program's version and exit."}, nullptr, caVersion},
};

// An exact, case-sensitive match with no abbreviations: "--out" is an unknown option.
const TOptionSpec* FindLong(std::string_view AName) {
  for (const TOptionSpec& option : Options) {
    if (option.Doc.Long == AName) return &option;
  }
  return nullptr;
}

const TOptionSpec* FindShort(char AName) {
  for (const TOptionSpec& option : Options) {
    // Short is 0 for entries without a short name; the first test keeps a NUL byte from matching
    // them.
    if (option.Doc.Short != 0 && option.Doc.Short == AName) return &option;
  }
  return nullptr;
}

// Walks the argument list once. FNext, the index of the next unread argument, is shared by Parse
// and NextValue, which lets an option consume the argument after it.
class TParser {
 public:
  explicit TParser(const std::vector<std::string>& AArgs) : FArgs(AArgs) {}

  TCliOptions Parse() {
    bool optionsEnded = false;
    while (FNext < FArgs.size()) {
      const std::string& arg = FArgs[FNext++];
      // "-" alone and anything not starting with '-' is a URL; after "--" every argument is, so
      // "-- -odd" gives the URL "-odd".
      if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
        FOptions.Urls.push_back(arg);
      } else if (arg == "--") {
        optionsEnded = true;
      } else if (arg.starts_with("--")) {
        ParseLong(arg);
      } else {
        ParseShortCluster(arg);
      }
    }
    // The combination rules run only after every argument is read, so they hold regardless of the
    // order the options came in.
    Check();
    return FOptions;
  }

 private:
  void ParseLong(const std::string& AArg) {
    const size_t equals = AArg.find('=');
    // The name starts after the two dashes and ends before '=', hence equals - 2: "--max-time=90"
    // gives "max-time".
    const std::string name =
        AArg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const TOptionSpec* option = FindLong(name);
    const std::string shown = "--" + name;
    if (option == nullptr) throw EUsage("unknown option " + shown);
    // Help and version stop before anything else about the argument is checked, so even "--help=x"
    // prints the help. Options earlier on the line have already been applied, and a mistake among
    // them has already thrown.
    if (option->Stop != caRun) throw TStop{option->Stop};
    if (!option->TakesValue()) {
      // A flag given "=value" is refused, even with an empty value.
      if (equals != std::string::npos) throw EUsage("option " + shown + " takes no value");
      option->Apply(FOptions, shown, "");
      return;
    }
    const std::string value =
        equals != std::string::npos ? AArg.substr(equals + 1) : NextValue(shown);
    option->Apply(FOptions, shown, value);
  }

  // "-Lv" sets two flags; "-oFILE" and "-o FILE" both give -o its value.
  void ParseShortCluster(const std::string& AArg) {
    // Flags are applied one by one from left to right; the first option that takes a value ends
    // the cluster.
    for (size_t i = 1; i < AArg.size(); ++i) {
      const char name = AArg[i];
      const TOptionSpec* option = FindShort(name);
      const std::string shown = std::string("-") + name;
      if (option == nullptr) throw EUsage("unknown option " + shown);
      if (option->Stop != caRun) throw TStop{option->Stop};
      if (!option->TakesValue()) {
        option->Apply(FOptions, shown, "");
        continue;
      }
      // The rest of the cluster is the value if there is any: "-oL" gives -o the value "L", while
      // "-Lo" takes the next argument.
      const std::string value = i + 1 < AArg.size() ? AArg.substr(i + 1) : NextValue(shown);
      option->Apply(FOptions, shown, value);
      return;
    }
  }

  // Takes the next argument whatever it looks like, so "-o -v" gives -o the value "-v".
  const std::string& NextValue(const std::string& AName) {
    if (FNext >= FArgs.size()) throw EUsage("option " + AName + " needs a value");
    return FArgs[FNext++];
  }

  // The rules run in this order and the first one broken is the one reported.
  void Check() const {
    // --input-file can supply every URL, so no URL on the line is allowed with it.
    if (FOptions.Urls.empty() && !FOptions.InputFile) throw EUsage("no URL given");
    if (FOptions.OutputFile && FOptions.Urls.size() > 1) {
      throw EUsage("--output takes a single URL");
    }
    if (FOptions.OutputFile && FOptions.Pattern) {
      throw EUsage("--regexp lists matches; it cannot go with --output");
    }
    if (FOptions.Recursive && FOptions.OutputFile) {
      throw EUsage("--recursive lists links; it cannot go with --output");
    }
    if (FOptions.Recursive && FOptions.Pattern) {
      throw EUsage("--recursive reads the links of HTML pages; it cannot go with --regexp");
    }
    // These options only shape a list of links, which --output does not print.
    const bool listing = FOptions.Html || FOptions.Unique || FOptions.Json ||
                         FOptions.AcceptRegex || FOptions.RejectRegex;
    if (FOptions.OutputFile && listing) {
      throw EUsage(
          "--html, --unique, --json, --accept-regex and --reject-regex list links; "
          "they cannot go with --output");
    }
    if (FOptions.OutputFile && FOptions.InputFile) throw EUsage("--output takes a single URL");
    if (FOptions.Html && FOptions.Pattern) {
      throw EUsage("--html lists the links of the HTML; it cannot go with --regexp");
    }
    if (FOptions.ProxyUser && !FOptions.Proxy) throw EUsage("--proxy-user needs --proxy");
    if (FOptions.Check && FOptions.OutputFile) {
      throw EUsage("--check checks links; it cannot go with --output");
    }
    if (FOptions.CheckFragments && !FOptions.Check) {
      throw EUsage("--check-fragments needs --check");
    }
    if (FOptions.SocksUser && FOptions.Socks == csNone) {
      throw EUsage("--socks-user needs --socks4, --socks4a or --socks5");
    }
    CheckRequestMethod();
  }

  // One method per request: -I sends no body, and only POST and PUT carry
  // the data.
  void CheckRequestMethod() const {
    const bool data = !FOptions.Data.empty();
    // -I passes with no data and either no -X or "-X HEAD".
    if (FOptions.HeadOnly && (data || (FOptions.Method && *FOptions.Method != "HEAD"))) {
      throw EUsage("--head sends HEAD; it cannot go with --data or another --request");
    }
    // Data without -X is accepted; with -X only POST and PUT may carry it.
    if (data && FOptions.Method && *FOptions.Method != "POST" && *FOptions.Method != "PUT") {
      throw EUsage("--data is sent with POST or PUT, not " + *FOptions.Method);
    }
  }

  // A reference to the caller's vector, which must outlive the parser; NextValue hands out
  // references into it.
  const std::vector<std::string>& FArgs;
  size_t FNext = 0;
  TCliOptions FOptions;
};

// "  -o, --output FILE" or "      --max-redirs N".
std::string OptionHead(const TOptionDoc& ADoc) {
  // Six spaces take the place of "  -o, ", so long names line up whether or not an option has a
  // short name.
  std::string head = ADoc.Short != 0 ? std::string("  -") + ADoc.Short + ", " : "      ";
  head += "--" + std::string(ADoc.Long);
  if (!ADoc.ValueName.empty()) head += " " + std::string(ADoc.ValueName);
  return head;
}

// AText broken into lines of at most AWidth bytes at spaces, each line
// after the first indented by AIndent.
std::string Wrap(std::string_view AText, size_t AWidth, const std::string& AIndent) {
  std::string result;
  std::string line;
  size_t pos = 0;
  while (pos < AText.size()) {
    size_t end = AText.find(' ', pos);
    if (end == std::string_view::npos) end = AText.size();
    const std::string_view word = AText.substr(pos, end - pos);
    // A word is moved to the next line when adding it with its space would pass AWidth; a word
    // longer than AWidth still goes whole onto a line of its own.
    if (!line.empty() && line.size() + 1 + word.size() > AWidth) {
      result += line + "\n" + AIndent;
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    // Skips the space that ended the word; at the last word pos passes the size and ends the loop.
    pos = end + 1;
  }
  // The last line always ends with "\n", so an empty help text yields "\n" alone.
  return result + line + "\n";
}

}  // namespace

TCliParseResult ParseCommandLine(const std::vector<std::string>& AArgs,
                                 const TCliEnvironment& AEnvironment) {
  TCliParseResult result;
  try {
    // The TParser temporary lives until the end of this full expression, so its reference to AArgs
    // stays valid throughout Parse.
    result.Options = TParser(AArgs).Parse();
    try {
      // The environment is read only after a successful parse, so help, version and usage errors
      // never consult it; its invalid_argument becomes a usage error like any other.
      ReadProxyEnvironment(AEnvironment, result.Options);
    } catch (const std::invalid_argument& e) {
      throw EUsage(e.what());
    }
  } catch (const TStop& stop) {
    // Options are left as TCliParseResult starts them, since TStop skips the assignment of the
    // parsed options.
    result.Action = stop.Action;
  } catch (const EUsage& e) {
    // When the error comes from Parse, Options is left as TCliParseResult starts it; when it comes
    // from the proxy environment, the parsed options have already been stored.
    result.Action = caBadUsage;
    result.Error = e.what();
  }
  return result;
}

// A copy of the table's docs in table order, the single list that the manual and UsageText both
// read.
std::vector<TOptionDoc> OptionDocs() {
  std::vector<TOptionDoc> docs;
  for (const TOptionSpec& option : Options)
    docs.push_back(option.Doc);
  return docs;
}

std::string UsageText() {
  constexpr size_t HelpColumn = 30;
  constexpr size_t Width = 79;
  std::string text =
      "Usage: linkgrab-cli [options] URL [URL ...]\n"
      "Downloads each URL (an open keep-alive connection is reused) and prints the\n"
      "links found in each body, one per line, in the order of the URLs. A URL without\n"
      "a scheme is taken as http.\n"
      "\n";
  const std::string indent(HelpColumn, ' ');
  for (const TOptionDoc& doc : OptionDocs()) {
    std::string head = OptionHead(doc);
    // A head shorter than 29 bytes is padded to column 30: "  -o, --output FILE" is 19 bytes and
    // gets 11 spaces. A longer one, such as "      --retry-max-time SECONDS" at 30 bytes, puts the
    // help on the next line after 30 spaces.
    head +=
        head.size() + 1 < HelpColumn ? std::string(HelpColumn - head.size(), ' ') : "\n" + indent;
    // The help wraps at 79 - 30 = 49 bytes per line, each continuation line indented to column 30.
    text += head + Wrap(doc.Help, Width - HelpColumn, indent);
  }
  text +=
      "\n"
      "Exit status: 0 every URL fetched; 1 an HTTP error status; 2 any other failure;\n"
      "3 with --check, every page fetched and some link broken; 64 bad usage. Each\n"
      "failure prints one line 'linkgrab-cli: URL: reason' on stderr.\n"
      "With several URLs the remaining ones are still fetched after a failure, and the\n"
      "status is that of the first failure in the order of the URLs.\n"
      "See also: man linkgrab-cli\n";
  return text;
}

std::string VersionText() {
  // LINKGRAB_VERSION must expand to something a std::string can be appended with; the manual page
  // uses it as a string literal.
  return std::string("linkgrab-cli ") + LINKGRAB_VERSION + "\n";
}

std::string UrlWithScheme(const std::string& AUrl) {
  // A scheme is a letter and then letters, digits, '+', '-' or '.', right
  // before "://"; "host:8080/page?u=http://x" has none.
  const size_t end = AUrl.find("://");
  const auto isSchemeByte = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
  };
  // The first byte must be a letter and "://" must not start the text.
  bool scheme = end != std::string::npos && end > 0 && std::isalpha(uint8_t(AUrl[0]));
  for (size_t i = 0; scheme && i < end; ++i)
    scheme = isSchemeByte(AUrl[i]);
  // A path alone is completed from the previous URL by the client.
  if (scheme || AUrl.empty() || AUrl[0] == '/') return AUrl;
  return "http://" + AUrl;
}
