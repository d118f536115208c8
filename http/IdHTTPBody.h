// How a response body is framed: by Content-Length, by chunked transfer
// coding, or by the server closing the connection; and the failure raised
// when the framing is broken or the body ends before its announced end.
//
// A body that cannot be delimited for sure is never handed out as if it
// were whole: every doubt raises EIdHTTPFramingError and the connection,
// whose state is then unknown, is not used again.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/Stream.h"
#include "http/IdHTTPLimits.h"
#include "http/IdHeaderList.h"
#include "tcp/IdTCPConnection.h"
#include "util/IdException.h"

// A body whose framing is broken or that ended before its announced end.
class EIdHTTPFramingError : public EIdException {
 public:
  using EIdException::EIdException;
};

// "Connection closed before the end of the body"
class EIdHTTPBodyEndedEarly : public EIdHTTPFramingError {
 public:
  EIdHTTPBodyEndedEarly() : EIdHTTPFramingError("Connection closed before the end of the body") {}
};

enum TIdBodyFramingKind { bfLength, bfChunked, bfUntilClose };

struct TIdBodyFraming {
  TIdBodyFramingKind Kind = bfUntilClose;
  // The byte count of bfLength.
  int64_t Length = 0;
  // Transfer-Encoding and Content-Length together: the message was framed
  // by the former, but whoever sent both cannot be trusted with the
  // connection afterwards.
  bool CloseAfter = false;
};

// The framing a response's header lines announce. Transfer-Encoding wins
// over Content-Length; a Content-Length that is not one decimal number, or
// a transfer coding this client cannot undo, raises EIdHTTPFramingError.
TIdBodyFraming BodyFramingOf(const TIdHeaderList& AHeaders);

// The size of a chunk-size line: hexadecimal digits, then nothing or chunk
// extensions (IsChunkExtensionList). A line of another form, or a size
// beyond 63 bits, raises EIdHTTPFramingError.
int64_t ParseChunkSizeLine(std::string_view ALine);

// Reads the body that AHeaders frame from AConnection into AStream; the
// trailer lines of a chunked body count as head lines of AHeadReader. True
// when the framing leaves the connection unfit for another request.
bool ReadResponseBody(TIdTCPConnection& AConnection, TIdHTTPHeadReader& AHeadReader,
                      const TIdHeaderList& AHeaders, TStream& AStream);
