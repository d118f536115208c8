// The grammar of what a server sends (RFC 9112): the status line, the
// header lines and the chunk-size line. A response that breaks it is
// refused as soon as the line is read, before any body: a reply that does
// not start with a status line is no HTTP/1.x response (an HTTP/0.9 body,
// another protocol) and must not pass for one, and a header or chunk line
// that two parsers could read differently is how a response is smuggled.
//
// What the client sends is not checked here.
#pragma once

#include <cstdint>
#include <string_view>

#include "http/IdHTTPRecords.h"

// A response whose status line or header lines break the grammar. The
// message names the rule and quotes the line.
class EIdHTTPMalformedResponse : public EIdHTTPProtocolException {
 public:
  explicit EIdHTTPMalformedResponse(const std::string& AMessage)
      : EIdHTTPProtocolException(-1, AMessage, {}) {}
};

// The bytes of a token (RFC 9110 5.6.2).
bool IsTokenChar(char c);

// "HTTP/1.x", one blank, three digits, then the end of the line or one
// blank and the reason phrase (visible bytes, blanks and tabs; it may be
// empty). A status line that ends right after the code, without the
// blank, is taken too: servers send it, and it leaves nothing in doubt.
// Raises EIdHTTPMalformedResponse otherwise.
void CheckStatusLine(std::string_view ALine);

// A header line: a token, a colon right after it, and a value without NUL
// or CR bytes; or a continuation line (starting with a blank or a tab) when it
// follows a header line (AFirst false). Raises EIdHTTPMalformedResponse
// otherwise.
void CheckHeaderLine(std::string_view ALine, bool AFirst);

// The chunk extensions after a chunk size: any number of
//   BWS ";" BWS name [ BWS "=" BWS ( token / quoted-string ) ]
// and nothing else (RFC 9112 7.1.1).
bool IsChunkExtensionList(std::string_view AText);
