// Reference resolution for redirect targets. Servers send relative
// Locations ("/login", "../new/", "?page=2") as RFC 9110 allows; the
// checker follows redirects hop by hop itself, so it resolves them itself.

#include "check/RedirectTarget.h"

#include <algorithm>
#include <vector>

namespace {

// Views into the text given to Split, valid only while that text lives. Query and Fragment keep
// their leading '?' or '#' so that Compose can append them unchanged.
struct TParts {
  std::string_view Scheme;     // without ':'
  std::string_view Authority;  // without "//"
  bool HasAuthority = false;
  std::string_view Path;
  std::string_view Query;     // with '?'
  std::string_view Fragment;  // with '#'
};

TParts Split(std::string_view AText) {
  TParts parts;
  const size_t hash = AText.find('#');
  if (hash != std::string_view::npos) {
    parts.Fragment = AText.substr(hash);
    AText = AText.substr(0, hash);
  }
  const size_t question = AText.find('?');
  if (question != std::string_view::npos) {
    parts.Query = AText.substr(question);
    AText = AText.substr(0, question);
  }
  const size_t colon = AText.find(':');
  const size_t slash = AText.find('/');
  // A scheme needs a colon before any slash and not at the start, so "a/b:c" and ":x" have none.
  // With no slash at all, npos is larger than any colon, so "mailto:x" gets the scheme "mailto".
  if (colon != std::string_view::npos && colon > 0 && colon < slash) {
    parts.Scheme = AText.substr(0, colon);
    AText.remove_prefix(colon + 1);
  }
  if (AText.starts_with("//")) {
    parts.HasAuthority = true;
    const size_t end = AText.find('/', 2);
    // With "//h/p", end is 3, and the count end - 2 = 1 gives "h". With no further slash, the rest
    // is all authority and the path is empty.
    parts.Authority = AText.substr(2, end == std::string_view::npos ? end : end - 2);
    AText = end == std::string_view::npos ? std::string_view() : AText.substr(end);
  }
  parts.Path = AText;
  return parts;
}

// RFC 3986 5.2.4: "." and ".." segments taken out of a path.
std::string RemoveDotSegments(std::string_view APath) {
  std::vector<std::string_view> segments;
  const bool absolute = APath.starts_with('/');
  if (absolute) APath.remove_prefix(1);
  bool endsAsDirectory = false;
  while (true) {
    const size_t slash = APath.find('/');
    const std::string_view segment = APath.substr(0, slash);
    const bool last = slash == std::string_view::npos;
    if (segment == "..") {
      // A ".." at the root is dropped, so "/../x" becomes "/x".
      if (!segments.empty()) segments.pop_back();
      // For example, "/a/b/../c/." keeps a and c, and the final "." makes it "/a/c/".
      endsAsDirectory = last;
    } else if (segment == ".") {
      endsAsDirectory = last;
    } else {
      segments.push_back(segment);
      endsAsDirectory = false;
    }
    if (last) break;
    APath.remove_prefix(slash + 1);
  }
  std::string result = absolute ? "/" : "";
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) result += '/';
    result += segments[i];
  }
  if (endsAsDirectory && !segments.empty()) result += '/';
  return result;
}

// RFC 3986 5.2.3: the base's directory and the reference's path.
std::string Merge(const TParts& ABase, std::string_view APath) {
  if (ABase.HasAuthority && ABase.Path.empty()) return "/" + std::string(APath);
  const size_t slash = ABase.Path.rfind('/');
  if (slash == std::string_view::npos) return std::string(APath);
  return std::string(ABase.Path.substr(0, slash + 1)) + std::string(APath);
}

std::string Compose(std::string_view AScheme, std::string_view AAuthority, std::string_view APath,
                    std::string_view AQuery, std::string_view AFragment) {
  std::string result = std::string(AScheme) + "://" + std::string(AAuthority);
  result += APath.empty() ? "/" : APath;
  result += AQuery;
  result += AFragment;
  return result;
}

}  // namespace

std::string ResolveRedirect(std::string_view ABase, std::string_view ALocation) {
  std::string location(ALocation);
  // Only the Location is rewritten; backslashes in the base stay as they are.
  std::replace(location.begin(), location.end(), '\\', '/');
  const TParts base = Split(ABase);
  const TParts ref = Split(location);
  if (!ref.Scheme.empty()) {
    return std::string(ref.Scheme) + ":" +
           (ref.HasAuthority ? "//" + std::string(ref.Authority) : "") +
           RemoveDotSegments(ref.Path) + std::string(ref.Query) + std::string(ref.Fragment);
  }
  if (ref.HasAuthority) {
    return Compose(base.Scheme, ref.Authority, RemoveDotSegments(ref.Path), ref.Query,
                   ref.Fragment);
  }
  // For "#x" or "?p=2" the base path stays, and the base query stays unless the reference brings
  // its own.
  if (ref.Path.empty()) {
    return Compose(base.Scheme, base.Authority, base.Path,
                   ref.Query.empty() ? base.Query : ref.Query, ref.Fragment);
  }
  const std::string path = ref.Path.starts_with('/') ? RemoveDotSegments(ref.Path)
                                                     : RemoveDotSegments(Merge(base, ref.Path));
  return Compose(base.Scheme, base.Authority, path, ref.Query, ref.Fragment);
}
