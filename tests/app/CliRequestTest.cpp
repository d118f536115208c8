// What linkgrab-cli sends and prints for the data options, the method,
// the response heads, the time limits and the proxies of the environment,
// each case against a scripted peer that records the request.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/CliRun.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScriptedPeer.h"

namespace {

using Args = std::vector<std::string>;

// The 28 bytes of Body are what the Content-Length in Head announces, so the client reads exactly
// this body; changing one needs the same change to the other.
constexpr std::string_view Body = "<a href=\"http://l.example/\">";
const std::string Head = "HTTP/1.1 200 OK\r\nContent-Length: 28\r\nX-Test: 1\r\n\r\n";
const std::string Response = Head + std::string(Body);
// The one link the client finds in Body, one a line; it is the whole standard output when no head
// is asked for.
constexpr std::string_view Links = "http://l.example/\n";

// A scratch directory with a file of two lines, CRLF and LF.
class CliRequestWire : public testing::Test {
 protected:
  void SetUp() override {
    Dir = MakeTempDir("cli-request");
    ASSERT_FALSE(Dir.empty());
    // Written in binary so the CR stays in the file: -d drops both line ends, --data-binary keeps
    // them and --data-urlencode turns them into %0D%0A, as the cases below expect.
    std::ofstream(Dir + "/lines.txt", std::ios::binary) << "line1\r\nline2\n";
  }
  // Removes the whole tree, including the files that -o, -D and -c write there.
  void TearDown() override { std::filesystem::remove_all(Dir); }

  // "@FILE" and "DIR" in an argument stand for the scratch file and
  // directory, "PORT" for the peer's port.
  std::string Expand(std::string AText, int APort) const {
    // Each pair is applied to the whole text in turn; "@FILE" becomes "@" plus the path, so the
    // data options still see the leading @ that makes them read a file.
    for (auto [from, to] : {std::pair<std::string, std::string>{"@FILE", "@" + Dir + "/lines.txt"},
                            {"DIR", Dir},
                            {"PORT", std::to_string(APort)}}) {
      for (size_t at = AText.find(from); at != std::string::npos; at = AText.find(from, at)) {
        AText.replace(at, from.size(), to);
        at += to.size();
      }
    }
    return AText;
  }

  // Received is every byte the peer read, and Port is kept so expectations written with "PORT" can
  // be expanded after the run.
  struct Result {
    int Status;
    std::string Out;
    std::string Err;
    std::string Received;
    int Port;
  };

  // Runs the command line against a peer that reads a head and ABodyBytes
  // more, then answers with AAnswer.
  Result Run(const Args& AArgs, const TCliEnvironment& AEnvironment = {}, int ABodyBytes = 0,
             const std::string& AAnswer = Response, int AStallMs = 0) {
    // The steps run in order: the head, exactly ABodyBytes of body, an optional pause, the answer,
    // then reading until the client closes, so Received holds all the client sent.
    std::vector<ScriptStep> script = {ReadUntil("\r\n\r\n")};
    if (ABodyBytes > 0) script.push_back(ReadBytes(ABodyBytes));
    // The pause falls after the request is read and before the answer, which lets a shorter read
    // limit expire.
    if (AStallMs > 0) script.push_back(Stall(AStallMs));
    script.push_back(Send(AAnswer));
    script.push_back(ReadUntilClosed());
    ScriptedPeer peer(script);
    Args args;
    // The peer is built first because Expand needs its port; environment values are expanded too,
    // so proxy variables can name the peer.
    for (const std::string& arg : AArgs)
      args.push_back(Expand(arg, peer.Port()));
    TCliEnvironment environment;
    for (const auto& [name, value] : AEnvironment)
      environment[name] = Expand(value, peer.Port());
    std::ostringstream out;
    std::ostringstream err;
    // The text that "@-" reads; in the StandardInput case, all three "@-" parts carry the full
    // text from this one stream.
    std::istringstream in("from\nstdin");
    const int status = RunCli(ParseCommandLine(args, environment).Options,
                              TCliStreams{out, err, false, nullptr, &in});
    peer.WaitDone();
    return {status, out.str(), err.str(), peer.Received(), peer.Port()};
  }

