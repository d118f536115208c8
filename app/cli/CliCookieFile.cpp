/*
 * Reads and writes Netscape cookie file text for a TIdCookieManager. ReadCookieText splits the
 * text into lines, skips comments and blanks, and passes each line to ReadCookieLine, which checks
 * the seven tab-separated fields and adds a cookie to the manager's collection. ReadCookieFile
 * only loads the file before that. CookieFileText drops expired cookies and writes one CookieLine
 * per cookie while holding the index read lock. Expiry times convert between Unix seconds and the
 * internet date text a cookie stores, through TDateTime day counts.
 */
#include "app/cli/CliCookieFile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/cli/CliSink.h"
#include "base/CaseText.h"
#include "http/IdCookieManager.h"
#include "util/IdInternetDate.h"

namespace {

constexpr std::string_view HttpOnlyPrefix = "#HttpOnly_";
constexpr std::string_view FileHeader =
    "# Netscape HTTP Cookie File\n"
    "# Written by linkgrab-cli; one cookie a line.\n"
    "\n";

// TDateTime counts days from 1899-12-30, Unix time seconds from 1970-01-01.
constexpr double UnixEpochDay = 25569.0;
// A Unix time t is the TDateTime UnixEpochDay + t / SecondsPerDay, so 86400 becomes day 25570.
constexpr double SecondsPerDay = 86400.0;
// 9999-12-31 23:59:59 UTC, the last second a date text can hold.
constexpr int64_t LatestUnixTime = 253402300799;

std::vector<std::string> SplitTabs(const std::string& ALine) {
  std::vector<std::string> fields;
  size_t pos = 0;
  for (;;) {
    const size_t tab = ALine.find('\t', pos);
    // With no tab, npos as the length takes the rest of the line, so "a\tb" gives {"a","b"} and a
    // trailing tab gives an empty last field.
    fields.push_back(ALine.substr(pos, tab == std::string::npos ? tab : tab - pos));
    if (tab == std::string::npos) return fields;
    pos = tab + 1;
  }
}

bool ParseFlag(const std::string& AText, bool& AValue) {
  // SameText ignores case, so "True" also parses; any other text fails the line.
  if (SameText(AText, "TRUE")) {
    AValue = true;
  } else if (SameText(AText, "FALSE")) {
    AValue = false;
  } else {
    return false;
  }
  return true;
}

bool ParseUnixTime(const std::string& AText, int64_t& AValue) {
  // At most 18 digits keeps stoll below the int64 limit; signs and spaces are rejected, and larger
  // times are capped at LatestUnixTime.
  if (AText.empty() || AText.size() > 18 ||
      AText.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  AValue = std::min<int64_t>(std::stoll(AText), LatestUnixTime);
  return true;
}

// The Unix time of a stored expiry text, 0 when it has none or it does
// not parse.
int64_t UnixTimeOf(const std::string& AExpires) {
  if (AExpires.empty()) return 0;
  std::string rest = AExpires;
  const TDateTime written = ParseInternetDate(rest);
  // A zero result is taken as a date that did not parse.
  if (written == 0) return 0;
  // What ParseInternetDate leaves in rest is read as the UTC offset, and subtracting it gives UTC.
  const TDateTime utc = written - TextToUtcOffset(rest);
  // Dates before 1970 clamp to 0, which the file reads as a session cookie.
  return std::max<int64_t>(0, std::llround((utc - UnixEpochDay) * SecondsPerDay));
}

bool HasHttpOnly(const std::string& ASourceText) {
  std::stringstream items(ASourceText);
  std::string item;
  // The first item is skipped so that a cookie named HttpOnly is not taken for the attribute.
  std::getline(items, item, ';');  // the name=value pair
  while (std::getline(items, item, ';')) {
    const size_t first = item.find_first_not_of(" \t");
    const size_t last = item.find_last_not_of(" \t");
    if (first != std::string::npos && SameText(item.substr(first, last - first + 1), "HttpOnly")) {
      return true;
    }
  }
  return false;
}

// One cookie line into ACookies; false when it is not one.
bool ReadCookieLine(std::string ALine, TIdCookieManager& ACookies) {
  bool httpOnly = false;
  if (ALine.starts_with(HttpOnlyPrefix)) {
    httpOnly = true;
    ALine.erase(0, HttpOnlyPrefix.size());
  }
  std::vector<std::string> fields = SplitTabs(ALine);
  // A cookie with an empty value may be written without its last tab.
  if (fields.size() == 6) fields.emplace_back();
  bool subdomains = false;
  bool secure = false;
  int64_t expiry = 0;
  // Domain, path and name must not be empty, while the value may be.
  if (fields.size() != 7 || fields[0].empty() || !ParseFlag(fields[1], subdomains) ||
      fields[2].empty() || !ParseFlag(fields[3], secure) || !ParseUnixTime(fields[4], expiry) ||
      fields[5].empty()) {
    return false;
  }
  TIdCookies& collection = ACookies.CookieCollection();
  // The cookie is added before it is filled, and any throw destroys it, so no half-filled cookie
  // remains; it is indexed only once it is complete.
  TIdCookieRFC2109* cookie = collection.AddRfc2109Cookie();
  try {
    // The server text keeps the HttpOnly mark for the file written later.
    cookie->ParseServerText(fields[5] + "=" + fields[6] + (httpOnly ? "; HttpOnly" : ""));
    cookie->Name = fields[5];
    cookie->Value = fields[6];
    // A domain key that starts with a dot also stands for the hosts under it.
    cookie->Domain = subdomains && !fields[0].starts_with('.') ? "." + fields[0] : fields[0];
    cookie->Path = fields[2];
    cookie->Secure = secure;
    if (expiry > 0) {
      // An expiry of 0 leaves a session cookie; otherwise the Unix seconds become a GMT date text.
      cookie->AssignExpiry(FormatInternetDateGmt(UnixEpochDay + double(expiry) / SecondsPerDay));
    }
    cookie->Dialect = 0;
  } catch (...) {
    collection.DestroyCookie(cookie);
    throw;
  }
  collection.IndexCookie(cookie);
  return true;
}

std::string CookieLine(const TIdNetscapeCookie& ACookie) {
  // The HttpOnly mark comes from the source text, which ReadCookieLine builds with "; HttpOnly"
  // for marked lines.
  std::string line = HasHttpOnly(ACookie.SourceText) ? std::string(HttpOnlyPrefix) : "";
  line += ACookie.Domain + "\t";
  // The subdomain flag follows the leading dot, matching ReadCookieLine, which adds the dot for
  // TRUE.
  line += ACookie.Domain.starts_with('.') ? "TRUE\t" : "FALSE\t";
  // An empty path is written as "/" so that the line reads back, since ReadCookieLine rejects an
  // empty path.
  line += (ACookie.Path.empty() ? "/" : ACookie.Path) + "\t";
  line += ACookie.Secure ? "TRUE\t" : "FALSE\t";
  // A missing or unparsable expiry is written as 0, a session cookie.
  line += std::to_string(UnixTimeOf(ACookie.Expires)) + "\t";
  return line + ACookie.Name + "\t" + ACookie.Value + "\n";
}

}  // namespace

void ReadCookieText(const std::string& AText, const std::string& AFileName,
                    TIdCookieManager& ACookies, const TCookieWarning& AWarn) {
  std::stringstream lines(AText);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // Drops the CR of a CRLF line end so that it does not end up in the value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "#HttpOnly_" lines start with '#' but are cookies.
    const bool comment = line.starts_with('#') && !line.starts_with(HttpOnlyPrefix);
    if (line.empty() || comment) continue;
    // number counts every line, comments and blanks included, so the warning points at the real
    // line of the file.
    if (!ReadCookieLine(line, ACookies)) {
      AWarn(AFileName + ":" + std::to_string(number) +
            ": not a cookie line (seven fields separated by tabs), skipped");
    }
  }
}

