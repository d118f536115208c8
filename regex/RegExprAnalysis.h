// Start analysis: where a match of a compiled program can begin.
//
// Computed once per compile and used by the search to skip positions: a
// first literal byte, an anchor at the input start, a literal every match
// contains, and the set of bytes a match can begin with.
#pragma once

#include <cstdint>
#include <vector>

#include "regex/RegExprProgram.h"

// What the analyses of a program need besides its bytes.
struct TAnalysisContext {
  // Each byte's other case, as the program was built with (256 entries).
  const uint8_t* Invert = nullptr;
};

// Analyses program; topFlags are the compile flags of the whole
// expression. Returns false when the program holds an opcode outside the
// table.
bool AnalyseStart(const std::vector<uint8_t>& program, uint32_t topFlags,
                  const TAnalysisContext& context, regexprogram::TStartAnalysis& result);
