// Start analysis: where a match of a compiled program can begin.
//
// Computed once per compile and used by the search to skip positions: a
// first literal byte, an anchor at the input start, a literal every match
// contains, and the set of bytes a match can begin with.
#pragma once

#include <cstdint>
#include <vector>

#include "regex/RegExprProgram.h"

class TRegExpr;

// Analyses program (built by owner's compiler). topFlags are the compile
// flags of the whole expression. Raises 1001 through owner for an opcode
// outside the table.
regexprogram::TStartAnalysis AnalyseStart(const std::vector<uint8_t>& program, uint32_t topFlags,
                                          TRegExpr& owner);
