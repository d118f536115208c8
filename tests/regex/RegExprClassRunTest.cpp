// The vector class runs (each the processor has) against a byte-by-byte
// count, on random classes and runs long enough for the 16-byte loop, with
// members on both sides of 0x80 and non-members at every offset of a
// block.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "regex/RegExpr.h"
#include "regex/RegExprClassRun.h"

namespace {

size_t NaiveRun(const TClassRun& run, const uint8_t* p, size_t limit) {
  size_t n = 0;
  while (n < limit && run.Member[p[n]])
    ++n;
  return n;
}

TEST(ClassRunTest, MatchesByteByByteCount) {
  std::mt19937 random(20261216);
  for (int round = 0; round < 2000; ++round) {
    TClassRun run{};
    int density = 1 + int(random() % 255);
    for (int b = 0; b < 256; ++b)
      run.Member[b] = int(random() % 256) < density;
    // Mostly members, then one non-member somewhere (or none).
    std::string bytes;
    size_t length = random() % 200;
    for (size_t i = 0; i < length; ++i) {
      uint8_t b = uint8_t(random());
      while (!run.Member[b] && density > 8 && random() % 8 != 0)
        b = uint8_t(random());
      bytes += char(b);
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (TVectorLevel level : {vlAvx512, vlAvx2, vlSsse3, vlPortable}) {
      run.Finish(level);
      for (size_t limit : {bytes.size(), bytes.size() / 2}) {
        ASSERT_EQ(ClassRunLength(run, p, limit), NaiveRun(run, p, limit))
            << "round " << round << ", limit " << limit << ", level " << int(level);
      }
    }
  }
}

TEST(ClassRunTest, RepeatsCountLongRuns) {
  // Classes with members above 0x7F (r off, so no Cyrillic lists) and
  // negated ones, over runs that end at each offset of a 16-byte block.
  TRegExpr regex;
  regex.SetModifierByIndex(2, false);
  const std::string head = "\x01";
  for (const char* expression : {"[a-z\\x80-\\xFE]+", "[^\\x00-\\x1F]+", "[\\x90\\xA0-\\xAFq]+"}) {
    regex.SetExpression(expression);
    for (size_t length = 1; length < 70; ++length) {
      std::string body;
      for (size_t i = 0; i < length; ++i)
        body += std::string(expression).find("q") != std::string::npos ? char(0xA0 + i % 16)
                                                                       : char(i % 2 ? 'k' : 0x85);
      ASSERT_TRUE(regex.Exec(head + body + "\x02"));
      EXPECT_EQ(regex.MatchPos(0), 2) << expression << " " << length;
      EXPECT_EQ(regex.MatchLen(0), int64_t(length)) << expression << " " << length;
    }
  }
}

}  // namespace
