// Servers that try to hold the client without end: an endless head, endless
// interim answers, an endless error body, bytes trickled one by one. Each
// must fail with a clear exception, soon, and without the client's memory
// growing with what the server sends.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "http/IdHTTP.h"
#include "tests/http/HTTPTestSupport.h"
#include "tests/support/ExpectError.h"
#include "tests/support/ScriptedPeer.h"

namespace {

std::string Repeat(int ACount, const std::function<std::string(int)>& APiece) {
  std::string text;
  for (int i = 0; i < ACount; ++i)
    text += APiece(i);
  return text;
}

// Kilobytes of a line of /proc/self/status ("VmHWM:", "VmRSS:"); -1 when it
// cannot be read.
long long StatusKb(const std::string& AField) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(AField, 0) == 0) return std::stoll(line.substr(AField.size()));
  }
  return -1;
}

// Starts a fresh peak-memory measurement; false where the system offers
// none.
bool ResetPeakMemory() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return bool(out);
}

template <class E>
bool Is(const std::exception& AError) {
  return dynamic_cast<const E*>(&AError) != nullptr;
}

struct HostileCase {
  const char* Name;
  std::vector<ScriptStep> Script;
  std::function<void(TIdHTTP&)> Settings;
  std::function<bool(const std::exception&)> Kind;
  std::string Message;
};

std::vector<HostileCase> Cases() {
  const std::string endlessBody(8 << 20, 'e');
  return {
      {"endless header lines",
       {ReadUntil(kEndOfHead),
        Send("HTTP/1.1 200 OK\r\n" + Repeat(5000,
                                            [](int i) {
                                              return "X-Filler-" + std::to_string(i) + ": " +
                                                     std::string(1000, 'f') + "\r\n";
                                            })),
        Stall(10000)},
       {},
       Is<EIdHTTPLimitExceeded>,
       "Response head larger than 262144 bytes (MaxHeadSize)."},
      {"endless short header lines",
       {ReadUntil(kEndOfHead),
        Send("HTTP/1.1 200 OK\r\n" + Repeat(100000, [](int) { return std::string("a: b\r\n"); })),
        Stall(10000)},
       {},
       Is<EIdHTTPLimitExceeded>,
       "Response head longer than 1000 lines (MaxHeadLines)."},
      {"endless interim answers, each setting a cookie",
       {ReadUntil(kEndOfHead),
        Send(Repeat(5000,
                    [](int i) {
                      return "HTTP/1.1 100 Continue\r\nSet-Cookie: c" + std::to_string(i) +
                             "=v; path=/\r\n\r\n";
                    })),
        Stall(10000)},
       {},
       Is<EIdHTTPLimitExceeded>,
       "More than 100 interim responses (MaxInterimResponses)."},
      {"one response setting endless cookies",
       {ReadUntil(kEndOfHead),
        Send("HTTP/1.1 200 OK\r\n" +
             Repeat(900, [](int i) { return "Set-Cookie: c" + std::to_string(i) + "=v\r\n"; }) +
             "Content-Length: 0\r\n\r\n"),
        Stall(10000)},
       {},
       Is<EIdHTTPLimitExceeded>,
       "Response sets more than 180 cookies (MaxResponseCookies)."},
      {"endless trailer lines",
       {ReadUntil(kEndOfHead),
        Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n" +
             Repeat(100000, [](int) { return std::string("T: v\r\n"); })),
        Stall(10000)},
       {},
       Is<EIdHTTPLimitExceeded>,
       "Response head longer than 1000 lines (MaxHeadLines)."},
      {"endless error body",
       {ReadUntil(kEndOfHead), Send("HTTP/1.1 500 Oops\r\n\r\n" + endlessBody), Stall(10000)},
       {},
       Is<EIdHTTPProtocolException>,
       "HTTP/1.1 500 Oops"},
      {"body trickled byte by byte",
       {ReadUntil(kEndOfHead), Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"),
        SendPieces(std::string(100, 'x'), 1, 50)},
       [](TIdHTTP& AHttp) { AHttp.TotalTimeout = 600; },
       Is<EIdTotalTimeout>,
       "Total timeout of 600 ms exceeded."},
      {"head trickled byte by byte",
       {ReadUntil(kEndOfHead),
        SendPieces("HTTP/1.1 200 OK\r\nX-Slow: " + std::string(100, 's'), 1, 50)},
       [](TIdHTTP& AHttp) { AHttp.TotalTimeout = 600; },
       Is<EIdTotalTimeout>,
       "Total timeout of 600 ms exceeded."},
  };
}

