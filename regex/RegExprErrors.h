// The regex engine's exception and its numbered error table.
//
// Codes below 1000 are compile errors (their messages carry the parse
// position), codes from 1000 up are search errors.
#pragma once

#include <cstdint>
#include <string>

#include "base/Exception.h"

// Raised for every error of the engine, always through TRegExpr::RaiseError.
class ERegExpr : public Exception {
 public:
  ERegExpr(std::string message, int32_t errorNumber, int32_t errorPosition)
      : Exception(std::move(message)), ErrorNumber(errorNumber), ErrorPosition(errorPosition) {}

  int32_t ErrorNumber;
  int32_t ErrorPosition;
};

// Error codes of the engine, by the place that raises them.
enum : int32_t {
  reeOk = 0,
  reeCompNullArgument = 100,
  reeCompRegexpTooBig = 101,
  reeCompParseRegTooManyBrackets = 102,
  reeCompParseRegUnmatchedBrackets = 103,
  reeCompParseRegUnmatchedBrackets2 = 104,
  reeCompParseRegJunkOnEnd = 105,
  reePlusStarOperandCouldBeEmpty = 106,
  reeNestedSQP = 107,
  reeBadHexDigit = 108,
  reeInvalidRange = 109,
  reeParseAtomTrailingBackSlash = 110,
  reeNoHexCodeAfterBSlashX = 111,
  reeHexCodeAfterBSlashXTooBig = 112,
  reeUnmatchedSqBrackets = 113,
  reeInternalUrp = 114,
  reeQPSBFollowsNothing = 115,
  reeTrailingBackSlash = 116,
  reeRarseAtomInternalDisaster = 119,
  reeBRACESArgTooBig = 122,
  reeBracesMinParamGreaterMax = 124,
  reeUnclosedComment = 125,
  reeComplexBracesNotImplemented = 126,
  reeUrecognizedModifier = 127,
  reeBadLinePairedSeparator = 128,
  reeRegRepeatCalledInappropriately = 1000,
  reeMatchPrimMemoryCorruption = 1001,
  reeMatchPrimCorruptedPointers = 1002,
  reeNoExpression = 1003,
  reeCorruptedProgram = 1004,
  reeNoInputStringSpecified = 1005,
  reeOffsetMustBeGreaterThen0 = 1006,
  reeExecNextWithoutExec = 1007,
  reeGetInputStringWithoutInputString = 1008,
  reeDumpCorruptedOpcode = 1011,
  reeModifierUnsupported = 1013,
  reeLoopStackExceeded = 1014,
  reeLoopWithoutEntry = 1015,
  // Not one of the historical codes: the matcher keeps its backtracking
  // state on the heap and refuses to grow it past BacktrackLimit, so that a
  // hostile pattern or a huge input ends in this error instead of
  // exhausting memory.
  reeBacktrackLimitExceeded = 1016,
  // Not a historical code either: a search stops after StepBudget matcher
  // steps, so that a pattern whose backtracking grows exponentially with
  // the input ends in this error instead of running for hours.
  reeStepBudgetExceeded = 1017,
  reeBadPCodeImported = 2000,
};

// The message for a code; "Unknown error" for codes outside the table.
std::string RegExprErrorText(int32_t code);
