#include "app/cli/CliOptions.h"

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace {

// A mistake on the command line; ParseCommandLine turns it into caBadUsage.
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A decimal number from 0 to AMax, digits only.
int ParseNumber(const std::string& AName, const std::string& AText, int64_t AMax) {
  int64_t value = 0;
  const char* end = AText.data() + AText.size();
  auto [ptr, ec] = std::from_chars(AText.data(), end, value);
  if (AText.empty() || AText[0] == '+' || AText[0] == '-' || ec != std::errc() || ptr != end ||
      value > AMax) {
    throw EUsage(AName + ": expected a number from 0 to " + std::to_string(AMax) + ", got '" +
                 AText + "'");
  }
  return int(value);
}

// HOST:PORT, split at the last colon.
THostPort ParseHostPort(const std::string& AName, const std::string& AText) {
  const size_t colon = AText.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == AText.size()) {
    throw EUsage(AName + ": expected HOST:PORT, got '" + AText + "'");
  }
  const std::string port = AText.substr(colon + 1);
  THostPort result{AText.substr(0, colon), ParseNumber(AName + " port", port, 65535)};
  if (result.Port == 0) throw EUsage(AName + ": port 0 cannot be reached");
  return result;
}

TUserPass ParseUserPass(const std::string& AText) {
  const size_t colon = AText.find(':');
  if (colon == std::string::npos) return {AText, ""};
  return {AText.substr(0, colon), AText.substr(colon + 1)};
}

void SetSocks(TCliOptions& AOptions, TCliSocks AKind, const std::string& AName,
              const std::string& AValue) {
  if (AOptions.Socks != csNone)
    throw EUsage("only one of --socks4, --socks4a, --socks5 is allowed");
  AOptions.Socks = AKind;
  AOptions.SocksProxy = ParseHostPort(AName, AValue);
}

using TApply = void (*)(TCliOptions&, const std::string& AName, const std::string& AValue);

struct TOptionSpec {
  char Short;  // 0: long form only
  std::string_view Long;
  bool TakesValue;
  TApply Apply;
};

constexpr int MaxInt = 2147483647;

const TOptionSpec Options[] = {
    {'o', "output", true,
     [](TCliOptions& o, const std::string&, const std::string& v) { o.OutputFile = v; }},
    {'L', "location", false,
     [](TCliOptions& o, const std::string&, const std::string&) { o.FollowRedirects = true; }},
    {0, "max-redirs", true,
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       o.MaxRedirects = ParseNumber(n, v, MaxInt);
     }},
    {'u', "user", true,
     [](TCliOptions& o, const std::string&, const std::string& v) { o.User = ParseUserPass(v); }},
    {'x', "proxy", true,
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       o.Proxy = ParseHostPort(n, v);
     }},
    {0, "proxy-user", true,
     [](TCliOptions& o, const std::string&, const std::string& v) {
       o.ProxyUser = ParseUserPass(v);
     }},
    {0, "socks4", true,
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       SetSocks(o, csSocks4, n, v);
     }},
    {0, "socks4a", true,
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       SetSocks(o, csSocks4A, n, v);
     }},
    {0, "socks5", true,
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       SetSocks(o, csSocks5, n, v);
     }},
    {0, "socks-user", true,
     [](TCliOptions& o, const std::string&, const std::string& v) {
       o.SocksUser = ParseUserPass(v);
     }},
    {0, "cacert", true,
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       if (v.empty()) throw EUsage(n + ": expected a file name");
       o.CaCertFile = v;
     }},
    {0, "connect-timeout", true,
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       o.ConnectTimeoutMs = ParseNumber(n, v, MaxInt);
     }},
    {0, "read-timeout", true,
     [](TCliOptions& o, const std::string& n, const std::string& v) {
       o.ReadTimeoutMs = ParseNumber(n, v, MaxInt);
     }},
    {0, "http1.0", false,
     [](TCliOptions& o, const std::string&, const std::string&) { o.Http10 = true; }},
    {'v', "verbose", false,
     [](TCliOptions& o, const std::string&, const std::string&) { o.Verbose = true; }},
};

// Help and version end the parse at once, whatever else is on the line.
struct TStop {
  TCliAction Action;
};

const TOptionSpec* FindLong(std::string_view AName) {
  for (const TOptionSpec& option : Options) {
    if (option.Long == AName) return &option;
  }
  return nullptr;
}

const TOptionSpec* FindShort(char AName) {
  for (const TOptionSpec& option : Options) {
    if (option.Short != 0 && option.Short == AName) return &option;
  }
  return nullptr;
}

