// The search: compiles on demand and picks the positions to try.
//
// The start analysis (an anchor, a first byte, a start byte set, a
// required literal) and the prefilter's bounded literal rule out positions
// where no match can begin; every other position is tried in order, so
// the first match found is the leftmost one.
#include <algorithm>
#include <cstring>

#include "regex/RegExpr.h"
#include "regex/RegExprAnalysis.h"
#include "regex/RegExprCompiler.h"
#include "regex/RegExprMatcher.h"

using namespace regexprogram;

namespace {

// Short literals: an inline loop beats a call to memcmp.
bool SameBytes(const uint8_t* p, const std::string& literal) {
  for (size_t i = 0; i < literal.size(); ++i)
    if (p[i] != uint8_t(literal[i])) return false;
  return true;
}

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
  TRegExprCompiler compiler(*this);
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

bool TRegExpr::SearchFrom(int64_t offset) {
  ClearRegisters();
  if (!EnsureProgram()) return false;
  if (!FHasInput) RaiseError(reeNoInputStringSpecified);
  int64_t length = int64_t(FInputLength);
  if (offset < 1) RaiseError(reeOffsetMustBeGreaterThen0);
  if (offset > length + 1) return false;

  const uint8_t* base = FInputData;
  const uint8_t* start = base + (offset - 1);
  FInputStart = base;
  FInputEnd = base + length;
  if (FStart.RequiredLiteral != 0) {
    const uint8_t* literal = FProgram.data() + FStart.RequiredLiteral;
    if (!memmem(start, size_t(FInputEnd - start), literal, size_t(FStart.RequiredLiteralLength)))
      return false;
  }
  FMatcher->Prepare();

  if (FStart.AnchoredAtStart) return TryMatchAt(start);
  if (FPrefilter.HasLiteral()) return ScanWithLiteral(start);
  if (FStart.FirstLiteralByte != 0) {
    for (const uint8_t* p = start; p < FInputEnd; ++p) {
      p = static_cast<const uint8_t*>(
          std::memchr(p, FStart.FirstLiteralByte, size_t(FInputEnd - p)));
      if (!p) return false;
      if (TryMatchAt(p)) return true;
    }
    return false;
  }
  return ScanStartBytes(start);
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
    if (p == FInputEnd) return set.Has(0) && TryMatchAt(p);
    if (TryMatchAt(p)) return true;
  }
}

// Every match holds the prefilter's literal at an offset from its start
// between MinOffset and MaxOffset. So the first occurrence of the literal
// at or after p + MinOffset bounds the next positions worth a try: none
// before occurrence - MaxOffset, none after occurrence - MinOffset until
// the next occurrence. Occurrences are found with memchr on the literal's
// least common byte.
bool TRegExpr::ScanWithLiteral(const uint8_t* start) {
  const std::string& literal = FPrefilter.Literal();
  const int64_t length = int64_t(literal.size());
  const int64_t minOffset = FPrefilter.LiteralMinOffset();
  const int64_t maxOffset = FPrefilter.LiteralMaxOffset();
  const int64_t probe = int64_t(FPrefilter.ProbeIndex());
  const uint8_t probeByte = uint8_t(literal[size_t(probe)]);
  const uint8_t* base = FInputStart;
  const int64_t end = FInputEnd - base;

  int64_t next = start - base;  // the first position not tried yet
  int64_t scan = next + minOffset + probe;
  while (scan < end) {
    const void* hit = std::memchr(base + scan, probeByte, size_t(end - scan));
    if (!hit) return false;
    int64_t occurrence = (static_cast<const uint8_t*>(hit) - base) - probe;
    scan = occurrence + probe + 1;
    if (occurrence + length > end) return false;
    if (!SameBytes(base + occurrence, literal)) continue;
    int64_t last = occurrence - minOffset;
    for (int64_t p = std::max(next, occurrence - maxOffset); p <= last; ++p) {
      bool possible = FStart.FirstLiteralByte != 0 ? base[p] == FStart.FirstLiteralByte
                                                   : FStart.StartByteSet.Has(base[p]);
      if (possible && TryMatchAt(base + p)) return true;
    }
    next = last + 1;
    scan = std::max(scan, next + minOffset + probe);
  }
  return false;
}
