// The search: compiles on demand and picks the positions to try.
//
// The start analysis (an anchor, a first byte, a start byte set, a
// required literal) and the prefilter's literals rule out positions where
// no match can begin; every other position is tried in order, so the
// first match found is the leftmost one.
//
// The input ends at its first NUL. Where the program acts on a NUL as it
// acts at the end (the prefilter's NulSafe), the literal scan looks for
// that NUL on its way, so a chain of searches over a long input reads its
// bytes about once; other programs find the end with one memchr first.
#include <algorithm>
#include <cstring>

#include "regex/RegExpr.h"
#include "regex/RegExprAnalysis.h"
#include "regex/RegExprCompiler.h"
#include "regex/RegExprMatcher.h"

using namespace regexprogram;

namespace {

// Bytes compared per step of the budget, as in the matcher.
constexpr int BytesPerStepShift = 3;
// The comparisons of a search for the required literal are charged to
// the budget in portions of this many bytes, so that a long literal
// compared at many places ends with the budget's error in time.
constexpr uint64_t ChargeEveryBytes = uint64_t(1) << 16;

}  // namespace

bool TRegExpr::EnsureProgram() {
  if (FModifiers != FProgramModifiers) DiscardProgram();
  if (FProgram.empty()) {
    if (!FHasExpression) RaiseError(reeNoExpression);
    CompileExpression();
  }
  if (FProgram[0] != ProgramMarker) RaiseError(reeCorruptedProgram);
  return true;
}

void TRegExpr::CompileExpression() {
  DiscardProgram();
  FProgramModifiers = FModifiers;
  for (int b = 0; b < 256; ++b)
    FInvertTable[b] = FCaseInverter(uint8_t(b));
  TRegExprCompiler compiler({FModifiers, FSpaceBytes, FWordBytes,
                             !FLineSeparatorBytes.empty() || FPairSet, FInvertTable,
                             [this](int32_t code) { RaiseError(code); }});
  FActiveCompiler = &compiler;
  try {
    uint32_t topFlags = 0;
    FProgram = compiler.CompileExpression(FExpression.c_str(), topFlags);
    TAnalysisContext context{FInvertTable};
    if (!AnalyseStart(FProgram, topFlags, context, FStart))
      RaiseError(reeMatchPrimMemoryCorruption);
    FPrefilter.Analyse(FProgram, context);
  } catch (...) {
    FActiveCompiler = nullptr;
    DiscardProgram();
    FExpressionCompiled = false;
    throw;
  }
  FActiveCompiler = nullptr;
  FExpressionCompiled = true;
}

// The matcher's arguments for this search: the input and the settings in
// force now (where the match goes was set at construction).
inline void TRegExpr::SetSearchArgs() {
  TRegExprSearchArgs& args = FMatcher->Args();
  args.InputStart = FInputStart;
  args.InputEnd = FInputEnd;
  args.StepBudget = FStepBudget;
  args.BacktrackLimit = FBacktrackLimit;
  args.Memoization = FMemoization;
  args.PairSet = FPairSet;
  args.PairHead = FPairHead;
  args.PairTail = FPairTail;
}

