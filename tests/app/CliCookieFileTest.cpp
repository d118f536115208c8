// The Netscape cookie file: read into the client's store and written back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli/CliCookieFile.h"
#include "http/IdCookieManager.h"

namespace {

// Reading the text and writing the store back gives the same bytes: the two header comments, the
// blank line, the #HttpOnly_ prefix, the quoted value and the empty last field all come back, and
// reading raises no warning.
TEST(CliCookieFile, AFileIsWrittenBackAsItWasRead) {
  const std::string file =
      "# Netscape HTTP Cookie File\n"
      "# Written by linkgrab-cli; one cookie a line.\n"
      "\n"
      ".example.org\tTRUE\t/\tFALSE\t4102444800\tsession\tabc123\n"
      ".example.org\tTRUE\t/shop\tTRUE\t2000000000\tcart\t\"3 items\"\n"
      "#HttpOnly_www.example.org\tFALSE\t/\tTRUE\t0\tid\tx=y\n"
      "127.0.0.1\tFALSE\t/\tFALSE\t0\tempty\t\n";
  TIdCookieManager cookies;
  std::vector<std::string> warnings;
  // The second argument is the name put in front of each warning, as in "jar:2:", and the last one
  // receives each warning's text.
  ReadCookieText(file, "jar", cookies,
                 [&](const std::string& AWarning) { warnings.push_back(AWarning); });
  EXPECT_EQ(warnings, std::vector<std::string>{});
  EXPECT_EQ(CookieFileText(cookies), file);
}

TEST(CliCookieFile, MalformedLinesAreSkippedWithAWarning) {
  const std::string lines[] = {
      "example.org\tFALSE\t/\tFALSE\t0\tname",          // six fields: no value
      "example.org\tMAYBE\t/\tFALSE\t0\tname\tvalue",   // not a flag
      "example.org\tFALSE\t/\tFALSE\t-5\tname\tvalue",  // not a time
      "example.org\tFALSE\t/\tFALSE\t99999999999999999999\tn\tv",
      "\tFALSE\t/\tFALSE\t0\tname\tvalue",         // no domain
      "example.org\tFALSE\t/\tFALSE\t0\t\tvalue",  // no name
      "a\tb",
      std::string("x\0y", 3),
  };
  // Each line is read into a fresh store and a fresh warning list, so one case's cookies or
  // warnings never reach the next.
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    TIdCookieManager cookies;
    std::vector<std::string> warnings;
    ReadCookieText("\n" + line + "\n", "jar", cookies,
                   [&](const std::string& AWarning) { warnings.push_back(AWarning); });
    // The six-field line is a cookie with an empty value.
    const bool cookie = line.starts_with("example.org\tFALSE\t/\tFALSE\t0\tname") &&
                        line.find("value") == std::string::npos;
    EXPECT_EQ(warnings.size(), cookie ? 0u : 1u);
    if (!cookie) {
      EXPECT_EQ(warnings[0], "jar:2: not a cookie line (seven fields separated by tabs), skipped");
    }
  }
}

}  // namespace
