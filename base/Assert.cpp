/*
 * Turns a failed consistency check into EAssertionFailed carrying message, unit and line.
 */
#include "base/Assert.h"

#include "base/Exception.h"
#include "base/Format.h"

void CheckAssert(bool condition, std::string_view message, std::string_view unit, int line) {
  if (condition) return;
  throw EAssertionFailed(Format("%s (%s, line %d)", message, unit, line));
}