void ReadCookieFile(const std::string& AFile, TIdCookieManager& ACookies,
                    const TCookieWarning& AWarn) {
  std::ifstream in(AFile, std::ios::binary);
  if (!in) {
    // A missing file is an empty jar, not an error.
    if (errno == ENOENT) return;
    throw ECliError("Cannot read the cookie file \"" + AFile + "\". " + std::strerror(errno));
  }
  std::stringstream text;
  text << in.rdbuf();
  // bad() after the copy catches a read that failed partway through the file.
  if (in.bad()) throw ECliError("Cannot read the cookie file \"" + AFile + "\".");
  ReadCookieText(text.str(), AFile, ACookies, AWarn);
}

std::string CookieFileText(TIdCookieManager& ACookies) {
  // Expired cookies are removed first so that they are never written.
  ACookies.RemoveExpiredCookies();
  std::string text(FileHeader);
  TIdCookies& collection = ACookies.CookieCollection();
  // The read lock is held through the loop and released on both the normal and the throwing path.
  TIdCookieList* index = collection.LockIndex(caRead);
  try {
    for (int d = 0; d < index->Count(); ++d) {
      TIdCookieList* names = index->DomainList(d);
      for (int n = 0; n < names->Count(); ++n)
        text += CookieLine(*names->Cookie(n));
    }
  } catch (...) {
    collection.UnlockIndex(caRead);
    throw;
  }
  collection.UnlockIndex(caRead);
  return text;
}
