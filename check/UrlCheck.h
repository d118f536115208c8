// TUrlCheck: the check of one URL, one request at a time.
//
// HEAD first; a GET when the server refuses HEAD (405, 501, or another
// 4xx other than 404, 410 and 429: servers that do not implement HEAD
// answer it with all kinds of 4xx that their GET does not give). The GET's
// body is read up to the client's MaxDiscardSize and no further: the
// connection is then closed rather than read to the end. Redirects are
// followed hop by hop, so that a loop or too many hops is named as such;
// 429 and 503 are tried again after Retry-After or a backoff. Each step
// is one request on a client of the step's host; between steps the check
// says where and when to go on, so that a scheduler can put the next
// request on another host's client, or hold it back without blocking a
// thread.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "check/CheckResult.h"

class TIdHTTP;

class TUrlCheck {
 public:
  using TClock = std::chrono::steady_clock;

  // AUrl is an http(s) URL without fragment (see ClassifyLink).
  TUrlCheck(std::string AUrl, const TCheckSettings& ASettings);

  // The URL of the next request, and when it may be sent.
  const std::string& NextUrl() const { return FUrl; }
  TClock::time_point NotBefore() const { return FNotBefore; }

  // Sends the next request with AClient and takes in its answer. Never
  // raises: a failure to get an answer ends the check with the client's
  // message.
  void Step(TIdHTTP& AClient);
  // Ends the check with AReason as its error (the client could not be
  // made, say).
  void Fail(const std::string& AReason);

  bool Done() const { return FDone; }
  const TCheckResult& Result() const { return FResult; }

 private:
  void Send(TIdHTTP& AClient);
  void TakeAnswer(int AStatus, const std::string& ALocation, const std::string& ARetryAfter);
  bool ScheduleRetry(const std::string& ARetryAfter);
  bool FollowRedirect(int AStatus, const std::string& ALocation);
  void End(int AStatus, std::string AError);

  const TCheckSettings& FSettings;
  std::string FUrl;
  bool FHead = true;
  std::vector<std::string> FVisited;  // the URLs of this chain of redirects
  int FRetries = 0;
  int64_t FWaitedMs = 0;
  int64_t FRequestMs = 0;  // time spent in requests so far
  TClock::time_point FStarted{};
  TClock::time_point FNotBefore{};
  bool FDone = false;
  TCheckResult FResult;
};
