// The search's literal finder against a byte-by-byte search, and the
// input's end found by the scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "app/ExtractLinks.h"
#include "regex/RegExpr.h"
#include "regex/RegExprLiteralWindow.h"
#include "regex/RegExprScan.h"

namespace {

// The first occurrence in [from, limit), or the first NUL if it comes
// first (with stopAtNul).
TLiteralFinder::TResult Naive(const std::string& literal, const uint8_t* from, const uint8_t* limit,
                              bool stopAtNul) {
  for (const uint8_t* p = from; p < limit; ++p) {
    if (stopAtNul && *p == 0) return {nullptr, p};
    if (size_t(limit - p) >= literal.size() && std::memcmp(p, literal.data(), literal.size()) == 0)
      return {p, nullptr};
  }
  return {nullptr, nullptr};
}

TEST(ScanTest, FinderAgreesWithByteByByteSearch) {
  // Every kind of scan; lengths around the vector widths (16, 32, 128
  // bytes a round), every start offset of the first block, hits and NULs
  // next to the limit.
  std::mt19937 random(7);
  const char* literals[] = {"ttp://", "a", "ab", "ba", "aab", "abcabcab", "tp:"};
  for (int round = 0; round < 3000; ++round) {
    std::string literal = literals[random() % 7];
    size_t length = random() % 300;
    std::string text(length, 'x');
    const char alphabet[] = "abct:/p";
    for (char& c : text)
      c = random() % 3 == 0 ? alphabet[random() % 7] : 'x';
    if (length > 0 && random() % 4 == 0) text[random() % length] = '\0';
    if (length > literal.size() && random() % 2 == 0)
      text.replace(random() % (length - literal.size() + 1), literal.size(), literal);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(text.c_str());
    size_t start = length ? random() % length : 0;
    for (TVectorLevel level : {vlAvx512, vlAvx2, vlSse2, vlPortable}) {
      TLiteralFinder finder;
      finder.Set(literal, level);
      for (bool stopAtNul : {false, true}) {
        TLiteralFinder::TResult expected = Naive(literal, data + start, data + length, stopAtNul);
        TLiteralFinder::TResult found = finder.Find(data + start, data + length, stopAtNul);
        ASSERT_EQ(found.Hit, expected.Hit)
            << literal << " in " << text << " from " << start << " level " << int(level);
        ASSERT_EQ(found.Nul, expected.Nul)
            << literal << " in " << text << " from " << start << " level " << int(level);
      }
    }
  }
}

TEST(ScanTest, WindowAgreesWithByteByByteSearch) {
  // A chain of searches through the window, as a link scan makes them:
  // mostly onwards from just after each hit, sometimes back or far ahead.
  // Texts of a few kilobytes, sparse or dense in candidates (more than a
  // batch holds), some with a NUL.
  std::mt19937 random(11);
  const char* literals[] = {"ttp://", "a", "ab", "tp:", "abcabcab"};
  for (int round = 0; round < 300; ++round) {
    const std::string literal = literals[random() % 5];
    const bool dense = random() % 2 == 0;
    std::string text;
    for (size_t length = random() % 9000; text.size() < length;) {
      if (random() % (dense ? 2 : 200) == 0) text += random() % 4 ? literal : std::string("ttps:/");
      text += char("xyz :/tp"[random() % 8]);
    }
    if (!text.empty() && random() % 4 == 0) text[random() % text.size()] = '\0';
    const uint8_t* data = reinterpret_cast<const uint8_t*>(text.c_str());
    const uint8_t* limit = data + text.size();
    const bool stopAtNul = random() % 2 == 0;
    for (TVectorLevel level : {vlAvx512, vlAvx2, vlPortable}) {
      TLiteralFinder finder;
      finder.Set(literal, level);
      TLiteralWindow window;
      const uint8_t* from = data;
      for (int step = 0; step < 200 && from < limit; ++step) {
        const TLiteralFinder::TResult expected = Naive(literal, from, limit, stopAtNul);
        const TLiteralFinder::TResult found = window.Find(finder, from, limit, stopAtNul);
        ASSERT_EQ(found.Hit, expected.Hit) << "round " << round << " from " << (from - data);
        ASSERT_EQ(found.Nul, expected.Nul) << "round " << round << " from " << (from - data);
        if (!found.Hit) break;
        const size_t jump = random() % 8;
        size_t next = size_t(found.Hit - data) +
                      (jump == 1 ? 1 + random() % 500 : literal.size() + random() % 20);
        if (jump == 0) next = random() % text.size();
        from = data + std::min(next, text.size());
      }
    }
  }
}

TEST(ScanTest, InputInPlaceEndsAtItsFirstNul) {
  std::string body = std::string(5000, ' ') + "http://a.example/x ";
  body += std::string(3000, ' ') + '\0' + " http://b.example/y";
  TRegExpr regex;
  regex.SetExpression(LinkPattern);
  ASSERT_TRUE(regex.ExecInPlace(body));
  EXPECT_EQ(regex.MatchedText(0), "http://a.example/x");
  EXPECT_FALSE(regex.ExecNext());
  EXPECT_EQ(regex.InputString().size(), 8019u);
  // A search from beyond the NUL finds nothing, even where a link is.
  EXPECT_FALSE(regex.SearchFrom(8022));
  EXPECT_FALSE(regex.SearchFrom(int64_t(body.size()) + 2));
  // The link right before the NUL ends there.
  std::string tight = "xx http://c.example" + std::string(1, '\0') + "/more";
  ASSERT_TRUE(regex.ExecInPlace(tight));
  EXPECT_EQ(regex.MatchedText(0), "http://c.example");
  EXPECT_EQ(ExtractLinks(tight), "http://c.example\r\n");
}

}  // namespace
