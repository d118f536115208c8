// The client's limits on what a server may send, and the reader of a
// response head that holds a response to them. A server controls the size
// of a head, the number of interim answers and of cookies; each of these is
// bounded by a setting, so that no server can take the memory or the time
// of a request without end.
#pragma once

#include <cstdint>
#include <string>

#include "tcp/IdTCPConnection.h"
#include "util/IdException.h"

// The failure of a response that passes one of the limits. The message
// names the limit and the setting that holds it.
class EIdHTTPLimitExceeded : public EIdException {
 public:
  using EIdException::EIdException;
};

// The limits, as settings of the client (EIdHTTPLimitExceeded names the
// setting that was passed).
struct TIdHTTPLimits {
  // Bytes of one response head: status line and header lines (and the
  // trailer lines of a chunked body), each line end counted as two bytes.
  // Browsers stop at a few hundred KiB; an nginx in front of a site passes
  // no more than 8 KiB by default.
  int MaxHeadSize = 256 * 1024;
  // Lines of one response head, the status line (and trailer lines)
  // included.
  int MaxHeadLines = 1000;
  // Interim (1xx) responses before the final one of a request.
  int MaxInterimResponses = 100;
  // Set-Cookie and Set-Cookie2 values of one response, its interim
  // responses included (a browser keeps 180 cookies of a domain at most).
  int MaxResponseCookies = 180;
  // Bytes of an error body kept for EIdHTTPProtocolException; the
  // connection of a longer one is closed instead of read to its end.
  int64_t MaxErrorBodySize = 1024 * 1024;
  // Bytes of a body nobody keeps (a redirect's, an answered challenge's)
  // that are read to keep the connection; past them it is closed instead.
  int64_t MaxDiscardSize = 64 * 1024;
  // Bytes of a body the client holds in memory for the caller (FetchText,
  // or a memory or string stream given to FetchToStream); 0: no limit. A
  // longer one fails, by its Content-Length before it is read or as its
  // bytes arrive, and its connection is closed. A body written to any
  // other stream (a file) is not held and not limited.
  int64_t MaxBodySize = 256 * 1024 * 1024;
};

// The message of a held body past MaxBodySize.
std::string BodyTooLargeText(int64_t AMaxBodySize);

// Reads the lines of response heads from a connection and counts them
// against the limits. One budget covers a final response and the interim
// responses before it.
class TIdHTTPHeadReader {
 public:
  TIdHTTPHeadReader(TIdTCPConnection& AConnection, const TIdHTTPLimits& ALimits);

  // The status line of a response; AInterim: one that follows an interim
  // response of the same request.
  std::string ReadStatusLine(bool AInterim);
  // One line of a head (or of a chunked body's trailer).
  std::string ReadHeadLine();
  // The Set-Cookie values of one head, counted with those of the heads
  // before it.
  void CountCookies(int ACount);

 private:
  TIdTCPConnection& FConnection;
  const TIdHTTPLimits& FLimits;
  int64_t FHeadSize = 0;
  int FHeadLines = 0;
  int FInterimResponses = 0;
  int FCookies = 0;
};
