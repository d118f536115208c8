// The basic URL parser: the URL Standard's state machine, run over bytes.
//
// Every character the states look at is ASCII, and every set a state
// percent-encodes with holds all non-ASCII code points, so walking UTF-8
// bytes gives the same URL as walking code points, provided malformed
// sequences are encoded as U+FFFD (PercentEncode does that).
//
// The states keep the standard's pointer: a state runs for the byte under
// the pointer, may move it back ("decrease pointer by 1") or forward, and
// the loop then steps on. Where the standard appends byte after byte to one
// component (a path segment, the query, the fragment, an opaque path) the
// state takes the whole run up to the next delimiter at once. Authority
// and host are found by scanning ahead to their end instead of buffering.
//
// The path is kept serialised ("/a/b"): segments never hold a "/", so
// removing the last segment is cutting at the last "/".
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "url/PercentEncode.h"
#include "url/Url.h"
#include "url/UrlHost.h"

namespace {

enum class TState {
  SchemeStart,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

constexpr int Eof = -1;

constexpr bool IsAsciiAlpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool IsAsciiDigit(int c) {
  return c >= '0' && c <= '9';
}

char AsciiLower(int c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
}

constexpr std::array<bool, 256> MakeSchemeChars() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = IsAsciiAlpha(c) || IsAsciiDigit(c) || c == '+' || c == '-' || c == '.';
  }
  return table;
}

constexpr std::array<bool, 256> SchemeChars = MakeSchemeChars();

bool IsSchemeChar(int c) {
  return SchemeChars[static_cast<uint8_t>(c)];
}

bool IsWindowsDriveLetter(std::string_view AText) {
  return AText.size() == 2 && IsAsciiAlpha(AText[0]) && (AText[1] == ':' || AText[1] == '|');
}

