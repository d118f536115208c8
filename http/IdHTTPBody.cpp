// The body reader of the HTTP client: a body framed by Content-Length, by
// chunked transfer coding, or by the server closing the connection.

#include "http/IdHTTPBody.h"

#include <cstdint>
#include <limits>

#include "base/CaseText.h"
#include "base/Format.h"
#include "base/Strings.h"
#include "http/IdHTTPResponseGrammar.h"
#include "tcp/IdSocketHandle.h"

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void RaiseInvalidChunkSize(std::string_view ALine) {
  throw EIdHTTPFramingError(Format("Invalid chunk size line: %s", std::string(ALine)));
}

// Content-Length: one or more decimal digits and nothing else (the line's
// surrounding blanks are gone already).
bool TryParseLength(std::string_view AText, int64_t& AValue) {
  if (AText.empty()) return false;
  int64_t value = 0;
  for (char c : AText) {
    if (c < '0' || c > '9') return false;
    int digit = c - '0';
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  AValue = value;
  return true;
}

// Every Content-Length line must name the same number: two different
// lengths leave it open where the body ends.
int64_t ContentLengthOf(const TStringList& AValues) {
  int64_t length = -1;
  for (int i = 0; i < AValues.Count(); ++i) {
    int64_t value = 0;
    if (!TryParseLength(AValues[i], value) || (length >= 0 && value != length)) {
      throw EIdHTTPFramingError(Format("Invalid Content-Length: %s", AValues[i]));
    }
    length = value;
  }
  return length;
}

// The transfer codings of all Transfer-Encoding lines, in order.
std::vector<std::string> TransferCodingsOf(const TStringList& AValues) {
  std::vector<std::string> codings;
  for (int i = 0; i < AValues.Count(); ++i) {
    for (std::string& coding : HeaderTokens(AValues[i]))
      codings.push_back(std::move(coding));
  }
  return codings;
}

}  // namespace

TIdBodyFraming BodyFramingOf(const TIdHeaderList& AHeaders) {
  TStringList encodings;
  TStringList lengths;
  AHeaders.ExtractHeaderValues("Transfer-Encoding", &encodings);
  AHeaders.ExtractHeaderValues("Content-Length", &lengths);
  TIdBodyFraming framing;
  if (encodings.Count() > 0) {
    // Only chunked can be undone here; "identity" is the old name for no
    // coding at all. A body in any other coding would reach the caller
    // still encoded.
    std::vector<std::string> codings = TransferCodingsOf(encodings);
    for (const std::string& coding : codings) {
      if (!SameText(coding, "chunked") && !SameText(coding, "identity")) {
        throw EIdHTTPFramingError(Format("Unsupported transfer coding: %s", coding));
      }
    }
    // Without chunked as the last coding only the close ends the body.
    framing.Kind =
        !codings.empty() && SameText(codings.back(), "chunked") ? bfChunked : bfUntilClose;
    framing.CloseAfter = lengths.Count() > 0;
    return framing;
  }
  int64_t length = ContentLengthOf(lengths);
  if (length >= 0) {
    framing.Kind = bfLength;
    framing.Length = length;
  }
  return framing;
}

int64_t ParseChunkSizeLine(std::string_view ALine) {
  int64_t size = 0;
  size_t digits = 0;
  for (; digits < ALine.size(); ++digits) {
    int digit = HexDigitValue(ALine[digits]);
    if (digit < 0) break;
    if (size > (std::numeric_limits<int64_t>::max() - digit) / 16) RaiseInvalidChunkSize(ALine);
    size = size * 16 + digit;
  }
  if (digits == 0 || !IsChunkExtensionList(ALine.substr(digits))) RaiseInvalidChunkSize(ALine);
  return size;
}

namespace {

// Exactly ACount bytes; fewer, because the server closed, is an error.
void ReadExactBody(TIdTCPConnection& AConnection, TStream& ABody, int64_t ACount) {
  if (ACount <= 0) return;
  int64_t start = ABody.Position();
  AConnection.ReadIntoStream(ABody, ACount, false);
  if (ABody.Position() - start != ACount) throw EIdHTTPBodyEndedEarly();
}

void ReadChunkedBody(TIdTCPConnection& AConnection, TIdHTTPHeadReader& AHeadReader,
                     TStream& ABody) {
  AConnection.ReportStatus(stText, {std::string_view("Chunk Started")});
  for (int64_t size = ParseChunkSizeLine(AConnection.ReadLine()); size > 0;
       size = ParseChunkSizeLine(AConnection.ReadLine())) {
    ReadExactBody(AConnection, ABody, size);
    if (!AConnection.ReadLine().empty()) {
      throw EIdHTTPFramingError("Chunk data not followed by a line end");
    }
  }
  // The trailer lines up to the empty line that ends the message; left on
  // the connection they would be read as the next response. They count
  // toward the limits of the response head, so they cannot go on forever.
  while (!AHeadReader.ReadHeadLine().empty()) {
  }
}

}  // namespace

bool ReadResponseBody(TIdTCPConnection& AConnection, TIdHTTPHeadReader& AHeadReader,
                      const TIdHeaderList& AHeaders, TStream& AStream) {
  TIdBodyFraming framing = BodyFramingOf(AHeaders);
  try {
    switch (framing.Kind) {
      case bfLength:
        ReadExactBody(AConnection, AStream, framing.Length);
        break;
      case bfChunked:
        ReadChunkedBody(AConnection, AHeadReader, AStream);
        break;
      case bfUntilClose:
        AConnection.ReadIntoStream(AStream, -1, true);
        break;
    }
  } catch (const EIdConnClosedGracefully&) {
    throw EIdHTTPBodyEndedEarly();
  }
  return framing.CloseAfter;
}
