// What the check of one URL found, and the settings it ran under.
#pragma once

#include <cstdint>
#include <string>

#include "check/StatusRanges.h"

struct TCheckResult {
  int Status = 0;  // the last answer's status; 0 when there was none
  bool Ok = false;
  std::string Error;  // why it is broken when the status does not say it; else empty
  int64_t Ms = 0;     // from the first request to the result, waits included
};

struct TCheckSettings {
  int MaxRedirects = 15;
  // Retries of a 429 or 503 answer, and the most time spent waiting for
  // them in all, for one URL.
  int Retries = 2;
  int RetryMaxTimeMs = 60000;
  // The wait before the first retry when the answer names none; it doubles
  // for each further one.
  int BackoffMs = 1000;
  // The requests of one check together (HEAD, GET, every hop); the waits
  // for a retry do not count. 0: no limit.
  int MaxTimeMs = 30000;
  // Statuses of 400 or more that count as working.
  TStatusRanges Accept;
  // --check-fragments: a link's "#name" must be an anchor of its target
  // page, of which at most this many bytes are read.
  bool CheckFragments = false;
  int64_t MaxAnchorPageBytes = 16 * 1024 * 1024;
};

// Whether an answer counts as working: a status below 400, or one that
// ASettings.Accept lists, and no error.
bool IsWorking(int AStatus, const std::string& AError, const TCheckSettings& ASettings);
