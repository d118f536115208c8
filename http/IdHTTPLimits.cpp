// The client's limits on what a server may send, and on how long a whole
// request may take. A server controls the size of a head, the number of
// interim answers and of cookies, and the pace of its bytes; each of these
// is bounded by a setting of the client, so that no server can hold a
// request, or the memory it takes, without end.

#include <algorithm>

#include "base/Format.h"
#include "http/IdHTTP.h"

std::string TIdCustomHTTP::ReadStatusLine(bool AInterim) {
  if (!AInterim) {
    FBudget = {};
  } else if (++FBudget.InterimResponses > MaxInterimResponses) {
    throw EIdHTTPLimitExceeded(
        Format("More than %d interim responses (MaxInterimResponses).", MaxInterimResponses));
  }
  FBudget.HeadSize = 0;
  FBudget.HeadLines = 0;
  return ReadHeadLine();
}

std::string TIdCustomHTTP::ReadHeadLine() {
  std::string line = ReadLine();
  FBudget.HeadSize += int64_t(line.size()) + 2;
  if (FBudget.HeadSize > MaxHeadSize) {
    throw EIdHTTPLimitExceeded(
        Format("Response head larger than %d bytes (MaxHeadSize).", MaxHeadSize));
  }
  if (++FBudget.HeadLines > MaxHeadLines) {
    throw EIdHTTPLimitExceeded(
        Format("Response head longer than %d lines (MaxHeadLines).", MaxHeadLines));
  }
  return line;
}

void TIdCustomHTTP::CountResponseCookies(int ACount) {
  FBudget.Cookies += ACount;
  if (FBudget.Cookies > MaxResponseCookies) {
    throw EIdHTTPLimitExceeded(
        Format("Response sets more than %d cookies (MaxResponseCookies).", MaxResponseCookies));
  }
}

// The connect (and with it a SOCKS negotiation and a TLS handshake, which
// the connect's time limit bounds too) gets no more than what is left of
// TotalTimeout.
void TIdCustomHTTP::ConnectWithinTotalTimeout() {
  if (!HasDeadline()) {
    EstablishConnection(ConnectTimeout);
    return;
  }
  CheckDeadline();
  const int left = DeadlineRemaining();
  try {
    EstablishConnection(ConnectTimeout > 0 ? std::min(ConnectTimeout, left) : left);
  } catch (const EIdException&) {
    // A connect cut short by the deadline fails for that reason.
    CheckDeadline();
    throw;
  }
}
