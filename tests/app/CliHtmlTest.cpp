// linkgrab-cli --html and the listing options (--unique, --json,
// --accept-regex, --reject-regex, --input-file) against scripted peers,
// with -L, -Z, --compressed and a proxy.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/CliRun.h"
#include "tests/app/CliRunner.h"
#include "tests/support/ScriptedPeer.h"

namespace {

std::string Origin(const ScriptedPeer& APeer) {
  return "http://127.0.0.1:" + std::to_string(APeer.Port());
}

std::string Response(const std::string& ABody, const std::string& AHead = "") {
  return "HTTP/1.1 200 OK\r\n" + AHead + "Content-Length: " + std::to_string(ABody.size()) +
         "\r\n\r\n" + ABody;
}

// The same response to ATimes requests, each on a connection of its own.
std::vector<ScriptStep> Serve(const std::string& AResponse, int ATimes) {
  // With ATimes at 2 the steps are ReadUntil, Send, Accept, ReadUntil, Send, ReadUntilClosed: the
  // first request comes on the connection the peer already has, and each later one on a newly
  // accepted connection.
  std::vector<ScriptStep> steps;
  for (int i = 0; i < ATimes; ++i) {
    if (i > 0) steps.push_back(Accept());
    steps.push_back(ReadUntil("\r\n\r\n"));
    steps.push_back(Send(AResponse));
  }
  steps.push_back(ReadUntilClosed());
  return steps;
}

std::string Gzip(const std::string& AData) {
  z_stream z{};
  // A window of 31 is 15 bits plus 16, which makes zlib write a gzip header and trailer. The
  // output is sized by deflateBound so that one Z_FINISH call can finish, and is then cut to
  // total_out.
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(AData.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data()));
  z.avail_in = uInt(AData.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The expected listing shows which parts of this page give links: the title text, the svg link,
// the comment, the script text and the mailto link give none, while relative links resolve against
// the base "/docs/" and "&amp;" is decoded.
constexpr const char* Page =
    "<html><head><title><a href=no></title><base href=\"/docs/\"></head><body>\n"
    "<a href=\"a.html\">A</a> <a href='b.html?x=1&amp;y=2'>B</a>\n"
    "<img src=\"a.html\" srcset=\"i.png 1x, j.png 2x\"><a href=\"mailto:x@y\">m</a>\n"
    "<svg><a href=\"no.html\"/></svg><a href=\"https://other.example/\">o</a>\n"
    "<!-- <a href=\"no2.html\"> --><script>\"<a href='no3.html'>\"</script></body></html>\n";

TEST(CliHtml, LinksResolvedAgainstTheBaseAndTheListingOptions) {
  // Served twice because the test runs the client twice, each run on its own connection.
  ScriptedPeer peer(Serve(Response(Page), 2));
  const std::string docs = Origin(peer) + "/docs/";
  const CliResult plain = RunCli({"--html", Origin(peer) + "/page.html"});
  EXPECT_EQ(plain.Status, 0) << plain.Err;
  // Links come in document order, and without --unique a repeat such as a.html from the img is
  // kept.
  EXPECT_EQ(plain.Out, docs + "a.html\n" + docs + "b.html?x=1&y=2\n" + docs + "a.html\n" + docs +
                           "i.png\n" + docs + "j.png\nhttps://other.example/\n");

  // --accept-regex drops the other.example link, --reject-regex drops the two images, and --unique
  // drops the img's a.html, so only two lines remain.
  const CliResult listed = RunCli({"--html", "--unique", "--json", "--accept-regex", "docs",
                                   "--reject-regex", "png$", Origin(peer) + "/page.html"});
  EXPECT_EQ(listed.Status, 0) << listed.Err;
  const std::string page = "\",\"page\":\"" + Origin(peer) + "/page.html\"";
  EXPECT_EQ(listed.Out, "{\"url\":\"" + docs + "a.html" + page +
                            ",\"element\":\"a\",\"attribute\":\"href\"}\n"
                            "{\"url\":\"" +
                            docs + "b.html?x=1&y=2" + page +
                            ",\"element\":\"a\",\"attribute\":\"href\"}\n");
  EXPECT_TRUE(peer.Succeeded()) << peer.Error();
}

// The lines are handed on in blocks: those found before a body is cut short
// still go out, with the failure's message.
TEST(CliHtml, TheLinksFoundBeforeACutGoOut) {
  std::string body;
  for (int i = 0; i < 50; ++i)
    body += Page;
  // The first connection gets the whole body. The second announces 100 bytes more than it sends
  // and then closes, so that fetch is cut short.
  ScriptedPeer peer({ReadUntil("\r\n\r\n"), Send(Response(body)), Accept(), ReadUntil("\r\n\r\n"),
                     Send("HTTP/1.1 200 OK\r\nContent-Length: " +
                          std::to_string(body.size() + 100) + "\r\n\r\n" + body),
                     Close()});
  const std::string url = Origin(peer) + "/page.html";
  const CliResult all = RunCli({"--html", url});
  ASSERT_EQ(all.Status, 0) << all.Err;
  const CliResult cut = RunCli({"--html", url});
  EXPECT_EQ(cut.Status, 2);
  EXPECT_FALSE(cut.Out.empty());
  // The cut run prints a prefix of the full run's lines, so nothing appears that a complete fetch
  // would not list in the same place.
  EXPECT_TRUE(all.Out.starts_with(cut.Out)) << cut.Out;
  EXPECT_TRUE(cut.Err.starts_with("linkgrab-cli: " + url + ": ")) << cut.Err;
}

TEST(CliHtml, PatternModeJsonEscapesAndUnique) {
  // The pattern runs up to a space, so each match takes the quote, the backslash, the tab and the
  // bytes after it. The first two matches are identical, which lets --unique drop the second.
  const std::string body =
      "http://a.example/\"\\\t\xff\xc3\xa9 http://a.example/\"\\\t\xff\xc3\xa9 http://b.example/";
  ScriptedPeer peer(Serve(Response(body), 1));
  const CliResult r = RunCli({"-e", "http://[^ ]+", "--unique", "--json", Origin(peer) + "/"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  const std::string page = "\"page\":\"" + Origin(peer) + "/\"}\n";
  EXPECT_EQ(r.Out, "{\"url\":\"http://a.example/\\\"\\\\\\t\\ufffd\xc3\xa9\"," + page +
                       "{\"url\":\"http://b.example/\"," + page);
}

TEST(CliHtml, TheBaseIsTheFinalUrlAfterRedirects) {
  ScriptedPeer peer(
      {ReadUntil("\r\n\r\n"),
       Send("HTTP/1.1 302 Found\r\nLocation: /dir/page.html\r\nContent-Length: 0\r\n\r\n"),
       ReadUntil("\r\n\r\n"), Send(Response("<a href=x>")), ReadUntilClosed()});
  const CliResult r = RunCli({"--html", "-L", Origin(peer) + "/start"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, Origin(peer) + "/dir/x\n");
}

TEST(CliHtml, CompressedThroughAProxy) {
  // The proxy gets the absolute URL; the page's host is never looked up.
  const std::string page = "<a href=q>" + std::string(100000, ' ') + "<img src='/r.png'>";
  // The page is sent gzip-compressed through the proxy; the padding places the second link far
  // into the decompressed text.
  ScriptedPeer proxy(Serve(Response(Gzip(page), "Content-Encoding: gzip\r\n"), 1));
  const CliResult r =
      RunCli({"--html", "--compressed", "-x", "127.0.0.1:" + std::to_string(proxy.Port()),
              "http://site.example/d/p.html"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "http://site.example/d/q\nhttp://site.example/r.png\n");
  ASSERT_TRUE(proxy.WaitDone());
  // The request line carries the absolute URL with an explicit port 80.
  EXPECT_EQ(proxy.Received().rfind("GET http://site.example:80/d/p.html HTTP/1.1\r\n", 0), 0u);
}

TEST(CliHtml, InputFileInParallelWithUniqueAcrossPages) {
  ScriptedPeer first(Serve(Response("<a href='http://same.example/'><a href=one>"), 1));
  ScriptedPeer second(Serve(Response("<a href=two><a href='http://same.example/'>"), 1));
  const std::string file = std::string(LINKGRAB_TEST_OUTPUT_DIR) + "/cli-html-urls.txt";
  // The file mixes a CRLF line end, a blank line and spaces around a URL; both URLs are still
  // read.
  std::ofstream(file) << Origin(first) << "/\r\n\n  " << Origin(second) << "/  \n";
  const CliResult r = RunCli({"--html", "--unique", "-Z", "--input-file", file});
  EXPECT_EQ(r.Status, 0) << r.Err;
  // --unique holds across pages, so same.example is listed once. Even with -Z, the first page's
  // links come before the second's.
  EXPECT_EQ(r.Out, "http://same.example/\n" + Origin(first) + "/one\n" + Origin(second) + "/two\n");

  const CliResult missing = RunCli({"--input-file", file + ".missing"});
  EXPECT_EQ(missing.Status, 2);
  EXPECT_EQ(missing.Err, "linkgrab-cli: " + file + ".missing: cannot be read\n");
}

}  // namespace
