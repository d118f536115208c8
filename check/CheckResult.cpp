/*
 * Decides whether a status and error count as a working link.
 */
#include "check/CheckResult.h"

bool IsWorking(int AStatus, const std::string& AError, const TCheckSettings& ASettings) {
  return AError.empty() && AStatus > 0 && (AStatus < 400 || ASettings.Accept.Contains(AStatus));
}