  std::string Dir;
};

struct RequestCase {
  const char* Name;
  Args Arguments;
  TCliEnvironment Environment;
  std::string Request;  // "PORT" stands for the peer's port
  std::string Out;
};

const std::string Agent = "User-Agent: Mozilla/3.0 (compatible; LinkGrab Library)\r\n";

// Content-Length comes from the body's size: the PUT case's "x" gives 1, and the binary file's
// line ends count, so "line1\r\nline2\n" gives 13.
std::string Post(const std::string& AMethod, const std::string& AContentType,
                 const std::string& ABody) {
  return AMethod + " /p HTTP/1.1\r\nContent-Type: " + AContentType +
         "\r\nContent-Length: " + std::to_string(ABody.size()) +
         "\r\nHost: 127.0.0.1:PORT\r\nAccept: text/html, */*\r\n" + Agent + "\r\n" + ABody;
}

// The type sent when no Content-Type header is given; PutWithOwnContentType shows that -H replaces
// it instead of adding a second one.
const std::string Form = "application/x-www-form-urlencoded";
const std::string DirectGet =
    "GET /p HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAccept: text/html, */*\r\n" + Agent + "\r\n";

// In DataPartsJoinedInOrder the parts join with & in argument order: -d @FILE drops the line ends,
// giving line1line2; "n=a b&c" encodes only the value, giving n=a%20b%26c; a leading "=" is
// dropped, giving x%20y; "plain~." needs no encoding; --data-raw sends "@raw" as it stands instead
// of reading a file.
const RequestCase RequestCases[] = {
    {"DataPartsJoinedInOrder",
     {"-d", "a=1", "-d", "@FILE", "--data-urlencode", "n=a b&c", "--data-urlencode", "=x y",
      "--data-urlencode", "plain~.", "--data-raw", "@raw", "URL"},
     {},
     Post("POST", Form, "a=1&line1line2&n=a%20b%26c&x%20y&plain~.&@raw"),
     std::string(Links)},
    {"BinaryFileAsItIs",
     {"--data-binary", "@FILE", "URL"},
     {},
     Post("POST", Form, "line1\r\nline2\n"),
     std::string(Links)},
    {"UrlEncodedFileWithName",
     {"--data-urlencode", "f@FILE", "URL"},
     {},
     Post("POST", Form, "f=line1%0D%0Aline2%0A"),
     std::string(Links)},
    {"StandardInput",
     {"-d", "@-", "--data-binary", "@-", "--data-urlencode", "s@-", "URL"},
     {},
     Post("POST", Form, "fromstdin&from\nstdin&s=from%0Astdin"),
     std::string(Links)},
    {"PutWithOwnContentType",
     {"-X", "PUT", "-H", "Content-Type: text/plain", "-d", "x", "URL"},
     {},
     Post("PUT", "text/plain", "x"),
     std::string(Links)},
    {"HeadPrintsTheHead",
     {"-I", "URL"},
     {},
     "HEAD /p HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAccept: text/html, */*\r\n" + Agent + "\r\n",
     Head},
    {"IncludePutsTheHeadBeforeTheLinks", {"-i", "URL"}, {}, DirectGet, Head + std::string(Links)},
    {"DumpHeaderToStandardOutput", {"-D", "-", "URL"}, {}, DirectGet, Head + std::string(Links)},
    {"TimeLimitsInSeconds",
     {"--connect-timeout", "0.5", "--read-timeout", "2", "URL"},
     {},
     DirectGet,
     std::string(Links)},
    {"EnvironmentHttpProxy",
     {"http://nonexistent.invalid/p"},
     {{"http_proxy", "127.0.0.1:PORT"}},
     "GET http://nonexistent.invalid:80/p HTTP/1.1\r\nHost: nonexistent.invalid\r\nAccept: "
     "text/html, */*\r\n" +
         Agent + "\r\n",
     std::string(Links)},
    {"AllProxyForHttp",
     {"http://nonexistent.invalid/p"},
     {{"ALL_PROXY", "http://127.0.0.1:PORT/"}},
     "GET http://nonexistent.invalid:80/p HTTP/1.1\r\nHost: nonexistent.invalid\r\nAccept: "
     "text/html, */*\r\n" +
         Agent + "\r\n",
     std::string(Links)},
    {"NoProxyHostGoesDirect",
     {"URL"},
     {{"http_proxy", "nonexistent.invalid:1"}, {"no_proxy", "example.org, .0.0.1,127.0.0.1"}},
     DirectGet,
     std::string(Links)},
    {"UpperCaseHttpProxyIsNotRead",
     {"URL"},
     {{"HTTP_PROXY", "nonexistent.invalid:1"}, {"HTTPS_PROXY", "nonexistent.invalid:1"}},
     DirectGet,
     std::string(Links)},
    {"NoproxyOptionTakesThePlaceOfNoProxy",
     {"--noproxy", "other.example", "http://h.invalid/p"},
     {{"http_proxy", "127.0.0.1:PORT"}, {"no_proxy", "*"}},
     "GET http://h.invalid:80/p HTTP/1.1\r\nHost: h.invalid\r\nAccept: text/html, */*\r\n" + Agent +
         "\r\n",
     std::string(Links)},
    {"ExplicitProxyWins",
     {"-x", "127.0.0.1:PORT", "http://h.invalid/p"},
     {{"http_proxy", "nonexistent.invalid:1"}},
     "GET http://h.invalid:80/p HTTP/1.1\r\nHost: h.invalid\r\nAccept: text/html, */*\r\n" + Agent +
         "\r\n",
     std::string(Links)},
};

TEST_F(CliRequestWire, ArgumentsGiveTheRequestAndTheOutput) {
  for (const RequestCase& c : RequestCases) {
    SCOPED_TRACE(c.Name);
    Args args = c.Arguments;
    for (std::string& arg : args) {
      // Only an argument that is exactly "URL" is replaced; the replacement still holds "PORT",
      // which Run expands once the peer listens.
      if (arg == "URL") arg = "http://127.0.0.1:PORT/p";
    }
    // The body's length is what follows the blank line of the expected request: 0 for each GET or
    // HEAD, so Run adds no body step, and 1 for the PUT case.
    const size_t bodyStart = c.Request.find("\r\n\r\n") + 4;
    const Result r = Run(args, c.Environment, int(c.Request.size() - bodyStart));
    EXPECT_EQ(r.Status, 0) << r.Err;
    // In the proxy cases the peer plays the proxy, so the expected request line has the absolute
    // URL with an explicit :80, while Host has no port.
    EXPECT_EQ(r.Received, Expand(c.Request, r.Port));
    EXPECT_EQ(r.Out, c.Out);
  }
}

TEST_F(CliRequestWire, AReadLimitInSecondsEndsAStalledAnswer) {
  // The peer waits 1500 ms before answering, well past the 0.2-second read limit.
  const Result r = Run({"--read-timeout", "0.2", "http://127.0.0.1:PORT/p"}, {}, 0, Response, 1500);
  // Status 2 marks a failure with no HTTP answer, unlike the 1 of an HTTP error status below.
  EXPECT_EQ(r.Status, 2);
  EXPECT_EQ(r.Out, "");
  EXPECT_TRUE(r.Err.starts_with("linkgrab-cli: http://127.0.0.1:")) << r.Err;
  EXPECT_TRUE(r.Err.ends_with("/p: Read Timeout\n")) << r.Err;
}

// A followed redirect's head comes before the final one's: into the file
// of -D, and with -i into the file of -o before the body.
TEST_F(CliRequestWire, HeadsGoIntoTheFilesAskedFor) {
  // Content-Length 0 ends the redirect's answer; with no Accept step, the script expects the
  // followed request for /q on the same connection.
  const std::string redirect = "HTTP/1.1 302 Found\r\nLocation: /q\r\nContent-Length: 0\r\n\r\n";
  ScriptedPeer peer({ReadUntil("\r\n\r\n"), Send(redirect), ReadUntil("\r\n\r\n"), Send(Response),
                     ReadUntilClosed()});
  const std::string url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/p";
  std::ostringstream out;
  std::ostringstream err;
  const Args args = {"-L", "-i", "-o", Dir + "/body", "-D", Dir + "/heads", url};
  const int status = RunCommandLine(args, out, err);
  EXPECT_EQ(status, 0) << err.str();
  // Standard output stays empty because -o takes the body together with the heads.
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(ReadWholeFile(Dir + "/heads"), redirect + Head);
  EXPECT_EQ(ReadWholeFile(Dir + "/body"), redirect + Head + std::string(Body));
}

// An error status still shows its head; the exit status stays that of an
// HTTP error.
TEST_F(CliRequestWire, HeadOfAnErrorIntoTheOutputFile) {
  const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
  // "DIR" expands to the scratch directory, so -o puts the HEAD answer's head there.
  const Result r = Run({"-I", "-o", "DIR/head", "http://127.0.0.1:PORT/p"}, {}, 0, notFound);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(ReadWholeFile(Dir + "/head"), notFound);
  EXPECT_EQ(r.Err, "linkgrab-cli: http://127.0.0.1:" + std::to_string(r.Port) +
                       "/p: HTTP/1.1 404 Not Found\n");
}

// -b sends the cookies of a file, -c writes them back with the ones the
// server set; a line that is no cookie is skipped with a warning.
TEST_F(CliRequestWire, CookiesComeFromAFileAndGoIntoAJar) {
  std::ofstream(Dir + "/cookies", std::ios::binary)
      << "# Netscape HTTP Cookie File\n"
      << "127.0.0.1\tFALSE\t/\tFALSE\t0\tkept\tyes\n"
      << "not a cookie line\n"
      << ".elsewhere.example\tTRUE\t/\tFALSE\t4102444800\tother\tno\n";
  const std::string answer =
      "HTTP/1.1 200 OK\r\nSet-Cookie: fresh=1; Path=/p; HttpOnly\r\nContent-Length: 0\r\n\r\n";
  const Result r =
      Run({"-b", "DIR/cookies", "-c", "DIR/jar", "http://127.0.0.1:PORT/p"}, {}, 0, answer);
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Received.find("\r\nCookie: kept=yes\r\n"), std::string::npos) << r.Received;
  EXPECT_EQ(r.Err, "linkgrab-cli: warning: " + Dir +
                       "/cookies:3: not a cookie line (seven fields separated by tabs), skipped\n");
  // The server's cookie gets the #HttpOnly_ prefix and the Path /p from its Set-Cookie; having no
  // Expires, it is written with 0 like the kept cookie.
  EXPECT_EQ(ReadWholeFile(Dir + "/jar"),
            "# Netscape HTTP Cookie File\n"
            "# Written by linkgrab-cli; one cookie a line.\n"
            "\n"
            "127.0.0.1\tFALSE\t/\tFALSE\t0\tkept\tyes\n"
            "#HttpOnly_127.0.0.1\tFALSE\t/p\tFALSE\t0\tfresh\t1\n"
            ".elsewhere.example\tTRUE\t/\tFALSE\t4102444800\tother\tno\n");
}

}  // namespace
