// The command line of linkgrab-cli: what the user asked for, parsed without
// touching the network.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Exit statuses of linkgrab-cli.
enum TCliExitCode {
  ceSuccess = 0,
  ceHttpError = 1,
  ceFailure = 2,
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

enum TCliSocks { csNone, csSocks4, csSocks4A, csSocks5 };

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
  bool Http10 = false;
  bool Verbose = false;
};

enum TCliAction { caRun, caHelp, caVersion, caBadUsage };

struct TCliParseResult {
  TCliAction Action = caRun;
  TCliOptions Options;
  std::string Error;  // for caBadUsage: what was wrong, one line
};

// Parses the arguments that follow the program name.
TCliParseResult ParseCommandLine(const std::vector<std::string>& AArgs);

// The text printed by --help.
std::string UsageText();

// The text printed by --version.
std::string VersionText();
