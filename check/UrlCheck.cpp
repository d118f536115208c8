#include "check/UrlCheck.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "base/Format.h"
#include "check/LinkUrl.h"
#include "check/RedirectTarget.h"
#include "check/RetryAfter.h"
#include "http/IdHTTP.h"
#include "http/IdHTTPBodySink.h"
#include "http/IdHTTPRedirectPolicy.h"

namespace {

// The client's message on one line; an exception without text is named by
// its class.
std::string ReasonOf(const std::exception& AError) {
  std::string reason;
  bool inBreak = false;
  for (const char* p = AError.what(); *p != 0; ++p) {
    if (*p == '\r' || *p == '\n') {
      inBreak = true;
      continue;
    }
    if (inBreak && !reason.empty()) reason += ' ';
    inBreak = false;
    reason += *p;
  }
  if (!reason.empty()) return reason;
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(typeid(AError).name(), nullptr, nullptr, &status), &std::free);
  return "failed without a message (" +
         (status == 0 && name ? std::string(name.get()) : std::string(typeid(AError).name())) + ")";
}

// Answers to HEAD after which a GET is tried: HEAD is refused or not
// implemented. 404 and 410 say the resource is gone whatever the method,
// and a 429 is retried as it is.
bool HeadRefused(int AStatus) {
  if (AStatus == 405 || AStatus == 501) return true;
  return AStatus >= 400 && AStatus < 500 && AStatus != 404 && AStatus != 410 && AStatus != 429;
}

int64_t MsSince(TUrlCheck::TClock::time_point AStart) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TUrlCheck::TClock::now() - AStart)
      .count();
}

}  // namespace

TUrlCheck::TUrlCheck(std::string AUrl, const TCheckSettings& ASettings)
    : FSettings(ASettings), FUrl(std::move(AUrl)) {
  FVisited.push_back(FUrl);
}

void TUrlCheck::Step(TIdHTTP& AClient) {
  if (FStarted == TClock::time_point{}) FStarted = TClock::now();
  if (FSettings.MaxTimeMs > 0 && FRequestMs >= FSettings.MaxTimeMs) {
    End(FResult.Status, Format("No answer within the time limit of %d ms.", FSettings.MaxTimeMs));
    return;
  }
  const TClock::time_point start = TClock::now();
  int status = 0;
  try {
    Send(AClient);
    status = AClient.Reply().StatusCode();
  } catch (const EIdHTTPProtocolException& e) {
    status = e.ReplyCode();
    if (status < 100 || status > 999) {
      FRequestMs += MsSince(start);
      End(0, ReasonOf(e));
      return;
    }
  } catch (const std::exception& e) {
    FRequestMs += MsSince(start);
    End(0, ReasonOf(e));
    return;
  }
  FRequestMs += MsSince(start);
  TIdHTTPResponse& reply = AClient.Reply();
  TakeAnswer(status, reply.Location, reply.WireHeaders().HeaderValue("Retry-After"));
}

void TUrlCheck::Send(TIdHTTP& AClient) {
  AClient.HandleRedirects = false;
  AClient.TotalTimeout =
      FSettings.MaxTimeMs > 0 ? int(std::max<int64_t>(1, FSettings.MaxTimeMs - FRequestMs)) : 0;
  // An error body is only read to keep the connection, like a discarded one.
  AClient.MaxErrorBodySize = AClient.MaxDiscardSize;
  if (FHead) {
    AClient.PerformRequest(hvHead, FUrl, nullptr, nullptr);
    return;
  }
  TIdBodySink discard(nullptr, AClient.MaxDiscardSize);
  try {
    AClient.PerformRequest(hvGet, FUrl, nullptr, &discard);
  } catch (const EIdBodyLimitReached&) {
    // The status is in; the rest of the body is not worth reading, and the
    // client closed the connection that still held it.
  }
}

void TUrlCheck::TakeAnswer(int AStatus, const std::string& ALocation,
                           const std::string& ARetryAfter) {
  FResult.Status = AStatus;
  if ((AStatus == 429 || AStatus == 503) && ScheduleRetry(ARetryAfter)) return;
  if (IsRedirect(AStatus, ALocation) && FollowRedirect(AStatus, ALocation)) return;
  if (FHead && HeadRefused(AStatus)) {
    FHead = false;
    FNotBefore = {};
    return;
  }
  if (FDone) return;
  End(AStatus, "");
}

bool TUrlCheck::ScheduleRetry(const std::string& ARetryAfter) {
  if (FRetries >= FSettings.Retries) return false;
  const std::optional<int64_t> asked = RetryAfterMs(ARetryAfter, std::chrono::system_clock::now());
  const int64_t wait = asked ? *asked : int64_t(FSettings.BackoffMs) << std::min(FRetries, 20);
  // A wait past what is left of the retry time is not waited at all: the
  // last answer stands.
  if (FWaitedMs + wait > FSettings.RetryMaxTimeMs) return false;
  ++FRetries;
  FWaitedMs += wait;
  FNotBefore = TClock::now() + std::chrono::milliseconds(wait);
  return true;
}

// False when the redirect ends the check (a loop, too many hops, a target
// that cannot be fetched): FDone is then set.
bool TUrlCheck::FollowRedirect(int AStatus, const std::string& ALocation) {
  if (int(FVisited.size()) > FSettings.MaxRedirects) {
    End(AStatus, Format("More than %d redirects.", FSettings.MaxRedirects));
    return false;
  }
  const std::string target(WithoutFragment(ResolveRedirect(FUrl, ALocation)));
  const TLinkClass kind = ClassifyLink(target);
  if (kind.Kind != lkHttp) {
    End(AStatus, "Redirect to a URL that cannot be checked: " + target);
    return false;
  }
  if (std::find(FVisited.begin(), FVisited.end(), target) != FVisited.end()) {
    End(AStatus, "Redirect loop at " + target);
    return false;
  }
  FVisited.push_back(target);
  FUrl = target;
  FNotBefore = {};
  return true;
}

void TUrlCheck::Fail(const std::string& AReason) {
  End(0, AReason);
}

void TUrlCheck::End(int AStatus, std::string AError) {
  FDone = true;
  FResult.Status = AStatus;
  FResult.Error = std::move(AError);
  FResult.Ok =
      FResult.Error.empty() && AStatus > 0 && (AStatus < 400 || FSettings.Accept.Contains(AStatus));
  FResult.Ms = FStarted == TClock::time_point{} ? 0 : MsSince(FStarted);
}
