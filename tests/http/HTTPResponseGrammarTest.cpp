// The grammar of responses (RFC 9112) against a scripted peer: what real
// servers send is taken, and a status line, header line or chunk-size line
// that breaks the grammar fails before any body is handed out.

#include <gtest/gtest.h>

#include "http/IdHTTP.h"
#include "http/IdHTTPBody.h"
#include "http/IdHTTPResponseGrammar.h"
#include "tests/http/HTTPTestSupport.h"
#include "tests/support/ScriptedPeer.h"

namespace {

using HTTPResponseGrammarTest = ScriptedClientTest;

const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// The chunked body "hello" with AExtension after the size of its chunk.
std::string Chunk(const std::string& AExtension) {
  return kChunked + "5" + AExtension + "\r\nhello\r\n0\r\n\r\n";
}

enum Outcome { kBody, kMalformed, kFraming };

TEST_F(HTTPResponseGrammarTest, RawResponses) {
  struct Case {
    const char* Name;
    std::string Response;
    Outcome Expect;
    // The body for kBody, the exception's message otherwise.
    std::string Text;
  } cases[] = {
      // What servers send.
      {"HTTP/1.1", Ok("hello"), kBody, "hello"},
      {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", kBody, "hello"},
      {"empty reason", "HTTP/1.1 200 \r\nContent-Length: 5\r\n\r\nhello", kBody, "hello"},
      {"no reason", "HTTP/1.1 200\r\nContent-Length: 5\r\n\r\nhello", kBody, "hello"},
      {"reason with obs-text", "HTTP/1.1 200 \xc3\x9c\tok\r\nContent-Length: 5\r\n\r\nhello", kBody,
       "hello"},
      {"folded header", "HTTP/1.1 200 OK\r\nX-A: 1\r\n 2\r\nContent-Length: 5\r\n\r\nhello", kBody,
       "hello"},
      {"extension", Chunk(";name=value"), kBody, "hello"},
      {"extensions with BWS", Chunk(" ; a = b ;\tc"), kBody, "hello"},
      {"quoted extension", Chunk(";a=\"x;\\\"y\" ;b"), kBody, "hello"},

      // No status line.
      {"HTTP/0.9 body", "<html>hello</html>\r\n", kMalformed,
       "Invalid status line: <html>hello</html>"},
      {"empty status line", "\r\nContent-Length: 5\r\n\r\nhello", kMalformed,
       "Invalid status line: "},
      {"HTTP/2", "HTTP/2 200 OK\r\n\r\n", kMalformed, "Invalid status line: HTTP/2 200 OK"},
      {"lower-case name", "http/1.1 200 OK\r\n\r\n", kMalformed,
       "Invalid status line: http/1.1 200 OK"},
      {"another protocol", "ICY 200 OK\r\n\r\n", kMalformed, "Invalid status line: ICY 200 OK"},
      {"four digits", "HTTP/1.1 2000 OK\r\n\r\n", kMalformed,
       "Invalid status line: HTTP/1.1 2000 OK"},
      {"two digits", "HTTP/1.1 20 OK\r\n\r\n", kMalformed, "Invalid status line: HTTP/1.1 20 OK"},
      {"two blanks", "HTTP/1.1  200 OK\r\n\r\n", kMalformed,
       "Invalid status line: HTTP/1.1  200 OK"},
      {"reason without blank", "HTTP/1.1 200OK\r\n\r\n", kMalformed,
       "Invalid status line: HTTP/1.1 200OK"},
      {"control byte in reason", "HTTP/1.1 200 O\x01K\r\n\r\n", kMalformed,
       "Invalid status line: HTTP/1.1 200 O\x01K"},

      // Header lines.
      {"blank inside the name", "HTTP/1.1 200 OK\r\nContent Length: 5\r\n\r\nhello", kMalformed,
       "Invalid header line: Content Length: 5"},
      {"blank before the colon", "HTTP/1.1 200 OK\r\nContent-Length : 5\r\n\r\nhello", kMalformed,
       "Invalid header line: Content-Length : 5"},
      {"no colon", "HTTP/1.1 200 OK\r\nhello\r\n\r\n", kMalformed, "Invalid header line: hello"},
      {"empty name", "HTTP/1.1 200 OK\r\n: 5\r\n\r\n", kMalformed, "Invalid header line: : 5"},
      {"fold before any header", "HTTP/1.1 200 OK\r\n X: 1\r\n\r\n", kMalformed,
       "Invalid header line:  X: 1"},
      {"NUL in a value", std::string("HTTP/1.1 200 OK\r\nX: a\0b\r\n\r\n", 27), kMalformed,
       std::string("Invalid header line: X: a\0b", 27)},

      // Chunk-size lines.
      {"blank after the size", Chunk(" "), kFraming, "Invalid chunk size line: 5 "},
      {"word after the size", Chunk(" x"), kFraming, "Invalid chunk size line: 5 x"},
      {"semicolon alone", Chunk(";"), kFraming, "Invalid chunk size line: 5;"},
      {"extension without name", Chunk(";=x"), kFraming, "Invalid chunk size line: 5;=x"},
      {"extension without value", Chunk(";a="), kFraming, "Invalid chunk size line: 5;a="},
      {"unbalanced quote", Chunk(";a=\"x"), kFraming, "Invalid chunk size line: 5;a=\"x"},
      {"blank inside a value", Chunk(";a=b c"), kFraming, "Invalid chunk size line: 5;a=b c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScriptedPeer peer({ReadUntil(kEndOfHead), Send(c.Response), Stall(50), Close()});
    std::string url = LoopbackUrl(peer.Port(), "/");
    switch (c.Expect) {
      case kBody:
        EXPECT_EQ(http.FetchText(url), c.Text);
        break;
      case kMalformed:
        try {
          http.FetchText(url);
          ADD_FAILURE() << "no exception";
        } catch (const EIdHTTPMalformedResponse& e) {
          EXPECT_EQ(e.Message(), c.Text);
          EXPECT_EQ(e.ReplyCode(), -1);
          EXPECT_EQ(e.ReplyBody(), "");
        }
        break;
      case kFraming:
        try {
          http.FetchText(url);
          ADD_FAILURE() << "no exception";
        } catch (const EIdHTTPFramingError& e) {
          EXPECT_EQ(e.Message(), c.Text);
        }
        break;
    }
    if (c.Expect != kBody) {
      EXPECT_FALSE(http.IsConnected());
    }
    EXPECT_EQ(http.PassNumber(), 0);
  }
}

}  // namespace
