// The linkgrab-cli program itself: arguments in, lines and exit status out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/cli/CliCompletion.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScriptedPeer.h"

namespace {

// Path of the built program next to the test binaries.
std::string Cli() {
  return BinDir() + "/linkgrab-cli";
}

TEST(CliProgram, PrintsLinksOnStdout) {
  const std::string body = "<a href=\"http://a.example/\">a</a> ttp://b.example/x.";
  ScriptedPeer peer({ReadUntil("\r\n\r\n"),
                     Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\n\r\n" + body),
                     ReadUntilClosed()});
  const ProgramResult r =
      RunProgram({Cli(), "http://127.0.0.1:" + std::to_string(peer.Port()) + "/"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  // The default scan also lists a link that lacks its leading "h", and it keeps the trailing ".".
  EXPECT_EQ(r.Out, "http://a.example/\nttp://b.example/x.\n");
  EXPECT_EQ(r.Err, "");
}

TEST(CliProgram, UsageHelpAndVersion) {
  const ProgramResult bad = RunProgram({Cli()});
  // A missing URL is a usage error with status 64, and nothing goes to stdout.
  EXPECT_EQ(bad.Status, 64);
  EXPECT_EQ(bad.Out, "");
  EXPECT_EQ(bad.Err, "linkgrab-cli: no URL given\nTry 'linkgrab-cli --help'.\n");

  const ProgramResult help = RunProgram({Cli(), "--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_TRUE(help.Out.starts_with("Usage: linkgrab-cli [options] URL [URL ...]\n"));
  EXPECT_EQ(help.Err, "");

  const ProgramResult version = RunProgram({Cli(), "--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_TRUE(version.Out.starts_with("linkgrab-cli ")) << version.Out;
}

TEST(CliProgram, BodyToADeviceAndToStdout) {
  // The NUL and CRLF in the 11-byte body show that saved bytes pass through unchanged.
  const std::string body = std::string("raw\0bytes\r\n", 11);
  const std::string response = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n" + body;
  ScriptedPeer peer({ReadUntil("\r\n\r\n"), Send(response), Accept(), ReadUntil("\r\n\r\n"),
                     Send(response), ReadUntilClosed()});
  const std::string url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/";
  // Saving to a device leaves stdout empty.
  const ProgramResult toNull = RunProgram({Cli(), "-o", "/dev/null", url});
  EXPECT_EQ(toNull.Status, 0) << toNull.Err;
  EXPECT_EQ(toNull.Out, "");
  const ProgramResult toStdout = RunProgram({Cli(), "-o-", url});
  EXPECT_EQ(toStdout.Status, 0) << toStdout.Err;
  EXPECT_EQ(toStdout.Out, body);
}

TEST(CliProgram, BashCompletesOptionsAndFileNames) {
  const std::string dir = MakeTempDir("cli-completion");
  ASSERT_FALSE(dir.empty());
  std::ofstream(dir + "/linkgrab-cli.bash") << BashCompletion();
  // An empty file for "-o sav" to complete to.
  std::ofstream(dir + "/saved.html") << "";
  // Each line: the words typed so far; the completions are printed.
  const std::string script =
      "cd '" + dir +
      "' && source ./linkgrab-cli.bash && "
      "complete -p linkgrab-cli && "
      "for words in 'linkgrab-cli --compr' 'linkgrab-cli -o sav' 'linkgrab-cli --max-time 1'; do "
      "COMP_WORDS=($words); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); "
      "_linkgrab_cli; echo \"${COMPREPLY[*]}\"; done";
  const ProgramResult r = RunProgram({"/bin/bash", "--norc", "-c", script});
  std::filesystem::remove_all(dir);
  EXPECT_EQ(r.Status, 0) << r.Err;
  // The expected output is the registration line from complete -p, then one reply line per entry.
  EXPECT_EQ(r.Out, "complete -F _linkgrab_cli linkgrab-cli\n--compressed\nsaved.html\n\n");
  EXPECT_EQ(r.Err, "");
}

}  // namespace
