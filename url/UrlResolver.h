// TUrlResolver: the links of one page resolved against its base URL, fast.
//
// Every result is exactly the href of ParseUrl(link, &base). Links of the
// shapes that fill real pages (a relative path, "/path", "?query",
// "#fragment", in plain printable ASCII, against an http-like base) are
// written straight into the href from pieces of the base prepared once;
// anything else goes through the parser. The href always starts with the
// scheme and ":", so a caller that keeps only some schemes reads it there.
#pragma once

#include <string>
#include <string_view>

#include "url/Url.h"

class TUrlResolver {
 public:
  explicit TUrlResolver(TUrl ABase);

  const TUrl& Base() const { return FBase; }

  // Sets AHref (keeping its capacity) to the href of AInput resolved
  // against the base; false, with AHref undefined, when it does not parse.
  bool Resolve(std::string_view AInput, std::string& AHref);

 private:
  bool ResolveDirectly(std::string_view AInput, std::string& AHref) const;

  TUrl FBase;
  TUrl FScratch;  // the parser's result for links that take the slow way
  // The links that can be written directly need a special base other than
  // file: its path is a list of segments and its host is not null.
  bool FDirect = false;
  std::string FOrigin;           // "scheme://userinfo@host:port"
  std::string FDirectory;        // the base's path without its last segment
  std::string FWithoutFragment;  // the base's href without its fragment
};
