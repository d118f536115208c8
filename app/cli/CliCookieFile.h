// Cookies across runs: the Netscape cookie file that curl and wget read
// and write, one cookie a line of seven fields separated by tabs:
//
//   domain  include-subdomains  path  secure  expiry  name  value
//
// The flags are TRUE or FALSE, the expiry is seconds since 1970 (0: a
// session cookie), and a domain written "#HttpOnly_example.org" marks a
// cookie that scripts of a page may not read. Other lines starting with
// '#' and empty lines are comments.
#pragma once

#include <functional>
#include <string>

class TIdCookieManager;

using TCookieWarning = std::function<void(const std::string&)>;

// Adds the cookies of AText to ACookies. A line that is not a cookie line
// is skipped, and AWarn hears of it ("FILE:LINE: ..." with AFileName).
void ReadCookieText(const std::string& AText, const std::string& AFileName,
                    TIdCookieManager& ACookies, const TCookieWarning& AWarn);

// Reads AFile into ACookies; a file that does not exist holds no cookies
// (a jar before its first run). Raises ECliError when it cannot be read.
void ReadCookieFile(const std::string& AFile, TIdCookieManager& ACookies,
                    const TCookieWarning& AWarn);

// Every cookie of ACookies that has not expired, as a cookie file.
std::string CookieFileText(TIdCookieManager& ACookies);
