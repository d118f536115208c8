// The direct way is the parser's own path, query and fragment rules for
// input that needs none of its other work: no scheme, no authority, no
// byte to trim, drop or percent-encode, so each byte is copied and only
// the dot segments act. UrlResolverTest checks it against the parser.
#include "url/UrlResolver.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "url/PercentEncode.h"

namespace {

enum TDirectClass : uint8_t {
  PathByte = 1,      // copied as it is into a path segment
  QueryByte = 2,     // into the query of a special URL
  FragmentByte = 4,  // into the fragment
  HostByte = 8,      // of a domain the host parser would only lower-case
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
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      classes[c] |= HostByte;
    }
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
    const bool mayBeDots = !segment.empty() && (segment[0] == '.' || segment[0] == '%');
    if (mayBeDots && IsDoubleDot(segment)) {
      const size_t cut = AOut.rfind('/');
      if (cut != std::string::npos && cut >= APathStart) AOut.resize(cut);
      if (last) AOut.push_back('/');
    } else if (mayBeDots && IsSingleDot(segment)) {
      if (last) AOut.push_back('/');
    } else {
      AOut.push_back('/');
      AOut.append(segment);
    }
    if (last) return;
    start = slash + 1;
  }
}

// Splits AText (a path, then "?query", then "#fragment") and checks that
// every byte is one the parser copies unchanged; AColonEndsFirstSegment
// refuses a ":" before the first "/" (it may end a scheme). false: the
// text is for the parser.
bool SplitPlainTail(std::string_view AText, bool AColonEndsFirstSegment, size_t& APathEnd,
                    size_t& AFragmentStart) {
  const size_t size = AText.size();
  bool firstSegment = AColonEndsFirstSegment;
  size_t pathEnd = 0;
  for (; pathEnd < size; ++pathEnd) {
    const char c = AText[pathEnd];
    if (c == '?' || c == '#') break;
    if (c == '/') {
      firstSegment = false;
    } else if ((DirectClasses[static_cast<uint8_t>(c)] & PathByte) == 0 ||
               (c == ':' && firstSegment)) {
      return false;
    }
  }
  size_t fragmentStart = pathEnd;
  if (pathEnd < size && AText[pathEnd] == '?') {
    for (++fragmentStart; fragmentStart < size && AText[fragmentStart] != '#'; ++fragmentStart) {
      if ((DirectClasses[static_cast<uint8_t>(AText[fragmentStart])] & QueryByte) == 0) {
        return false;
      }
    }
  }
  if (fragmentStart < size && !AllOfClass(AText.substr(fragmentStart + 1), FragmentByte)) {
    return false;
  }
  APathEnd = pathEnd;
  AFragmentStart = fragmentStart;
  return true;
}

bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

// The last label of a domain (one trailing dot ignored) starts with a
// digit, as every label does that could make the host parser read the
// domain as an IPv4 address; such hosts are left to it.
bool LastLabelMayBeNumeric(std::string_view AHost) {
  if (AHost.back() == '.') AHost.remove_suffix(1);
  const size_t dot = AHost.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? AHost : AHost.substr(dot + 1);
  return !last.empty() && IsAsciiDigit(last[0]);
}

bool IsLowerCase(std::string_view AText) {
  return std::none_of(AText.begin(), AText.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The length of "http:" or "https:" (any case) at the start of AInput, or 0.
size_t HttpSchemeLength(std::string_view AInput) {
  const auto lowered = [AInput](size_t i) { return static_cast<char>(AInput[i] | 0x20); };
  if (AInput.size() < 5 || lowered(0) != 'h' || lowered(1) != 't' || lowered(2) != 't' ||
      lowered(3) != 'p') {
    return 0;
  }
  if (AInput[4] == ':') return 5;
  return AInput.size() > 5 && lowered(4) == 's' && AInput[5] == ':' ? 6 : 0;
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
  const size_t schemeLength = HttpSchemeLength(AInput);
  const std::string_view afterScheme = AInput.substr(schemeLength);
  if (afterScheme.starts_with("//")) {
    const std::string_view scheme =
        schemeLength == 0 ? std::string_view(FBase.Scheme) : AInput.substr(0, schemeLength - 1);
    return ResolveAuthority(scheme, afterScheme.substr(2), AHref);
  }
  if (schemeLength != 0) return false;
  size_t pathEnd = 0;
  size_t fragmentStart = 0;
  const bool rooted = AInput[0] == '/';
  if (!SplitPlainTail(AInput, !rooted, pathEnd, fragmentStart)) return false;
  const std::string_view path = AInput.substr(0, pathEnd);
  if (path.empty() && fragmentStart == pathEnd) {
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

// "scheme://host[:port]" then the tail, for a host of plain ASCII letters,
// digits and "-._~" that cannot be an IPv4 address: the host parser would
// only lower-case it. Userinfo, IP literals and all else go to the parser.
bool TUrlResolver::ResolveAuthority(std::string_view AScheme, std::string_view ARest,
                                    std::string& AHref) const {
  size_t hostEnd = 0;
  while (hostEnd < ARest.size() &&
         (DirectClasses[static_cast<uint8_t>(ARest[hostEnd])] & HostByte) != 0) {
    ++hostEnd;
  }
  if (hostEnd == 0) return false;
  const std::string_view host = ARest.substr(0, hostEnd);
  if (LastLabelMayBeNumeric(host)) return false;
  size_t tailStart = hostEnd;
  uint32_t port = 0;
  bool hasPort = false;
  if (tailStart < ARest.size() && ARest[tailStart] == ':') {
    ++tailStart;
    for (; tailStart < ARest.size() && IsAsciiDigit(ARest[tailStart]); ++tailStart) {
      port = port * 10 + static_cast<uint32_t>(ARest[tailStart] - '0');
      if (port > 65535) return false;
      hasPort = true;
    }
  }
  const std::string_view tail = ARest.substr(tailStart);
  if (!tail.empty() && tail[0] != '/' && tail[0] != '?' && tail[0] != '#') return false;
  size_t pathEnd = 0;
  size_t fragmentStart = 0;
  if (!SplitPlainTail(tail, false, pathEnd, fragmentStart)) return false;
  AHref.assign(AScheme);
  AHref += "://";
  AHref += host;
  if (!IsLowerCase(AScheme) || !IsLowerCase(host)) {
    for (char& c : AHref)
      c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
  }
  if (hasPort && DefaultPort(std::string_view(AHref).substr(0, AScheme.size())) != port) {
    AHref += ':';
    AHref += std::to_string(port);
  }
  const size_t pathStart = AHref.size();
  const std::string_view path = tail.substr(0, pathEnd);
  if (path.empty()) {
    AHref.push_back('/');
  } else {
    AppendSegments(AHref, pathStart, path.substr(1));
  }
  AHref.append(tail.substr(pathEnd));
  return true;
}
