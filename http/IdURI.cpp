/*
 * Splits a URL text into its parts by plain scanning and builds it again from them. LoadText
 * normalizes backslashes and clears every part. It then peels the scheme, the user info, the
 * authority (SplitHostPort), the path with resource and query (SplitPath), and last the fragment
 * off one working copy. ComposeText does the reverse, bracketing an IPv6 host through
 * BracketedHost.
 */
#include "http/IdURI.h"

#include "util/IdGlobal.h"

TIdURI::TIdURI(std::string_view AURI) {
  if (!AURI.empty()) LoadText(AURI);
}

void TIdURI::NormalizeSlashes(std::string& AText) {
  // The code page has no lead bytes, so every backslash byte is a backslash.
  for (char& c : AText) {
    if (c == '\\') c = '/';
  }
}

void TIdURI::LoadText(std::string_view AURI) {
  FullText = AURI;
  NormalizeSlashes(FullText);
  std::string s = FullText;
  Host.clear();
  Scheme.clear();
  Path.clear();
  Resource.clear();
  Port.clear();
  Fragment.clear();
  Username.clear();
  Password.clear();
  Query.clear();

  int p = TextPos("://", s);
  if (p > 0) {
    Scheme = s.substr(0, size_t(p - 1));
    s.erase(0, size_t(p - 1) + 3);
    std::string authority = TakeToken(s, "/");
    std::string userInfo;
    int at = TextPos("@", authority);
    if (at > 0) {
      userInfo = authority.substr(0, size_t(at - 1));
      authority.erase(0, size_t(at));
    }
    Username = TakeToken(userInfo, ":");
    // A password is kept only beside a non-empty user name.
    Password = Username.empty() ? std::string() : userInfo;
    SplitHostPort(authority);
    SplitPath(s, "/");
    Fragment = Resource;
    Resource = TakeToken(Fragment, "#");
  } else {
    // Without "://" the whole text is path, resource and query, and Scheme, Host and Port stay
    // empty.
    SplitPath(s, "");
  }
  if (Fragment.empty()) {
    Fragment = Query;
    Query = TakeToken(Fragment, "#");
  }
}

// An IPv6 address stands in brackets (RFC 3986 3.2.2), whose colons are not
// the port's; Host holds it without them.
void TIdURI::SplitHostPort(std::string AAuthority) {
  const size_t close = AAuthority.find(']');
  // Example: "[::1]:8080" has close at 4, so Host is "::1" and Port is "8080"; "[::1]" alone
  // leaves Port empty.
  if (!AAuthority.empty() && AAuthority[0] == '[' && close != std::string::npos) {
    Host = AAuthority.substr(1, close - 1);
    AAuthority.erase(0, close + 1);
    Port = AAuthority.empty() || AAuthority[0] != ':' ? std::string() : AAuthority.substr(1);
    return;
  }
  Host = TakeToken(AAuthority, ":");
  Port = AAuthority;
}

std::string TIdURI::BracketedHost(const std::string& AHost) {
  // Any colon marks an IPv6 address, because a name's port has already been split off into Port.
  return AHost.find(':') == std::string::npos ? AHost : "[" + AHost + "]";
}

// Path is APrefix and AText through the last slash before the query; the
// query starts at the first "?", or at the first "=" when there is no "?".
void TIdURI::SplitPath(std::string_view AText, std::string_view APrefix) {
  // With prefix "/", "a/b.html?x=1" gives Path "/a/", Resource "b.html" and Query "?x=1"; "a/b=c"
  // gives Path "/a/", Resource "b" and Query "=c".
  size_t q = AText.find('?');
  if (q == std::string_view::npos) q = AText.find('=');
  std::string_view beforeQuery = AText.substr(0, q);
  size_t slash = beforeQuery.rfind('/');
  size_t d = slash == std::string_view::npos ? 0 : slash + 1;
  Path = std::string(APrefix) + std::string(AText.substr(0, d));
  if (q != std::string_view::npos) {
    Query = AText.substr(q);
  }
  Resource = beforeQuery.substr(d);
}

std::string TIdURI::ComposeText(TIdURIExtras AExtras) const {
  if (Scheme.empty()) throw EIdURIException("Protocol field is empty");
  std::string text = Scheme + "://";
  if (AExtras.Contains(ueCredentials) && !Username.empty()) {
    text += Username;
    if (!Password.empty()) text += ":" + Password;
    text += "@";
  }
  if (Host.empty()) throw EIdURIException("Host field is empty");
  text += BracketedHost(Host);
  if (!Port.empty()) text += ":" + Port;
  text += Path + Resource + Query;
  if (AExtras.Contains(ueFragment) && !Fragment.empty()) text += "#" + Fragment;
  return text;
}

std::string TIdURI::AbsoluteText() {
  FullText = ComposeText({ueCredentials, ueFragment});
  // FullText gets the form with credentials and fragment, while the caller gets the form without
  // them.
  return ComposeText({});
}