bool StartsWithWindowsDriveLetter(std::string_view AText) {
  if (AText.size() < 2 || !IsWindowsDriveLetter(AText.substr(0, 2))) return false;
  if (AText.size() == 2) return true;
  const char third = AText[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// The first segment of a serialised path is a drive letter such as "C:".
bool StartsWithNormalizedDriveLetterSegment(std::string_view APath) {
  return APath.size() >= 3 && APath[0] == '/' && IsAsciiAlpha(APath[1]) && APath[2] == ':' &&
         (APath.size() == 3 || APath[3] == '/');
}

bool IsDotEncoded(std::string_view AText) {
  return AText.size() == 3 && AText[0] == '%' && AText[1] == '2' && (AText[2] | 0x20) == 'e';
}

bool IsSingleDotSegment(std::string_view ASegment) {
  return ASegment == "." || IsDotEncoded(ASegment);
}

bool IsDoubleDotSegment(std::string_view ASegment) {
  switch (ASegment.size()) {
    case 2:
      return ASegment == "..";
    case 4:
      return (ASegment[0] == '.' && IsDotEncoded(ASegment.substr(1))) ||
             (ASegment[3] == '.' && IsDotEncoded(ASegment.substr(0, 3)));
    case 6:
      return IsDotEncoded(ASegment.substr(0, 3)) && IsDotEncoded(ASegment.substr(3));
    default:
      return false;
  }
}

using TByteSet = std::array<bool, 256>;

constexpr TByteSet MakeByteSet(std::string_view ABytes) {
  TByteSet set{};
  for (const char c : ABytes)
    set[static_cast<unsigned char>(c)] = true;
  return set;
}

// The scans of the components a state reads in one go: each stops where
// its component ends.
constexpr TComponentScan SpecialPathScan = MakeComponentScan(TEncodeSet::Path, "/\\?#");
constexpr TComponentScan PathScan = MakeComponentScan(TEncodeSet::Path, "/?#");
constexpr TComponentScan SpecialQueryScan = MakeComponentScan(TEncodeSet::SpecialQuery, "#");
constexpr TComponentScan QueryScan = MakeComponentScan(TEncodeSet::Query, "#");
constexpr TComponentScan OpaquePathScan = MakeComponentScan(TEncodeSet::C0Control, "?# ");
constexpr TComponentScan FragmentScan = MakeComponentScan(TEncodeSet::Fragment);

// The bytes that end an authority (besides the end of the input).
constexpr TByteSet SpecialAuthorityEnds = MakeByteSet("/\\?#");
constexpr TByteSet AuthorityEnds = MakeByteSet("/?#");

// C0 controls and space: trimmed from both ends of the input.
bool IsC0ControlOrSpace(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

bool IsTabOrNewline(char c) {
  return static_cast<unsigned char>(c) <= '\r' && (c == '\t' || c == '\n' || c == '\r');
}

// A nullable component of the URL being built. The string stays engaged
// while parsing, so a TUrl parsed into again keeps its capacity; Finish
// turns it into nullopt when the component ended up null.
class TNullableSlot {
 public:
  explicit TNullableSlot(std::optional<std::string>& ATarget) : Target(ATarget) {
    if (Target) Target->clear();
  }
  // Makes the component the empty string and returns it for appending.
  std::string& SetEmpty() {
    Null = false;
    if (!Target) Target.emplace();
    Target->clear();
    return *Target;
  }
  std::string& Value() { return *Target; }
  void SetNull() { Null = true; }
  void Assign(const std::optional<std::string>& ASource) {
    if (ASource) {
      SetEmpty() = *ASource;
    } else {
      SetNull();
    }
  }
  void Finish() {
    if (Null) Target.reset();
  }

 private:
  std::optional<std::string>& Target;
  bool Null = true;
};

class TUrlParser {
 public:
  TUrlParser(std::string_view AInput, const TUrl* ABase, TUrl& AUrl)
      : Base(ABase), Url(AUrl), Host(AUrl.Host), Query(AUrl.Query), Fragment(AUrl.Fragment) {
    Input = Clean(AInput);
  }

  bool Run() {
    Url.Scheme.clear();
    Url.Username.clear();
    Url.Password.clear();
    Url.Port.reset();
    Url.Path.clear();
    Url.HasOpaquePath = false;
    const ptrdiff_t size = static_cast<ptrdiff_t>(Input.size());
    while (true) {
      if (!Step()) return false;
      if (Pointer >= size) break;
      ++Pointer;
    }
    Host.Finish();
    Query.Finish();
    Fragment.Finish();
    return true;
  }

 private:
  // Trims C0 controls and spaces from both ends and drops every tab and
  // newline. Only input that has any of those is copied.
  std::string_view Clean(std::string_view AInput) {
    while (!AInput.empty() && IsC0ControlOrSpace(AInput.front()))
      AInput.remove_prefix(1);
    while (!AInput.empty() && IsC0ControlOrSpace(AInput.back()))
      AInput.remove_suffix(1);
    if (std::none_of(AInput.begin(), AInput.end(), [](char c) { return IsTabOrNewline(c); })) {
      return AInput;
    }
    Cleaned.reserve(AInput.size());
    for (const char c : AInput) {
      if (!IsTabOrNewline(c)) Cleaned.push_back(c);
    }
    return Cleaned;
  }

  int At(ptrdiff_t AIndex) const {
    if (AIndex < 0 || AIndex >= static_cast<ptrdiff_t>(Input.size())) return Eof;
    return static_cast<unsigned char>(Input[static_cast<size_t>(AIndex)]);
  }
  int C() const { return At(Pointer); }
  // What follows the byte under the pointer.
  std::string_view Remaining() const { return Input.substr(static_cast<size_t>(Pointer) + 1); }
  std::string_view FromPointer() const { return Input.substr(static_cast<size_t>(Pointer)); }

  // "/" always ends a segment or an authority; "\" does so in special URLs.
  bool IsSlash(int c) const { return c == '/' || (Special && c == '\\'); }
  bool EndsAuthority(int c) const { return c == Eof || IsSlash(c) || c == '?' || c == '#'; }

  // The index of the first byte at or after the pointer that AStop accepts
  // (the input's size when none does).
  template <typename TStop>
  ptrdiff_t Find(TStop AStop) const {
    const char* const begin = Input.data();
    const char* const end = begin + Input.size();
    const char* p = begin + Pointer;
    while (p != end && !AStop(static_cast<unsigned char>(*p)))
      ++p;
    return p - begin;
  }
  // Appends the run from the pointer up to the first byte of AStop, encoded
  // with ASet, and leaves the pointer on the run's last byte.
  void TakeEncodedRun(std::string& AOut, const TComponentScan& AScan) {
    const size_t end = AppendPercentEncodedUntil(AOut, Input, static_cast<size_t>(Pointer), AScan);
    Pointer = static_cast<ptrdiff_t>(end) - 1;
  }
  std::string_view Slice(ptrdiff_t AFrom, ptrdiff_t ATo) const {
    return Input.substr(static_cast<size_t>(AFrom), static_cast<size_t>(ATo - AFrom));
  }

  void SetScheme(std::string_view AScheme) {
    if (Url.Scheme != AScheme) Url.Scheme.assign(AScheme);
    Special = IsSpecialScheme(AScheme);
    IsFile = AScheme == "file";
  }
  void SetSchemeLowered(std::string_view AScheme) {
    Url.Scheme.resize(AScheme.size());
    for (size_t i = 0; i < AScheme.size(); ++i)
      Url.Scheme[i] = AsciiLower(AScheme[i]);
    SetScheme(Url.Scheme);
  }

  // Removes the last path segment, except a lone drive letter of a file URL.
  void ShortenPath() {
    std::string& path = Url.Path;
    if (IsFile && path.size() == 3 && StartsWithNormalizedDriveLetterSegment(path)) return;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) path.resize(slash);
  }

  void CopyBaseAuthority() {
    Url.Username = Base->Username;
    Url.Password = Base->Password;
    Host.Assign(Base->Host);
    Url.Port = Base->Port;
  }

  void StartQuery() {
    Query.SetEmpty();
    State = TState::Query;
  }
  void StartFragment() {
    Fragment.SetEmpty();
    State = TState::Fragment;
  }

  bool Step() {
    switch (State) {
      case TState::SchemeStart:
        return SchemeStartState();
      case TState::NoScheme:
        return NoSchemeState();
      case TState::SpecialRelativeOrAuthority:
        return SpecialRelativeOrAuthorityState();
      case TState::PathOrAuthority:
        return PathOrAuthorityState();
      case TState::Relative:
        return RelativeState();
      case TState::RelativeSlash:
        return RelativeSlashState();
      case TState::SpecialAuthoritySlashes:
        return SpecialAuthoritySlashesState();
      case TState::SpecialAuthorityIgnoreSlashes:
        return SpecialAuthorityIgnoreSlashesState();
      case TState::Authority:
        return AuthorityState();
      case TState::Host:
        return HostState();
      case TState::Port:
        return PortState();
      case TState::File:
        return FileState();
      case TState::FileSlash:
        return FileSlashState();
      case TState::FileHost:
        return FileHostState();
      case TState::PathStart:
        return PathStartState();
      case TState::Path:
        return PathState();
      case TState::OpaquePath:
        return OpaquePathState();
      case TState::Query:
        return QueryState();
      case TState::Fragment:
        return FragmentState();
    }
    return false;
  }

  // The scheme start and scheme states in one: the scheme is the run of
  // scheme characters from an ASCII letter up to a ":". Without that ":"
  // the input is read again from its start as a relative URL.
  bool SchemeStartState() {
    if (!IsAsciiAlpha(C())) {
      State = TState::NoScheme;
      --Pointer;
      return true;
    }
    const ptrdiff_t end = Find([](int c) { return !IsSchemeChar(c); });
    if (At(end) != ':') {
      State = TState::NoScheme;
      Pointer = -1;
      return true;
    }
    SetSchemeLowered(Slice(Pointer, end));
    Pointer = end;
    if (IsFile) {
      State = TState::File;
    } else if (Special && Base && Base->Scheme == Url.Scheme) {
      State = TState::SpecialRelativeOrAuthority;
    } else if (Special) {
      State = TState::SpecialAuthoritySlashes;
    } else if (Remaining().starts_with('/')) {
      State = TState::PathOrAuthority;
      ++Pointer;
    } else {
      Url.HasOpaquePath = true;
      State = TState::OpaquePath;
    }
    return true;
  }

  bool NoSchemeState() {
    if (!Base || (Base->HasOpaquePath && C() != '#')) return false;
    if (Base->HasOpaquePath) {
      SetScheme(Base->Scheme);
      Url.Path = Base->Path;
      Url.HasOpaquePath = true;
      Query.Assign(Base->Query);
      StartFragment();
    } else {
      State = Base->Scheme == "file" ? TState::File : TState::Relative;
      --Pointer;
    }
    return true;
  }

  bool SpecialRelativeOrAuthorityState() {
    if (C() == '/' && Remaining().starts_with('/')) {
      State = TState::SpecialAuthorityIgnoreSlashes;
      ++Pointer;
    } else {
      State = TState::Relative;
      --Pointer;
    }
    return true;
  }

  bool PathOrAuthorityState() {
    if (C() == '/') {
      State = TState::Authority;
    } else {
      State = TState::Path;
      --Pointer;
    }
    return true;
  }

  bool RelativeState() {
    SetScheme(Base->Scheme);
    const int c = C();
    if (IsSlash(c)) {
      State = TState::RelativeSlash;
      return true;
    }
    CopyBaseAuthority();
    if (c == '?') {
      Url.Path = Base->Path;
      StartQuery();
    } else if (c == '#') {
      Url.Path = Base->Path;
      Query.Assign(Base->Query);
      StartFragment();
    } else if (c == Eof) {
      Url.Path = Base->Path;
      Query.Assign(Base->Query);
    } else {
      // The base's path without its last segment (a base here is never a
      // file URL, whose drive letter would stay).
      const size_t slash = Base->Path.rfind('/');
      Url.Path.assign(Base->Path, 0, slash == std::string::npos ? 0 : slash);
      State = TState::Path;
      --Pointer;
    }
    return true;
  }

  bool RelativeSlashState() {
    const int c = C();
    if (Special && (c == '/' || c == '\\')) {
      State = TState::SpecialAuthorityIgnoreSlashes;
    } else if (c == '/') {
      State = TState::Authority;
    } else {
      CopyBaseAuthority();
      State = TState::Path;
      --Pointer;
    }
    return true;
  }

  bool SpecialAuthoritySlashesState() {
    if (C() == '/' && Remaining().starts_with('/')) {
      ++Pointer;
    } else {
      --Pointer;
    }
    State = TState::SpecialAuthorityIgnoreSlashes;
    return true;
  }

  bool SpecialAuthorityIgnoreSlashesState() {
    if (C() != '/' && C() != '\\') {
      State = TState::Authority;
      --Pointer;
    }
    return true;
  }

  // Everything before the last "@" of the authority is the userinfo: the
  // standard's buffer would collect it piece by piece, encoding earlier
  // "@"s as "%40" and every ":" after the first as "%3A".
  bool AuthorityState() {
    const TByteSet& ends = Special ? SpecialAuthorityEnds : AuthorityEnds;
    const ptrdiff_t end = Find([&ends](int c) { return ends[static_cast<uint8_t>(c)]; });
    AuthorityEnd = end;
    const std::string_view authority = Slice(Pointer, end);
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      if (at + 1 == authority.size()) return false;
      const std::string_view userinfo = authority.substr(0, at);
      const size_t colon = userinfo.find(':');
      AppendPercentEncoded(Url.Username, userinfo.substr(0, colon), TEncodeSet::Userinfo);
      if (colon != std::string_view::npos) {
        AppendPercentEncoded(Url.Password, userinfo.substr(colon + 1), TEncodeSet::Userinfo);
      }
      Pointer += static_cast<ptrdiff_t>(at) + 1;
    }
    State = TState::Host;
    --Pointer;
    return true;
  }

  // The host runs to the end of the authority or to a ":" outside "[...]".
  bool HostState() {
    const std::string_view rest = Slice(Pointer, AuthorityEnd);
    size_t colon = std::string_view::npos;
    if (rest.find('[') == std::string_view::npos) {
      colon = rest.find(':');
    } else {
      bool insideBrackets = false;
      for (size_t i = 0; i < rest.size() && colon == std::string_view::npos; ++i) {
        if (rest[i] == '[') insideBrackets = true;
        if (rest[i] == ']') insideBrackets = false;
        if (rest[i] == ':' && !insideBrackets) colon = i;
      }
    }
    const std::string_view text = rest.substr(0, colon);
    const ptrdiff_t end = Pointer + static_cast<ptrdiff_t>(text.size());
    const bool portFollows = At(end) == ':';
    if (text.empty() && (portFollows || Special)) return false;
    if (!ParseHost(text, !Special, Host.SetEmpty())) return false;
    if (portFollows) {
      State = TState::Port;
      Pointer = end;
    } else {
      State = TState::PathStart;
      Pointer = end - 1;
    }
    return true;
  }

  bool PortState() {
    const ptrdiff_t end = Find([](int c) { return !IsAsciiDigit(c); });
    if (!EndsAuthority(At(end))) return false;
    if (end > Pointer) {
      uint32_t port = 0;
      for (const char digit : Slice(Pointer, end)) {
        port = port * 10 + static_cast<uint32_t>(digit - '0');
        if (port > 65535) return false;
      }
      if (DefaultPort(Url.Scheme) == port) {
        Url.Port.reset();
      } else {
        Url.Port = static_cast<uint16_t>(port);
      }
    }
    State = TState::PathStart;
    Pointer = end - 1;
    return true;
  }

  bool FileState() {
    SetScheme("file");
    Host.SetEmpty();
    const int c = C();
    if (c == '/' || c == '\\') {
      State = TState::FileSlash;
      return true;
    }
    if (!Base || Base->Scheme != "file") {
      State = TState::Path;
      --Pointer;
      return true;
    }
    Host.Assign(Base->Host);
    Url.Path = Base->Path;
    Query.Assign(Base->Query);
    if (c == '?') {
      StartQuery();
    } else if (c == '#') {
      StartFragment();
    } else if (c != Eof) {
      Query.SetNull();
      if (!StartsWithWindowsDriveLetter(FromPointer())) {
        ShortenPath();
      } else {
        Url.Path.clear();
      }
      State = TState::Path;
      --Pointer;
    }
    return true;
  }

  bool FileSlashState() {
    const int c = C();
    if (c == '/' || c == '\\') {
      State = TState::FileHost;
      return true;
    }
    if (Base && Base->Scheme == "file") {
      Host.Assign(Base->Host);
      if (!StartsWithWindowsDriveLetter(FromPointer()) &&
          StartsWithNormalizedDriveLetterSegment(Base->Path)) {
        Url.Path.append(Base->Path, 0, 3);
      }
    }
    State = TState::Path;
    --Pointer;
    return true;
  }

  bool FileHostState() {
    const ptrdiff_t end = Find([](int c) { return c == '/' || c == '\\' || c == '?' || c == '#'; });
    const std::string_view text = Slice(Pointer, end);
    if (IsWindowsDriveLetter(text)) {
      // Not a host but the first path segment ("file://C|/x").
      OpenSegment();
      Url.Path.append(text);
      State = TState::Path;
    } else if (text.empty()) {
      Host.SetEmpty();
      State = TState::PathStart;
    } else {
      std::string& host = Host.SetEmpty();
      if (!ParseHost(text, false, host)) return false;
      if (host == "localhost") host.clear();
      State = TState::PathStart;
    }
    Pointer = end - 1;
    return true;
  }

  bool PathStartState() {
    const int c = C();
    if (Special) {
      State = TState::Path;
      if (c != '/' && c != '\\') --Pointer;
    } else if (c == '?') {
      StartQuery();
    } else if (c == '#') {
      StartFragment();
    } else if (c != Eof) {
      State = TState::Path;
      if (c != '/') --Pointer;
    }
    return true;
  }

  void OpenSegment() {
    SegmentStart = Url.Path.size();
    Url.Path.push_back('/');
    SegmentOpen = true;
  }

  bool PathState() {
    if (!SegmentOpen) OpenSegment();
    const int c = C();
    if (c != Eof && !IsSlash(c) && c != '?' && c != '#') {
      TakeEncodedRun(Url.Path, Special ? SpecialPathScan : PathScan);
      return true;
    }
    CloseSegment(IsSlash(c));
    if (c == '?') StartQuery();
    if (c == '#') StartFragment();
    return true;
  }

  // The segment just read is in the path already; dot segments come out
  // again, and a drive letter first in a file path gets its ":".
  void CloseSegment(bool AMoreSegmentsFollow) {
    SegmentOpen = false;
    std::string& path = Url.Path;
    const std::string_view segment = std::string_view(path).substr(SegmentStart + 1);
    if (IsDoubleDotSegment(segment)) {
      path.resize(SegmentStart);
      ShortenPath();
      if (!AMoreSegmentsFollow) path.push_back('/');
    } else if (IsSingleDotSegment(segment)) {
      path.resize(SegmentStart);
      if (!AMoreSegmentsFollow) path.push_back('/');
    } else if (IsFile && SegmentStart == 0 && IsWindowsDriveLetter(segment)) {
      path[SegmentStart + 2] = ':';
    }
  }

  bool OpaquePathState() {
    const int c = C();
    if (c == '?') {
      StartQuery();
    } else if (c == '#') {
      StartFragment();
    } else if (c == ' ') {
      const int next = At(Pointer + 1);
      Url.Path += (next == '?' || next == '#') ? "%20" : " ";
    } else if (c != Eof) {
      TakeEncodedRun(Url.Path, OpaquePathScan);
    }
    return true;
  }

  bool QueryState() {
    const int c = C();
    if (c == '#') {
      StartFragment();
    } else if (c != Eof) {
      TakeEncodedRun(Query.Value(), Special ? SpecialQueryScan : QueryScan);
    }
    return true;
  }

  bool FragmentState() {
    if (C() != Eof) {
      TakeEncodedRun(Fragment.Value(), FragmentScan);
    }
    return true;
  }

  std::string Cleaned;
  ptrdiff_t AuthorityEnd = 0;  // where the authority the host state reads ends
  std::string_view Input;
  const TUrl* Base;
  TUrl& Url;
  TNullableSlot Host;
  TNullableSlot Query;
  TNullableSlot Fragment;
  TState State = TState::SchemeStart;
  ptrdiff_t Pointer = 0;
  bool Special = false;
  bool IsFile = false;
  bool SegmentOpen = false;
  size_t SegmentStart = 0;
};

}  // namespace

bool ParseUrlInto(std::string_view AInput, const TUrl* ABase, TUrl& AResult) {
  return TUrlParser(AInput, ABase, AResult).Run();
}

std::optional<TUrl> ParseUrl(std::string_view AInput, const TUrl* ABase) {
  std::optional<TUrl> url(std::in_place);
  if (!ParseUrlInto(AInput, ABase, *url)) return std::nullopt;
  return url;
}