class TParser {
 public:
  explicit TParser(const std::vector<std::string>& AArgs) : FArgs(AArgs) {}

  TCliOptions Parse() {
    bool optionsEnded = false;
    while (FNext < FArgs.size()) {
      const std::string& arg = FArgs[FNext++];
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
    Check();
    return FOptions;
  }

 private:
  void ParseLong(const std::string& AArg) {
    const size_t equals = AArg.find('=');
    const std::string name =
        AArg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    if (name == "help") throw TStop{caHelp};
    if (name == "version") throw TStop{caVersion};
    const TOptionSpec* option = FindLong(name);
    const std::string shown = "--" + name;
    if (option == nullptr) throw EUsage("unknown option " + shown);
    if (!option->TakesValue) {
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
    for (size_t i = 1; i < AArg.size(); ++i) {
      const char name = AArg[i];
      if (name == 'h') throw TStop{caHelp};
      const TOptionSpec* option = FindShort(name);
      const std::string shown = std::string("-") + name;
      if (option == nullptr) throw EUsage("unknown option " + shown);
      if (!option->TakesValue) {
        option->Apply(FOptions, shown, "");
        continue;
      }
      const std::string value = i + 1 < AArg.size() ? AArg.substr(i + 1) : NextValue(shown);
      option->Apply(FOptions, shown, value);
      return;
    }
  }

  const std::string& NextValue(const std::string& AName) {
    if (FNext >= FArgs.size()) throw EUsage("option " + AName + " needs a value");
    return FArgs[FNext++];
  }

  void Check() const {
    if (FOptions.Urls.empty()) throw EUsage("no URL given");
    if (FOptions.OutputFile && FOptions.Urls.size() > 1) {
      throw EUsage("--output takes a single URL");
    }
    if (FOptions.ProxyUser && !FOptions.Proxy) throw EUsage("--proxy-user needs --proxy");
    if (FOptions.SocksUser && FOptions.Socks == csNone) {
      throw EUsage("--socks-user needs --socks4, --socks4a or --socks5");
    }
  }

  const std::vector<std::string>& FArgs;
  size_t FNext = 0;
  TCliOptions FOptions;
};

}  // namespace

TCliParseResult ParseCommandLine(const std::vector<std::string>& AArgs) {
  TCliParseResult result;
  try {
    result.Options = TParser(AArgs).Parse();
  } catch (const TStop& stop) {
    result.Action = stop.Action;
  } catch (const EUsage& e) {
    result.Action = caBadUsage;
    result.Error = e.what();
  }
  return result;
}

std::string UsageText() {
  return "Usage: linkgrab-cli [options] URL [URL ...]\n"
         "Downloads each URL in turn with one client (an open keep-alive connection is reused)\n"
         "and prints the links found in each body, one per line.\n"
         "\n"
         "  -o, --output FILE        write the body of the single URL to FILE ('-' for stdout)\n"
         "                           instead of links\n"
         "  -L, --location           follow redirects\n"
         "      --max-redirs N       redirects followed at most (default 15)\n"
         "  -u, --user USER:PASS     Basic credentials, used to answer a 401 challenge\n"
         "  -x, --proxy HOST:PORT    HTTP proxy (https goes through a CONNECT tunnel)\n"
         "      --proxy-user USER:PASS  credentials for the HTTP proxy\n"
         "      --socks4 HOST:PORT   connect through a SOCKS 4 proxy (names resolved here)\n"
         "      --socks4a HOST:PORT  connect through a SOCKS 4A proxy (names resolved there)\n"
         "      --socks5 HOST:PORT   connect through a SOCKS 5 proxy\n"
         "      --socks-user USER:PASS  SOCKS user (SOCKS 4: the user id)\n"
         "      --cacert FILE        trusted root certificates (PEM) for https, added to the\n"
         "                           system's\n"
         "      --connect-timeout MS time limit for connecting (default: none)\n"
         "      --read-timeout MS    time limit for each read (default: none)\n"
         "      --http1.0            speak HTTP/1.0\n"
         "  -v, --verbose            status texts and download progress on stderr\n"
         "  -h, --help               this text\n"
         "      --version            the program's version\n"
         "\n"
         "Exit status: 0 every URL fetched; 1 an HTTP error status (stderr: the status line);\n"
         "2 any other failure (stderr: the exception's message); 64 bad usage.\n"
         "With several URLs the remaining ones are still fetched after a failure, and the\n"
         "status is that of the first failure.\n";
}

std::string VersionText() {
  return std::string("linkgrab-cli ") + LINKGRAB_VERSION + "\n";
}
