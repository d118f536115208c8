// The direct way is the parser's own path, query and fragment rules for
// input that needs none of its other work: no scheme, no authority, no
// byte to trim, drop or percent-encode, so each byte is copied and only
// the dot segments act. UrlResolverTest checks it against the parser.
#include "url/UrlResolver.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "url/PercentEncode.h"

namespace {

enum TDirectClass : uint8_t {
  PathByte = 1,      // copied as it is into a path segment
  QueryByte = 2,     // into the query of a special URL
  FragmentByte = 4,  // into the fragment
};

constexpr std::array<uint8_t, 256> MakeDirectClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c = 0x21; c < 0x7F; ++c) {
    const auto byte = static_cast<uint8_t>(c);
    if (!EncodeSetHolds(TEncodeSet::Path, byte) && c != '/' && c != '\\') {
      classes[c] |= PathByte;
    }
    if (!EncodeSetHolds(TEncodeSet::SpecialQuery, byte)) classes[c] |= QueryByte;
    if (!EncodeSetHolds(TEncodeSet::Fragment, byte)) classes[c] |= FragmentByte;
  }
  return classes;
}

constexpr std::array<uint8_t, 256> DirectClasses = MakeDirectClasses();

bool AllOfClass(std::string_view AText, uint8_t AClass) {
  for (const char c : AText) {
    if ((DirectClasses[static_cast<uint8_t>(c)] & AClass) == 0) return false;
  }
  return true;
}

bool IsDotEncoded(std::string_view AText) {
  return AText.size() == 3 && AText[0] == '%' && AText[1] == '2' && (AText[2] | 0x20) == 'e';
}

bool IsSingleDot(std::string_view ASegment) {
  return ASegment == "." || IsDotEncoded(ASegment);
}

bool IsDoubleDot(std::string_view ASegment) {
  if (ASegment == "..") return true;
  if (ASegment.size() == 4) {
    return (ASegment[0] == '.' && IsDotEncoded(ASegment.substr(1))) ||
           (ASegment[3] == '.' && IsDotEncoded(ASegment.substr(0, 3)));
  }
  return ASegment.size() == 6 && IsDotEncoded(ASegment.substr(0, 3)) &&
         IsDotEncoded(ASegment.substr(3));
}

// Appends the segments of APath (split on "/") to the path that starts at
// APathStart of AOut, as the path state does: "." and ".." segments act,
// and one that ends the path leaves a trailing "/".
void AppendSegments(std::string& AOut, size_t APathStart, std::string_view APath) {
  size_t start = 0;
  while (true) {
    const size_t slash = APath.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view segment =
        APath.substr(start, last ? std::string_view::npos : slash - start);
    if (IsDoubleDot(segment)) {
      const size_t cut = AOut.rfind('/');
      if (cut != std::string::npos && cut >= APathStart) AOut.resize(cut);
      if (last) AOut.push_back('/');
    } else if (IsSingleDot(segment)) {
      if (last) AOut.push_back('/');
    } else {
      AOut.push_back('/');
      AOut.append(segment);
    }
    if (last) return;
    start = slash + 1;
  }
}

}  // namespace

TUrlResolver::TUrlResolver(TUrl ABase) : FBase(std::move(ABase)) {
  FDirect = FBase.IsSpecial() && FBase.Scheme != "file" && FBase.Host && !FBase.HasOpaquePath;
  FWithoutFragment = FBase.Href(true);
  if (!FDirect) return;
  TUrl origin = FBase;
  origin.Path.clear();
  origin.Query.reset();
  origin.Fragment.reset();
  FOrigin = origin.Href();
  const size_t slash = FBase.Path.rfind('/');
  FDirectory = FBase.Path.substr(0, slash == std::string::npos ? 0 : slash);
}

bool TUrlResolver::Resolve(std::string_view AInput, std::string& AHref) {
  if (ResolveDirectly(AInput, AHref)) return true;
  if (!ParseUrlInto(AInput, &FBase, FScratch)) return false;
  AHref.clear();
  FScratch.AppendHref(AHref);
  return true;
}

bool TUrlResolver::ResolveDirectly(std::string_view AInput, std::string& AHref) const {
  if (!FDirect || AInput.empty()) return false;
  // One pass finds where the path ends and checks every byte: a ":" in the
  // first segment may start a scheme, "//" an authority; both are for the
  // parser, as is any byte the parser would change.
  const size_t size = AInput.size();
  const bool rooted = AInput[0] == '/';
  if (rooted && size > 1 && AInput[1] == '/') return false;
  bool firstSegment = !rooted;
  size_t pathEnd = 0;
  for (; pathEnd < size; ++pathEnd) {
    const char c = AInput[pathEnd];
    if (c == '?' || c == '#') break;
    if (c == '/') {
      firstSegment = false;
    } else if ((DirectClasses[static_cast<uint8_t>(c)] & PathByte) == 0 ||
               (c == ':' && firstSegment)) {
      return false;
    }
  }
  size_t fragmentStart = pathEnd;
  if (pathEnd < size && AInput[pathEnd] == '?') {
    for (++fragmentStart; fragmentStart < size && AInput[fragmentStart] != '#'; ++fragmentStart) {
      if ((DirectClasses[static_cast<uint8_t>(AInput[fragmentStart])] & QueryByte) == 0) {
        return false;
      }
    }
  }
  if (fragmentStart < size && !AllOfClass(AInput.substr(fragmentStart + 1), FragmentByte)) {
    return false;
  }
  const std::string_view path = AInput.substr(0, pathEnd);
  const std::string_view query = AInput.substr(pathEnd, fragmentStart - pathEnd);
  if (path.empty() && query.empty()) {
    AHref.assign(FWithoutFragment);
  } else if (path.empty()) {
    AHref.assign(FOrigin);
    AHref.append(FBase.Path);
  } else if (rooted) {
    AHref.assign(FOrigin);
    AppendSegments(AHref, FOrigin.size(), path.substr(1));
  } else {
    AHref.assign(FOrigin);
    AHref.append(FDirectory);
    AppendSegments(AHref, FOrigin.size(), path);
  }
  AHref.append(AInput.substr(pathEnd));
  return true;
}
