/*
 * Counts the bytes and lines of each response head, the interim responses of a request and the
 * cookies it sets, and throws EIdHTTPLimitExceeded once a count passes its setting. A status line
 * starts a new head. A final one (AInterim false) also resets the interim and cookie counts, so
 * each request's first head must be read that way.
 */
#include "http/IdHTTPLimits.h"

#include "base/Format.h"

TIdHTTPHeadReader::TIdHTTPHeadReader(TIdTCPConnection& AConnection, const TIdHTTPLimits& ALimits)
    : FConnection(AConnection), FLimits(ALimits) {}

std::string TIdHTTPHeadReader::ReadStatusLine(bool AInterim) {
  if (!AInterim) {
    FInterimResponses = 0;
    FCookies = 0;
  } else if (++FInterimResponses > FLimits.MaxInterimResponses) {
    throw EIdHTTPLimitExceeded(Format("More than %d interim responses (MaxInterimResponses).",
                                      FLimits.MaxInterimResponses));
  }
  FHeadSize = 0;
  FHeadLines = 0;
  return ReadHeadLine();
}

std::string TIdHTTPHeadReader::ReadHeadLine() {
  std::string line = FConnection.ReadLine();
  // The line end counts as two bytes: a 10-byte line adds 12.
  FHeadSize += int64_t(line.size()) + 2;
  if (FHeadSize > FLimits.MaxHeadSize) {
    throw EIdHTTPLimitExceeded(
        Format("Response head larger than %d bytes (MaxHeadSize).", FLimits.MaxHeadSize));
  }
  if (++FHeadLines > FLimits.MaxHeadLines) {
    throw EIdHTTPLimitExceeded(
        Format("Response head longer than %d lines (MaxHeadLines).", FLimits.MaxHeadLines));
  }
  return line;
}

void TIdHTTPHeadReader::CountCookies(int ACount) {
  FCookies += ACount;
  if (FCookies > FLimits.MaxResponseCookies) {
    throw EIdHTTPLimitExceeded(Format("Response sets more than %d cookies (MaxResponseCookies).",
                                      FLimits.MaxResponseCookies));
  }
}

std::string BodyTooLargeText(int64_t AMaxBodySize) {
  return Format("Response body larger than %d bytes (MaxBodySize).", AMaxBodySize);
}
