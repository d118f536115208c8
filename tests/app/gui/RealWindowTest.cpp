// The dialog in a real X window under Xvfb: the test-only driver types the
// URL into the field and clicks GET, and the memo and a screenshot are
// checked; the shipped program stays up whatever it is started with.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "XvfbDisplay.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScriptedPeer.h"

namespace {

// Under the sanitizers: the X keyboard library copies names with strndup
// that are not terminated within the length it passes, which the strict
// string checks report. That library is not ours to change.
std::string SanitizerOptions() {
  return qEnvironmentVariable("ASAN_OPTIONS").toStdString() + ":strict_string_checks=0";
}

// Under the sanitizers: what the desktop's own libraries keep until exit
// (the session bus connection, font configuration) is not a leak of ours.
std::string SystemLibraryLeaks(const std::string& AWork) {
  const std::string file = AWork + "/lsan.supp";
  std::ofstream(file) << "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:libxkbcommon\n";
  return file;
}

std::vector<std::string> WindowEnvironment(const XvfbDisplay& ADisplay, const std::string& AWork) {
  return {"DISPLAY=" + ADisplay.Display(), "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + AWork,
          "ASAN_OPTIONS=" + SanitizerOptions(),
          "LSAN_OPTIONS=suppressions=" + SystemLibraryLeaks(AWork)};
}

TEST(RealWindow, TypingAUrlAndClickingGetShowsTheLinks) {
  XvfbDisplay display;
  if (!display.Started()) GTEST_SKIP() << display.Error();

  const std::string body =
      "<p>Links: <a href=\"http://www.example.com/index.html\">home</a>,\n"
      "<a href=\"http://www.example.org/search?q=linkgrab&amp;lang=en\">search</a>,\n"
      "ttp://mirror.example.net/pub/ and http://www.example.com/index.html.</p>";
  ScriptedPeer peer({ReadUntil("\r\n\r\n"),
                     Send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body),
                     ReadUntilClosed()});
  const std::string work = MakeTempDir("window");
  ASSERT_FALSE(work.empty());
  const std::string url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/links.html";
  std::ofstream(work + "/url") << url << "\n";

  const ProgramResult run =
      RunProgram({BinDir() + "/dialog_driver", work}, WindowEnvironment(display, work), 30000);
  EXPECT_FALSE(run.TimedOut);
  EXPECT_EQ(run.Status, 0) << run.Err;

  EXPECT_EQ(ReadWholeFile(work + "/memo.txt"),
            "http://www.example.com/index.html\n"
            "http://www.example.org/search?q=linkgrab&amp;lang=en\n"
            "ttp://mirror.example.net/pub/\n"
            "http://www.example.com/index.html.\n");
  EXPECT_TRUE(peer.WaitDone());
  EXPECT_TRUE(peer.Received().starts_with("GET /links.html HTTP/1.1\r\n")) << peer.Received();

  // The screenshot shows the whole client area; keep it with the build.
  const std::string shot = work + "/linkgrab.png";
  const QImage image(QString::fromStdString(shot));
  EXPECT_EQ(image.size(), QSize(343, 302));
  std::error_code ignored;
  std::filesystem::copy_file(shot, std::string(LINKGRAB_TEST_OUTPUT_DIR) + "/linkgrab.png",
                             std::filesystem::copy_options::overwrite_existing, ignored);
  std::filesystem::remove_all(work, ignored);
}

// The shipped dialog has no test hook and no command line: started with an
// argument and with the variable of an old automation hook, it stays up and
// writes nothing until it is ended.
TEST(RealWindow, TheShippedDialogIgnoresItsArgumentsAndEnvironment) {
  XvfbDisplay display;
  if (!display.Started()) GTEST_SKIP() << display.Error();
  const std::string work = MakeTempDir("shipped");
  ASSERT_FALSE(work.empty());
  std::ofstream(work + "/url") << "http://127.0.0.1:1/\n";
  std::vector<std::string> env = WindowEnvironment(display, work);
  env.push_back("LINKGRAB_AUTOMATION=" + work);

  const ProgramResult run = RunProgram({BinDir() + "/linkgrab", work}, env, 3000);
  EXPECT_TRUE(run.TimedOut) << "exit status " << run.Status << ": " << run.Err;
  EXPECT_FALSE(std::filesystem::exists(work + "/memo.txt"));
  EXPECT_FALSE(std::filesystem::exists(work + "/linkgrab.png"));
  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);
}

}  // namespace
