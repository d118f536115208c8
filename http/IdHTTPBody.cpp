// The body reader of the HTTP client: a body framed by Content-Length, by
// chunked transfer coding, or by the server closing the connection.

#include <cstdint>
#include <limits>

#include "http/IdHTTP.h"
#include "tcp/IdSocketHandle.h"

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A chunk size: hexadecimal digits only. Anything else, and a size that
// does not fit an integer, is 0, which ends the body.
int ParseChunkSize(std::string_view AText) {
  if (AText.empty()) return 0;
  int64_t value = 0;
  for (char c : AText) {
    int digit = HexDigitValue(c);
    if (digit < 0) return 0;
    value = value * 16 + digit;
    if (value > std::numeric_limits<int32_t>::max()) return 0;
  }
  return int(value);
}

}  // namespace

void TIdCustomHTTP::ReadBody(TIdHTTPResponse& AResponse) {
  TStream* body = AResponse.BodyStream;
  if (body == nullptr) return;
  if (AResponse.ContentLength() > 0) {
    try {
      ReadIntoStream(*body, AResponse.ContentLength(), false);
    } catch (const EIdConnClosedGracefully&) {
      // A server that closes early ends the body short.
    }
    return;
  }
  if (AResponse.WireHeaders().HeaderValue("Transfer-Encoding").find("chunked") !=
      std::string::npos) {
    ReadChunkedBody(*body);
    return;
  }
  if (!AResponse.ContentLengthKnown) ReadIntoStream(*body, -1, true);
}

void TIdCustomHTTP::ReadChunkedBody(TStream& ABody) {
  ReportStatus(stText, {std::string_view("Chunk Started")});
  for (int size = ReadChunkSize(); size > 0; size = ReadChunkSize()) {
    ReadIntoStream(ABody, size, false);
    ReadLine();
  }
  // The trailer lines up to the empty line that ends the message; left on
  // the connection they would be read as the next response.
  while (!ReadLine().empty()) {
  }
}

int TIdCustomHTTP::ReadChunkSize() {
  std::string line = ReadLine();
  // A chunk extension (after ";") carries nothing this client uses.
  size_t end = line.find_first_of(" ;");
  if (end != std::string::npos) line.resize(end);
  return ParseChunkSize(line);
}