bool TRegExpr::SearchFrom(int64_t offset) {
  ClearRegisters();
  if (!EnsureProgram()) return false;
  if (!FHasInput) RaiseError(reeNoInputStringSpecified);
  if (offset < 1) RaiseError(reeOffsetMustBeGreaterThen0);
  // FInputLength counts the text given; the input may end at a NUL before.
  if (offset > int64_t(FInputLength) + 1) return false;

  const uint8_t* start = FInputData + (offset - 1);
  FInputStart = FInputData;
  if (NulBefore(start)) return false;  // start lies past the end
  const bool lazyEnd = FPrefilter.NulSafe() && FPrefilter.HasLiteral() && !FStart.AnchoredAtStart;
  FInputEnd = lazyEnd && !FFacts.End ? FInputData + FInputLength : InputEnd();
  // The prefilter's literals rule out as much as the start analysis's
  // required literal does; it is looked for only without them.
  if (FStart.RequiredLiteral != 0 && !FPrefilter.HasLiteral() && !FPrefilter.HasRequired()) {
    const uint8_t* literal = FProgram.data() + FStart.RequiredLiteral;
    if (!memmem(start, size_t(FInputEnd - start), literal, size_t(FStart.RequiredLiteralLength)))
      return false;
  }
  SetSearchArgs();
  FMatcher->Prepare();

  if (FStart.AnchoredAtStart) return TryMatchAt(start);
  if (FPrefilter.HasLiteral()) return ScanWithLiteral(start);
  if (FStart.FirstLiteralByte != 0) {
    for (const uint8_t* p = start; p < FInputEnd; ++p) {
      p = static_cast<const uint8_t*>(
          std::memchr(p, FStart.FirstLiteralByte, size_t(FInputEnd - p)));
      if (!p) return false;
      if (!RequiredAhead(p)) return false;
      if (TryMatchAt(p)) return true;
    }
    return false;
  }
  return ScanStartBytes(start);
}

// The input's first NUL if it lies before p (and remembers it), else
// nullptr; the bytes before p are then known to hold none.
const uint8_t* TRegExpr::NulBefore(const uint8_t* p) {
  if (FFacts.End) return FFacts.End < p ? FFacts.End : nullptr;
  if (p <= FFacts.NulFreeEnd) return nullptr;
  const uint8_t* from = std::max(FFacts.NulFreeEnd, FInputData);
  if (p <= from) return nullptr;
  const void* nul = std::memchr(from, 0, size_t(p - from));
  if (nul) {
    FFacts.End = static_cast<const uint8_t*>(nul);
    return FFacts.End;
  }
  FFacts.NulFreeEnd = p;
  return nullptr;
}

const uint8_t* TRegExpr::InputEnd() {
  const uint8_t* limit = FInputData + FInputLength;
  if (!NulBefore(limit)) FFacts.End = limit;
  return FFacts.End;
}

// Whether the prefilter's required literal occurs far enough after p for
// a match starting at p. Occurrences found are remembered, so trying
// every position of an input looks at each byte about once.
bool TRegExpr::RequiredAhead(const uint8_t* p) {
  if (!FPrefilter.HasRequired()) return true;
  if (FInputEnd - p < FPrefilter.RequiredMinOffset()) return false;
  const uint8_t* from = p + FPrefilter.RequiredMinOffset();
  if (FFacts.RequiredAt && FFacts.RequiredFrom <= from && from <= FFacts.RequiredAt) return true;
  if (FFacts.RequiredNoneFrom && from >= FFacts.RequiredNoneFrom) return false;
  const uint8_t* hit = FPrefilter.RequiredNoCase()
                           ? FindRequiredNoCase(p, from)
                           : FPrefilter.RequiredFinder().Find(from, FInputEnd, false).Hit;
  if (!hit) {
    FFacts.RequiredNoneFrom = from;
    return false;
  }
  FFacts.RequiredFrom = from;
  FFacts.RequiredAt = hit;
  return true;
}

