// libidn2 is called only for domains with non-ASCII bytes, the rare case on
// real pages; the common ASCII domain costs one pass over its bytes.
//
// What libidn2 2.3 checks beyond the URL Standard's ToASCII options (the
// hyphen rules, label and domain lengths, IDNA2008's disallowed symbols such
// as emoji) fails such a domain here, where a browser would accept it.
#include "url/DomainToAscii.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/LateLibrary.h"
#include "url/Utf8Sequence.h"

namespace {

constexpr std::array<bool, 256> MakeForbiddenTable(bool ADomain) {
  std::array<bool, 256> table{};
  for (const char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 18)) {
    table[static_cast<uint8_t>(c)] = true;
  }
  if (ADomain) {
    for (int c = 0; c < 0x20; ++c)
      table[c] = true;
    table['%'] = true;
    table[0x7F] = true;
  }
  return table;
}

constexpr std::array<bool, 256> ForbiddenDomain = MakeForbiddenTable(true);
constexpr std::array<bool, 256> ForbiddenHost = MakeForbiddenTable(false);

bool IsWellFormedUtf8(std::string_view AText) {
  size_t pos = 0;
  while (pos < AText.size()) {
    if (static_cast<uint8_t>(AText[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const TUtf8Sequence sequence = ReadUtf8Sequence(AText, pos);
    if (!sequence.Valid) return false;
    pos += sequence.Length;
  }
  return true;
}

bool HasForbiddenDomainByte(std::string_view AText) {
  for (const char c : AText) {
    if (ForbiddenDomain[static_cast<uint8_t>(c)]) return true;
  }
  return false;
}

// libidn2 (and libunistring under it) is opened on the first domain that
// needs it: loading both at every start costs a short run more than its
// fetch, and most runs never meet a domain outside ASCII.
struct TIdn2 {
  decltype(&idn2_lookup_u8) LookupU8 = nullptr;
  decltype(&idn2_free) Free = nullptr;
};

bool BindIdn2(const TLateLibrary& ALibrary, TIdn2& AIdn2) {
  return ALibrary.Bind("idn2_lookup_u8", AIdn2.LookupU8) && ALibrary.Bind("idn2_free", AIdn2.Free);
}

// Null when the library cannot be loaded; such domains then fail.
const TIdn2* Idn2() {
  return LateFunctions<TIdn2>("libidn2.so.0", BindIdn2);
}

bool CallLibidn2(std::string_view ADomain, std::string& AOut) {
  // Malformed UTF-8 stands for U+FFFD, which ToASCII refuses. Forbidden
  // ASCII bytes are refused before libidn2 sees the text: UTS #46 maps
  // them to themselves, and a NUL would cut the C string short.
  if (!IsWellFormedUtf8(ADomain) || HasForbiddenDomainByte(ADomain)) return false;
  const TIdn2* idn2 = Idn2();
  if (idn2 == nullptr) return false;
  const std::string text(ADomain);
  uint8_t* raw = nullptr;
  const int rc =
      idn2->LookupU8(reinterpret_cast<const uint8_t*>(text.c_str()), &raw, IDN2_NONTRANSITIONAL);
  const auto release = [idn2](uint8_t* p) { idn2->Free(p); };
  std::unique_ptr<uint8_t, decltype(release)> result(raw, release);
  if (rc != IDN2_OK || !result) return false;
  AOut.assign(reinterpret_cast<const char*>(result.get()));
  return true;
}

// libidn2 takes microseconds per domain, and the links of a page name the
// same few hosts again and again. Each thread keeps its last results of
// this pure function: a few entries of short domains, replaced in turn.
constexpr size_t MemoEntries = 16;
constexpr size_t MemoMaxDomain = 253;

struct TIdnaMemo {
  struct TEntry {
    std::string Domain;
    std::optional<std::string> Ascii;  // nullopt: the domain fails
  };
  std::array<TEntry, MemoEntries> Entries;
  size_t Used = 0;
  size_t Next = 0;
};

thread_local TIdnaMemo IdnaMemo;

bool UnicodeToAscii(std::string_view ADomain, std::string& AOut) {
  if (ADomain.size() > MemoMaxDomain) return CallLibidn2(ADomain, AOut);
  TIdnaMemo& memo = IdnaMemo;
  for (size_t i = 0; i < memo.Used; ++i) {
    const TIdnaMemo::TEntry& entry = memo.Entries[i];
    if (entry.Domain != ADomain) continue;
    if (!entry.Ascii) return false;
    AOut.assign(*entry.Ascii);
    return true;
  }
  const bool ok = CallLibidn2(ADomain, AOut);
  TIdnaMemo::TEntry& entry = memo.Entries[memo.Next];
  entry.Domain.assign(ADomain);
  entry.Ascii = ok ? std::optional<std::string>(AOut) : std::nullopt;
  memo.Next = (memo.Next + 1) % MemoEntries;
  memo.Used = std::max(memo.Used, memo.Next == 0 ? MemoEntries : memo.Next);
  return ok;
}

}  // namespace

bool IsForbiddenDomainByte(unsigned char AByte) {
  return ForbiddenDomain[AByte];
}

bool IsForbiddenHostByte(unsigned char AByte) {
  return ForbiddenHost[AByte];
}

bool DomainToAscii(std::string_view ADomain, std::string& AOut) {
  // One pass lower-cases an ASCII domain and checks it; the first
  // non-ASCII byte sends the whole domain to libidn2 instead.
  AOut.resize(ADomain.size());
  bool forbidden = false;
  for (size_t i = 0; i < ADomain.size(); ++i) {
    const auto c = static_cast<uint8_t>(ADomain[i]);
    if (c >= 0x80) {
      if (!UnicodeToAscii(ADomain, AOut)) return false;
      return !AOut.empty() && !HasForbiddenDomainByte(AOut);
    }
    forbidden = forbidden || ForbiddenDomain[c];
    AOut[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
  }
  return !AOut.empty() && !forbidden;
}