TEST(HTTPHostileServerTest, EachFailsSoonWithAClearException) {
  for (HostileCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    ScriptedPeer peer(std::move(c.Script), 15000);
    TIdHTTP http;
    // Each wait alone would allow a server all the time it takes.
    http.ReadTimeout = 5000;
    if (c.Settings) c.Settings(http);
    const bool measured = ResetPeakMemory();
    const long long before = StatusKb("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    try {
      http.FetchText(LoopbackUrl(peer.Port(), "/"));
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      EXPECT_TRUE(c.Kind(e)) << e.what();
      EXPECT_EQ(std::string(e.what()), c.Message);
      if (auto* protocol = dynamic_cast<const EIdHTTPProtocolException*>(&e)) {
        // The part kept for the exception, and not a byte more.
        EXPECT_EQ(protocol->ReplyBody().size(), size_t(http.MaxErrorBodySize));
      }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    if (measured && before > 0) {
      EXPECT_LT(StatusKb("VmHWM:") - before, 64 * 1024);
    }
    // What the server left unread must not become the next response.
    EXPECT_FALSE(http.IsConnected());
    EXPECT_EQ(http.PassNumber(), 0);
  }
}

// The limits are settings: a server within them is served, one past a
// lowered limit fails.
TEST(HTTPHostileServerTest, LimitsFollowTheirSettings) {
  const std::string response =
      "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n"
      "Set-Cookie: b=2\r\nContent-Length: 2\r\n\r\nok";
  struct Case {
    const char* Name;
    std::function<void(TIdHTTP&)> Lower;
    std::string Message;
  } cases[] = {
      {"head size", [](TIdHTTP& h) { h.MaxHeadSize = 40; },
       "Response head larger than 40 bytes (MaxHeadSize)."},
      {"head lines", [](TIdHTTP& h) { h.MaxHeadLines = 3; },
       "Response head longer than 3 lines (MaxHeadLines)."},
      {"interim responses", [](TIdHTTP& h) { h.MaxInterimResponses = 0; },
       "More than 0 interim responses (MaxInterimResponses)."},
      {"cookies", [](TIdHTTP& h) { h.MaxResponseCookies = 1; },
       "Response sets more than 1 cookies (MaxResponseCookies)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScriptedPeer peer(
        {ReadUntil(kEndOfHead), Send(response), Accept(), ReadUntil(kEndOfHead), Send(response)});
    TIdHTTP http;
    http.ReadTimeout = 5000;
    EXPECT_EQ(http.FetchText(LoopbackUrl(peer.Port(), "/")), "ok");
    http.CloseConnection();
    c.Lower(http);
    try {
      http.FetchText(LoopbackUrl(peer.Port(), "/"));
      ADD_FAILURE() << "no exception";
    } catch (const EIdHTTPLimitExceeded& e) {
      EXPECT_STREQ(e.what(), c.Message.c_str());
    }
  }
}

TEST(HTTPHostileServerTest, ErrorBodyWithinTheLimitKeepsTheConnection) {
  const std::string page(5000, 'p');
  ScriptedPeer peer(
      {ReadUntil(kEndOfHead), Send("HTTP/1.1 404 Not Found\r\nContent-Length: 5000\r\n\r\n" + page),
       ReadUntil(kEndOfHead), Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")});
  TIdHTTP http;
  http.ReadTimeout = 5000;
  EIdHTTPProtocolException e =
      ExpectProtocolError([&] { http.FetchText(LoopbackUrl(peer.Port(), "/")); });
  EXPECT_EQ(e.ReplyBody(), page);
  EXPECT_TRUE(http.IsConnected());
  EXPECT_EQ(http.FetchText(LoopbackUrl(peer.Port(), "/")), "ok");
  EXPECT_EQ(peer.Accepted(), 1);
}

// The limit covers the whole request: a redirect's pass and the next one's
// body share it.
TEST(HTTPHostileServerTest, TotalTimeoutSpansRedirects) {
  ScriptedPeer peer({ReadUntil(kEndOfHead), Stall(300),
                     Send("HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n"),
                     ReadUntil(kEndOfHead), Stall(300),
                     Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345"), Stall(3000)});
  TIdHTTP http;
  http.ReadTimeout = 500;
  http.HandleRedirects = true;
  http.TotalTimeout = 800;
  const auto start = std::chrono::steady_clock::now();
  ExpectError<EIdTotalTimeout>([&] { http.FetchText(LoopbackUrl(peer.Port(), "/")); },
                               "Total timeout of 800 ms exceeded.");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(750));
  EXPECT_LT(took, std::chrono::milliseconds(2000));
  EXPECT_FALSE(http.HasDeadline());
  // Within its time a request is not touched by the limit, and the limit
  // of one request does not run on into the next.
  ScriptedPeer quick(
      {ReadUntil(kEndOfHead), Stall(400), Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")});
  EXPECT_EQ(http.FetchText(LoopbackUrl(quick.Port(), "/")), "ok");
}

// A server that takes none of a large upload holds the send, not a read:
// the limit bounds that wait too.
TEST(HTTPHostileServerTest, TotalTimeoutEndsAnUploadNobodyReads) {
  ScriptedPeer peer({Stall(5000)});
  TIdHTTP http;
  http.TotalTimeout = 500;
  TStringStream upload(std::string(64 << 20, 'u'));
  TStringStream answer;
  const auto start = std::chrono::steady_clock::now();
  ExpectError<EIdTotalTimeout>(
      [&] { http.PerformRequest(hvPost, LoopbackUrl(peer.Port(), "/"), &upload, &answer); },
      "Total timeout of 500 ms exceeded.");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  EXPECT_FALSE(http.IsConnected());
}

}  // namespace
