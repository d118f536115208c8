// The literal finder: the choice of probes and scan, the candidate check,
// and the scans without vectors.
#include "regex/RegExprScan.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "regex/RegExprScanKernels.h"

namespace {

// The probes lie in the literal's first bytes, so that the widest scan
// finds all three in two of its vectors.
constexpr size_t ProbeWindow = 64;

// How common a byte is in web pages and text: higher is more common.
int Commonness(uint8_t b) {
  static constexpr std::string_view Common =
      "etaoinsrhldcumfpgwyb<>/=\".-vk,_x0123456789TAISCEj#qz;:()&%!?@~*+$";
  if (b == ' ' || b == '\n') return 1000;
  size_t index = Common.find(char(b));
  return index == std::string_view::npos ? 0 : int(Common.size() - index);
}

// The rarest position not taken yet, one whose byte differs from the
// taken ones' where there is one (so that each probe says more); the
// first probe is the rarest of all.
size_t NextProbe(const std::string& literal, const size_t* taken, int count) {
  const size_t window = std::min(literal.size(), ProbeWindow);
  auto isTaken = [&](size_t i) { return std::find(taken, taken + count, i) != taken + count; };
  auto unlike = [&](size_t i) {
    return std::none_of(taken, taken + count, [&](size_t t) { return literal[t] == literal[i]; });
  };
  auto better = [&](size_t i, size_t than) {
    if (unlike(i) != unlike(than)) return unlike(i);
    return Commonness(uint8_t(literal[i])) < Commonness(uint8_t(literal[than]));
  };
  size_t best = window;
  for (size_t i = 0; i < window; ++i)
    if (!isTaken(i) && (best == window || better(i, best))) best = i;
  // A literal shorter than the probes repeats the last one.
  return best == window ? taken[count - 1] : best;
}

// Short literals: an inline loop beats a call to memcmp.
inline bool SameBytes(const uint8_t* p, const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (p[i] != bytes[i]) return false;
  return true;
}

}  // namespace

void TLiteralFinder::Set(const std::string& literal, TVectorLevel level) {
  FLiteral = literal;
  for (int k = 0; k < ProbeCount; ++k)
    FProbes[k] = NextProbe(literal, FProbes, k);
  uint8_t head[sizeof FHead] = {};
  uint8_t headMask[sizeof FHead] = {};
  const size_t headLength = std::min(literal.size(), sizeof FHead);
  std::memcpy(head, literal.data(), headLength);
  std::memset(headMask, 0xFF, headLength);
  std::memcpy(&FHead, head, sizeof head);
  std::memcpy(&FHeadMask, headMask, sizeof headMask);

  level = std::min(level, BestVectorLevel());
  FScan = &literalscan::Portable;
  FCollect = nullptr;
  FBatches = false;
#if defined(__x86_64__) || defined(__i386__)
  if (level >= vlSse2) FScan = &literalscan::Sse2;
  if (level >= vlAvx2) FScan = &literalscan::Avx2;
  if (level >= vlAvx512) {
    FScan = &literalscan::Avx512;
    FCollect = &literalscan::CollectAvx512;
    FBatches = true;
  }
#endif
}

bool TLiteralFinder::OccursAt(const uint8_t* q, const uint8_t* limit) const {
  const size_t length = FLiteral.size();
  if (size_t(limit - q) < length) return false;
  if (length <= sizeof FHead && size_t(limit - q) >= sizeof FHead - 1) {
    uint64_t word = 0;
    std::memcpy(&word, q, sizeof word);
    return (word & FHeadMask) == FHead;
  }
  return SameBytes(q, reinterpret_cast<const uint8_t*>(FLiteral.data()), length);
}

TLiteralFinder::TResult TLiteralFinder::Find(const uint8_t* from, const uint8_t* limit,
                                             bool stopAtNul) const {
  if (from >= limit) return {nullptr, nullptr};
  return FScan(*this, from, limit, stopAtNul);
}

namespace literalscan {

TResult ByteByByte(const TLiteralFinder& f, const uint8_t* from, const uint8_t* limit,
                   bool stopAtNul) {
  const size_t probe = f.Probe(0);
  const uint8_t probeByte = uint8_t(f.Literal()[probe]);
  for (const uint8_t* p = from; p < limit; ++p) {
    if (stopAtNul && *p == 0) return {nullptr, p};
    if (size_t(limit - p) > probe && p[probe] == probeByte && f.OccursAt(p, limit))
      return {p, nullptr};
  }
  return {nullptr, nullptr};
}

// A NUL is looked for with memchr up to each candidate, so the bytes are
// still read only about twice.
TResult Portable(const TLiteralFinder& f, const uint8_t* from, const uint8_t* limit,
                 bool stopAtNul) {
  const size_t length = f.Literal().size();
  const size_t probe = f.Probe(0);
  const uint8_t probeByte = uint8_t(f.Literal()[probe]);
  const uint8_t* checked = from;  // bytes before it hold no NUL
  for (const uint8_t* p = from; size_t(limit - p) >= length;) {
    const void* hit = std::memchr(p + probe, probeByte, size_t(limit - p) - length + 1);
    const uint8_t* q = hit ? static_cast<const uint8_t*>(hit) - probe : limit;
    if (stopAtNul && q > checked) {
      const void* nul = std::memchr(checked, 0, size_t(q - checked));
      if (nul) return {nullptr, static_cast<const uint8_t*>(nul)};
      checked = q;
    }
    if (!hit) break;
    if (f.OccursAt(q, limit)) return {q, nullptr};
    p = q + 1;
  }
  if (stopAtNul) {
    const void* nul = std::memchr(checked, 0, size_t(limit - checked));
    if (nul) return {nullptr, static_cast<const uint8_t*>(nul)};
  }
  return {nullptr, nullptr};
}

}  // namespace literalscan