// The first place at or after from where the required literal occurs
// case-insensitively and ends by the input end, or nullptr. Every byte
// compared counts towards the budget of the search (which tries p).
const uint8_t* TRegExpr::FindRequiredNoCase(const uint8_t* p, const uint8_t* from) {
  const std::string& literal = FPrefilter.Required();
  const size_t length = literal.size();
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(literal.data());
  uint64_t compared = 0;
  const uint8_t* hit = nullptr;
  for (const uint8_t* q = from; size_t(FInputEnd - q) >= length && q < FInputEnd; ++q) {
    if (compared >= ChargeEveryBytes) {
      FMatcher->ChargeSteps(p, compared >> BytesPerStepShift);
      compared = 0;
    }
    // The last byte first: a literal that repeats one byte, such as
    // aaaab, would otherwise be compared almost in full at every place.
    const uint8_t last = q[length - 1];
    const uint8_t expected = bytes[length - 1];
    ++compared;
    if (last != expected && last != FInvertTable[expected]) continue;
    size_t i = 0;
    while (i < length && (q[i] == bytes[i] || q[i] == FInvertTable[bytes[i]]))
      ++i;
    compared += i;
    if (i == length) {
      hit = q;
      break;
    }
  }
  FMatcher->ChargeSteps(p, compared >> BytesPerStepShift);
  return hit;
}

bool TRegExpr::TryMatchAt(const uint8_t* p) {
  const uint8_t* end = nullptr;
  if (!FMatcher->MatchAt(p, end)) return false;
  FStartP[0] = p;
  FEndP[0] = end;
  FRegistersInUse = std::max(FRegistersInUse, 1);
  return true;
}

// Every position from start to the end (inclusive) whose byte is in the
// start byte set; the end counts as NUL.
bool TRegExpr::ScanStartBytes(const uint8_t* start) {
  const TByteSet& set = FStart.StartByteSet;
  for (const uint8_t* p = start;; ++p) {
    while (p < FInputEnd && !set.Has(*p))
      ++p;
    if (!RequiredAhead(p)) return false;
    if (p == FInputEnd) return set.Has(0) && TryMatchAt(p);
    if (TryMatchAt(p)) return true;
  }
}

// Every match holds the prefilter's literal at an offset from its start
// between MinOffset and MaxOffset. So the first occurrence of the literal
// at or after p + MinOffset bounds the next positions worth a try: none
// before occurrence - MaxOffset, none after occurrence - MinOffset until
// the next occurrence.
//
// When the end is not known yet, the scan also finds it: it reads the
// bytes from start + MinOffset on without a gap (from one occurrence it
// goes on at the next byte), so the first NUL it meets is the input's.
bool TRegExpr::ScanWithLiteral(const uint8_t* start) {
  const TLiteralFinder& finder = FPrefilter.LiteralFinder();
  const size_t length = FPrefilter.Literal().size();
  const ptrdiff_t minOffset = FPrefilter.LiteralMinOffset();
  const ptrdiff_t maxOffset = FPrefilter.LiteralMaxOffset();
  const uint8_t* end = FInputEnd;
  if (end - start < minOffset + ptrdiff_t(length)) return false;
  const uint8_t* scan = start + minOffset;
  if (NulBefore(scan)) return false;
  const bool findEnd = !FFacts.End;

  const uint8_t* next = start;  // the first position not tried yet
  for (;;) {
    TLiteralFinder::TResult found = FFacts.Literals.Find(finder, scan, end, findEnd);
    if (!found.Hit) {
      if (findEnd) FFacts.End = found.Nul ? found.Nul : end;
      return false;
    }
    const uint8_t* occurrence = found.Hit;
    if (findEnd) FFacts.NulFreeEnd = std::max(FFacts.NulFreeEnd, occurrence + length);
    const uint8_t* last = occurrence - minOffset;
    const uint8_t* first = occurrence - next > maxOffset ? occurrence - maxOffset : next;
    for (const uint8_t* p = first; p <= last; ++p) {
      bool possible = FStart.FirstLiteralByte != 0 ? *p == FStart.FirstLiteralByte
                                                   : FStart.StartByteSet.Has(*p);
      if (!possible) continue;
      if (!RequiredAhead(p)) return false;
      if (TryMatchAt(p)) {
        // The program never consumes a NUL: the match holds none.
        if (findEnd) FFacts.NulFreeEnd = std::max(FFacts.NulFreeEnd, FEndP[0]);
        return true;
      }
    }
    next = last + 1;
    scan = occurrence + 1;
  }
}
