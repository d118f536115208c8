// linkgrab-cli's parallel fetches, decoded bodies, extra request headers,
// own patterns and the progress meter, against scripted peers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/CliProgress.h"
#include "app/cli/CliRun.h"
#include "tests/app/CliRunner.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScriptedPeer.h"

namespace {

std::string UrlOf(const ScriptedPeer& APeer, const std::string& APath = "/") {
  return "http://127.0.0.1:" + std::to_string(APeer.Port()) + APath;
}

// Frames ABody with a Content-Length taken from its size, so "abc" becomes "HTTP/1.1 200
// OK\r\nContent-Length: 3\r\n\r\nabc".
std::string Response(const std::string& ABody, const std::string& AStatus = "200 OK") {
  return "HTTP/1.1 " + AStatus + "\r\nContent-Length: " + std::to_string(ABody.size()) +
         "\r\n\r\n" + ABody;
}

// One request answered after ADelayMs, then the connection stays open
// until the client closes it.
std::vector<ScriptStep> AnswerAfter(int ADelayMs, const std::string& AResponse) {
  // The delay only starts once the whole request head, ending in the blank line, has been read.
  return {ReadUntil("\r\n\r\n"), Stall(ADelayMs), Send(AResponse), ReadUntilClosed()};
}

TEST(CliParallel, BlocksComeInUrlOrderAndTheFirstFailureInUrlOrderCounts) {
  // The first URL answers last; the 404 of the second comes before it, and
  // the refused connection of the third before both.
  ScriptedPeer slow(AnswerAfter(600, Response("<a href=\"http://slow.example/1\">")));
  // The 404 body holds a link, which the expected stdout leaves out.
  ScriptedPeer missing(AnswerAfter(200, Response("gone http://not.listed/", "404 Not Found")));
  ScriptedPeer fast(AnswerAfter(0, Response("http://fast.example/a http://fast.example/b")));
  // No peer is scripted on this port, and the test expects the connection to it to be refused.
  const int closedPort = PeerProcess::FreeLoopbackPort();
  const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
  const std::vector<std::string> urls = {UrlOf(slow), UrlOf(missing), refused, UrlOf(fast)};

  // With -Z and room for four transfers, all URLs run at once; the 5 s read timeout is well above
  // the 600 ms stall, so the slow peer never times out.
  std::vector<std::string> args = {"-Z", "--parallel-max", "4", "--read-timeout", "5"};
  args.insert(args.end(), urls.begin(), urls.end());
  const auto start = std::chrono::steady_clock::now();
  const CliResult r = RunCli(args);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Status 1 goes with the 404 of the second URL, even though the refused third URL failed earlier
  // in time.
  EXPECT_EQ(r.Status, 1);
  // The slow peer's link comes first although the fast peer answered first, so output is held back
  // and released in URL order.
  EXPECT_EQ(r.Out, "http://slow.example/1\nhttp://fast.example/a\nhttp://fast.example/b\n");
  // Errors follow URL order too: the 404 line before the refused line.
  EXPECT_EQ(r.Err, "linkgrab-cli: " + urls[1] + ": HTTP/1.1 404 Not Found\nlinkgrab-cli: " +
                       refused + ": Socket Error # 10061 Connection refused.\n");
  // Concurrent: the delays overlap instead of adding up.
  EXPECT_LT(elapsed, std::chrono::milliseconds(800 + 600));
}

// AWindowBits picks zlib's framing: 15+16 gives gzip, 15 gives the zlib wrapper and -15 gives raw
// deflate, all at level 6.
std::string Compress(const std::string& AData, int AWindowBits) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, AWindowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound sizes the buffer so that a single Z_FINISH call fits all output, which is why one
  // deflate call must reach Z_STREAM_END.
  std::string out(deflateBound(&z, uLong(AData.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data()));
  z.avail_in = uInt(AData.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // Trims the buffer to the bytes deflate actually wrote.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Splits ABody into chunks of at most APiece bytes, each behind its size in lowercase hex. For
// example, 10000 bytes in 4000-byte pieces give "fa0", "fa0" and "7d0", and then the closing
// zero-size chunk.
std::string Chunked(const std::string& ABody, size_t APiece) {
  std::string out;
  for (size_t at = 0; at < ABody.size(); at += APiece) {
    const std::string piece = ABody.substr(at, APiece);
    char size[16];
    std::snprintf(size, sizeof size, "%zx", piece.size());
    out += std::string(size) + "\r\n" + piece + "\r\n";
  }
  return out + "0\r\n\r\n";
}

// A page of some size with links spread through it, so that the decoder
// meets more than one block of output.
std::string LinkPage() {
  // Each of the 20000 paragraphs holds one href, and its link is the only one LinksOf lists for
  // it.
  std::string page;
  for (int i = 0; i < 20000; ++i)
    page += "<p>text " + std::to_string(i) + " <a href=\"http://z.example/" + std::to_string(i) +
            "\">x</a></p>\n";
  return page;
}

// Gives the links of LinkPage in page order, one per line, which is the output expected from
// scanning that page.
std::string LinksOf(int ACount) {
  std::string links;
  for (int i = 0; i < ACount; ++i)
    links += "http://z.example/" + std::to_string(i) + "\n";
  return links;
}

TEST(CliCompressed, DecodesEachFramingAndAsksOnlyWhenTold) {
  const std::string page = LinkPage();
  // 15 + 16 = 31 selects the gzip wrapper.
  const std::string gzip = Compress(page, 15 + 16);
  const std::string zlib = Compress(page, 15);
  const std::string raw = Compress(page, -15);
  // Two gzip members one after the other are one body.
  const std::string twoMembers =
      Compress(page.substr(0, 1000), 31) + Compress(page.substr(1000), 31);
  struct Case {
    const char* Name;
    std::string Response;
  };
  // The cases cover each body framing with gzip (length, chunked, until close), both deflate
  // forms, the coding names written as "Deflate" and "x-gzip", and a body sent without any coding.
  const Case cases[] = {
      {"ContentLength", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                            std::to_string(gzip.size()) + "\r\n\r\n" + gzip},
      {"Chunked",
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
           Chunked(gzip, 4000)},
      {"UntilClose",
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r\n" + gzip},
      {"DeflateZlib", "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: " +
                          std::to_string(zlib.size()) + "\r\n\r\n" + zlib},
      {"DeflateRaw", "HTTP/1.1 200 OK\r\nContent-Encoding: Deflate\r\nContent-Length: " +
                         std::to_string(raw.size()) + "\r\n\r\n" + raw},
      {"TwoGzipMembers", "HTTP/1.1 200 OK\r\nContent-Encoding: x-gzip\r\nContent-Length: " +
                             std::to_string(twoMembers.size()) + "\r\n\r\n" + twoMembers},
      {"NotEncoded", Response(page)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The peer closes after sending, which is what ends the body in the UntilClose case.
    ScriptedPeer peer({ReadUntil("\r\n\r\n"), Send(c.Response), Close()});
    const CliResult r = RunCli({"--compressed", UrlOf(peer)});
    EXPECT_EQ(r.Status, 0) << r.Err;
    // The comparison uses EXPECT_TRUE so that a mismatch prints only the output size, not 20000
    // lines.
    EXPECT_TRUE(r.Out == LinksOf(20000)) << r.Out.size();
    EXPECT_EQ(r.Err, "");
    ASSERT_TRUE(peer.WaitDone());
    // Every case must have asked for both codings in its request.
    EXPECT_NE(peer.Received().find("\r\nAccept-Encoding: gzip, deflate\r\n"), std::string::npos);
  }
  // -o writes the decoded body; without --compressed nothing asks for a
  // coding, and what comes is saved as it came.
  ScriptedPeer peer({ReadUntil("\r\n\r\n"), Send(cases[1].Response), Accept(),
                     ReadUntil("\r\n\r\n"), Send(Response(gzip)), ReadUntilClosed()});
  // The first connection gets the chunked gzip response, and "-o -" must write out the decoded
  // page.
  const CliResult decoded = RunCli({"--compressed", "-o", "-", UrlOf(peer)});
  EXPECT_EQ(decoded.Status, 0) << decoded.Err;
  EXPECT_TRUE(decoded.Out == page);
  // The second connection gets the gzip bytes with no Content-Encoding header, so they are saved
  // unchanged.
  const CliResult plain = RunCli({"-o-", UrlOf(peer)});
  EXPECT_EQ(plain.Status, 0) << plain.Err;
  EXPECT_TRUE(plain.Out == gzip);
  ASSERT_TRUE(peer.WaitDone());
  const std::string received = peer.Received();
  // The first and last positions match only when the header appears at most once across both
  // requests, so the run without --compressed did not send it.
  EXPECT_EQ(received.find("Accept-Encoding"), received.rfind("Accept-Encoding"));
}

TEST(CliCompressed, ACorruptOrCutBodyIsAClearFailure) {
  const std::string gzip = Compress(LinkPage(), 31);
  std::string flipped = gzip;
  // XOR with 0x55 changes one byte in the middle of the compressed data.
  flipped[gzip.size() / 2] ^= 0x55;
  std::string badCrc = gzip;
  // A gzip trailer is four CRC-32 bytes and then four length bytes, so size-6 falls inside the
  // CRC. Flipping its low bit leaves the data whole, but the check fails.
  badCrc[gzip.size() - 6] ^= 0x01;
  // Half the stream is sent with Connection: close, so the body ends at the close in mid-stream.
  const std::string cut = gzip.substr(0, gzip.size() / 2);
  struct Case {
    const char* Name;
    std::string Response;
    std::string Reason;
  };
  const Case cases[] = {
      {"FlippedByte",
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
           std::to_string(flipped.size()) + "\r\n\r\n" + flipped,
       "Corrupt gzip body: "},
      {"BadChecksum",
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
           std::to_string(badCrc.size()) + "\r\n\r\n" + badCrc,
       "Corrupt gzip body: incorrect data check"},
      {"CutShort", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r\n" + cut,
       "Corrupt gzip body: the compressed data ends early"},
      {"NotGzipAtAll",
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 9\r\n\r\nplaintext",
       "Corrupt gzip body: incorrect header check"},
      {"UnknownCoding", "HTTP/1.1 200 OK\r\nContent-Encoding: br\r\nContent-Length: 4\r\n\r\nxxxx",
       "Content-Encoding \"br\" cannot be decoded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case runs twice: an empty string means links go to stdout, and "-" adds "-o -" to save
    // the body.
    for (const char* output : {"", "-"}) {
      SCOPED_TRACE(output);
      ScriptedPeer peer({ReadUntil("\r\n\r\n"), Send(c.Response), Close()});
      std::vector<std::string> args = {"--compressed", UrlOf(peer)};
      // The -o pair goes in front of the URL.
      if (*output != 0) args.insert(args.begin(), {"-o", output});
      const CliResult r = RunCli(args);
      EXPECT_EQ(r.Status, 2);
      EXPECT_TRUE(r.Err.starts_with("linkgrab-cli: " + UrlOf(peer) + ": " + c.Reason)) << r.Err;
      // The first newline must be the last character, so each failure is reported on exactly one
      // line.
      EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << r.Err;
      // The links go out as the body arrives: those before the fault (a
      // flipped byte may first decode to other bytes).
      if (*output == 0 && std::string_view(c.Name) != "FlippedByte") {
        // Whatever got out must be a prefix of the full link list, never a wrong or reordered
        // link.
        EXPECT_TRUE(LinksOf(20000).starts_with(r.Out)) << r.Out.size();
      }
    }
  }
}

// The link scan runs as the body arrives, in whatever pieces the framing
// and the reads cut it, and lists what a scan of the whole body lists.
TEST(CliStreaming, EveryFramingListsTheLinksOfTheWholeBody) {
  // A link of over 100000 characters is bound to span several reads and chunks.
  const std::string longLink = "http://long.example/" + std::string(100000, 'q');
  // The piece starts with a NUL, 18 characters counting it. The expected list stops at the long
  // link, so neither the link after the NUL nor the second page is listed.
  const std::string body =
      LinkPage() + longLink + " " + std::string("\0http://after.nul/", 18) + LinkPage();
  const std::string links = LinksOf(20000) + longLink + "\n";
  const std::string head = "HTTP/1.1 200 OK\r\n";
  // One script per framing: length-framed in 65000-byte sends, chunked in 777-byte chunks, and
  // until close in 3001-byte sends with no pause.
  const std::vector<ScriptStep> responses[] = {
      {Send(head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n"),
       SendPieces(body, 65000, 0)},
      {Send(head + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(body, 777))},
      {Send(head + "Connection: close\r\n\r\n"), SendPieces(body, 3001, 0), Close()},
  };
  for (const std::vector<ScriptStep>& response : responses) {
    // The trace shows the index of the framing: 0, 1 or 2.
    SCOPED_TRACE(&response - responses);
    std::vector<ScriptStep> script = {ReadUntil("\r\n\r\n")};
    script.insert(script.end(), response.begin(), response.end());
    script.push_back(ReadUntilClosed());
    ScriptedPeer peer(script);
    for (const char* pattern : {"", "h?ttp://[a-zA-Z0-9./]+"}) {
      std::vector<std::string> args = {UrlOf(peer)};
      if (*pattern != 0) args.insert(args.begin(), {"-e", pattern});
      const CliResult r = RunCli(args);
      EXPECT_EQ(r.Status, 0) << r.Err;
      EXPECT_TRUE(r.Out == links) << r.Out.size();
      if (*pattern == 0) break;
    }
  }
}

// --max-filesize: an announced length over it is refused before the body
// is read, arriving bytes (decoded ones with --compressed) past it end the
// transfer; a compression bomb then costs little.
TEST(CliLimits, MaxFileSizeRefusesLargeBodies) {
  // 64 MiB of zero bytes compresses to a small gzip body that decodes far past any of the limits
  // below.
  const std::string bomb = Compress(std::string(size_t(64) << 20, '\0'), 31);
  const std::string gzipHead = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                               std::to_string(bomb.size()) + "\r\n\r\n";
  struct Case {
    const char* Name;
    std::vector<ScriptStep> Script;
    std::vector<std::string> Args;
  };
  // 5000000 exceeds "4M" whether M means 10^6 or 2^20, and the 5 s stall shows the refusal came
  // from the header alone. The chunked 3000 bytes exceed "2k" on arrival.
  const Case cases[] = {
      {"announced",
       {ReadUntil("\r\n\r\n"), Send("HTTP/1.1 200 OK\r\nContent-Length: 5000000\r\n\r\nabc"),
        Stall(5000)},
       {"--max-filesize", "4M"}},
      {"arriving",
       {ReadUntil("\r\n\r\n"), Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                    Chunked(std::string(3000, 'x'), 1000))},
       {"--max-filesize", "2k"}},
      {"bomb",
       {ReadUntil("\r\n\r\n"), Send(gzipHead + bomb)},
       {"--compressed", "--max-filesize", "1M"}},
      {"bomb saved",
       {ReadUntil("\r\n\r\n"), Send(gzipHead + bomb)},
       {"--compressed", "--max-filesize", "1M", "-o", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<ScriptStep> script = c.Script;
    script.push_back(ReadUntilClosed());
    ScriptedPeer peer(script);
    std::vector<std::string> args = c.Args;
    args.push_back(UrlOf(peer));
    const auto start = std::chrono::steady_clock::now();
    const CliResult r = RunCli(args);
    // Every case must end well within 3 s, so neither waiting out the stall nor decoding the whole
    // bomb is allowed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
    // 63 is the status for the size limit in every case.
    EXPECT_EQ(r.Status, 63);
    EXPECT_EQ(r.Err, "linkgrab-cli: " + UrlOf(peer) + ": Maximum file size exceeded.\n");
    // Even when the body is saved to stdout, no more than 1 MiB of decoded output may be written.
    EXPECT_LE(r.Out.size(), size_t(1) << 20);
  }
  // Without a limit the bomb's first NUL ends the link scan; the rest is
  // decoded and dropped.
  ScriptedPeer peer({ReadUntil("\r\n\r\n"), Send(gzipHead + bomb), ReadUntilClosed()});
  // Decoding all 64 MiB succeeds, but zero bytes hold no link, so stdout stays empty.
  const CliResult r = RunCli({"--compressed", UrlOf(peer)});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "");
}

TEST(CliRequest, AgentHeadersAndAPatternOfOurOwn) {
  const std::string body = "see https://secure.example/x and http://plain.example/y.";
  ScriptedPeer peer({ReadUntil("\r\n\r\n"), Send(Response(body)), ReadUntilClosed()});
  // -A sets the User-Agent, each -H adds a header, and "Accept:" with no value removes that
  // header.
  const CliResult r = RunCli({"-A", "probe/2", "-H", "X-Trace: abc", "-H", "Accept:", "-e",
                              "h?ttps?://[^ ]+[a-z/]", UrlOf(peer, "/p")});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "https://secure.example/x\nhttp://plain.example/y\n");
  ASSERT_TRUE(peer.WaitDone());
  const std::string request = peer.Received();
  EXPECT_TRUE(request.starts_with("GET /p HTTP/1.1\r\n")) << request;
  EXPECT_NE(request.find("\r\nUser-Agent: probe/2\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nX-Trace: abc\r\n"), std::string::npos) << request;
  EXPECT_EQ(request.find("Accept:"), std::string::npos) << request;
}

TEST(CliRequest, MaxTimeEndsATricklingBody) {
  // 100 bytes, one every 50 ms: each wait is short, the whole is not.
  ScriptedPeer peer({ReadUntil("\r\n\r\n"), Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"),
                     SendPieces(std::string(100, 'x'), 1, 50), ReadUntilClosed()});
  const auto start = std::chrono::steady_clock::now();
  // The 1 s read timeout never trips because no single gap reaches it; only the 0.4 s overall
  // limit can end the transfer.
  const CliResult r = RunCli({"--max-time", "0.4", "--read-timeout", "1", UrlOf(peer)});
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.Status, 2);
  EXPECT_TRUE(r.Err.starts_with("linkgrab-cli: " + UrlOf(peer) + ": ")) << r.Err;
  EXPECT_LT(elapsed, std::chrono::milliseconds(2000));
  // The lower bound shows the transfer ran until about the 0.4 s limit rather than failing early.
  EXPECT_GE(elapsed, std::chrono::milliseconds(350));
}

TEST(CliProgress, TheMeterShowsBytesTotalRateAndTimeLeft) {
  std::ostringstream err;
  int64_t bytes = 0;
  auto now = std::chrono::steady_clock::time_point{};
  // The meter reads the byte count, a 4 MiB total and the clock through these callables, so the
  // test controls all three.
  TProgressMeter meter(
      err, [&] { return bytes; }, [] { return int64_t(4 * 1024 * 1024); }, [&] { return now; });
  bytes = 1024 * 1024;
  now += std::chrono::milliseconds(100);
  meter.Tick();  // too soon: nothing drawn
  EXPECT_EQ(err.str(), "");
  now += std::chrono::milliseconds(900);
  meter.Tick();
  // After 1 MiB in 1 s: 25 %, 1.0 MiB/s, and the 3 MiB left at that rate gives 3 s. Each draw
  // starts with "\r" so it overwrites the line before it.
  EXPECT_EQ(err.str(), "\r1.0 MiB of 4.0 MiB  25%  1.0 MiB/s  0:00:03 left");
  bytes = 4 * 1024 * 1024;
  now += std::chrono::seconds(1);
  // Finish draws 4 MiB over 2 s as a 2.0 MiB/s average with the total time, and ends the line with
  // a newline.
  meter.Finish();
  EXPECT_EQ(err.str(),
            "\r1.0 MiB of 4.0 MiB  25%  1.0 MiB/s  0:00:03 left"
            "\r4.0 MiB of 4.0 MiB 100%  2.0 MiB/s  0:00:02 in all\n");
}

TEST(CliProgress, OnlyForOutputToAFileWhileStderrIsATerminal) {
  // 300000 bytes are 292.97 KiB, which the meter shows as "293.0 KiB".
  const std::string body(300000, 'x');
  ScriptedPeer peer({ReadUntil("\r\n\r\n"), Send(Response(body)), Accept(), ReadUntil("\r\n\r\n"),
                     Send(Response(body)), Accept(), ReadUntil("\r\n\r\n"), Send(Response(body)),
                     ReadUntilClosed()});
  // The second argument asks for a stderr that counts as a terminal, which the meter needs in
  // order to draw.
  const CliResult meter = RunCli({"-o-", UrlOf(peer)}, true);
  EXPECT_EQ(meter.Status, 0);
  EXPECT_TRUE(meter.Err.starts_with("\r")) << meter.Err;
  EXPECT_NE(meter.Err.find("293.0 KiB of 293.0 KiB 100%"), std::string::npos) << meter.Err;
  EXPECT_TRUE(meter.Err.ends_with(" in all\n")) << meter.Err;
  // -s turns the meter off even with a terminal.
  EXPECT_EQ(RunCli({"-s", "-o-", UrlOf(peer)}, true).Err, "");
  // Without a terminal stderr, the meter is not drawn.
  EXPECT_EQ(RunCli({"-o-", UrlOf(peer)}, false).Err, "");
}

}  // namespace
