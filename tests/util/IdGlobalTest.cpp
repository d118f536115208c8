/*
 * Pins down the text, search, address, path, wrapping, memory-stream and thread helpers through
 * tables of inputs and expected outputs. Positions reported by the search helpers are 1-based, and
 * 0 means not found. The cases focus on clamping and on empty, NUL-containing and out-of-range
 * input.
 */
#include "util/IdGlobal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(SubTextTest, ClampsStartAndCount) {
  struct Case {
    const char* text;
    int64_t start, count;
    const char* expected;
  };
  // The start is 1-based and clamped to 1, so -5 acts like 0 or 1. A count that runs past the end
  // is cut off. A start past the last byte, or a negative count, gives empty text. A count of
  // INT64_MAX must not overflow start plus count.
  const Case cases[] = {
      {"abcdef", 2, 3, "bcd"}, {"abcdef", 0, 2, "ab"},       {"abcdef", -5, 2, "ab"},
      {"abcdef", 6, 9, "f"},   {"abcdef", 7, 1, ""},         {"abcdef", 2, -1, ""},
      {"", 1, 1, ""},          {"abc", 1, INT64_MAX, "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SubText(c.text, c.start, c.count), c.expected) << c.text << " " << c.start;
  }
}

TEST(TrimTextTest, RemovesControlBytesAndBlanks) {
  // Every byte up to and including space is trimmed from the ends, control bytes among them, but
  // embedded blanks stay.
  EXPECT_EQ(TrimText(" \t\r\n a b \x01\x1f "), "a b");
  EXPECT_EQ(TrimLeftText("  a "), "a ");
  EXPECT_EQ(TrimRightText("  a \0"), "  a");
  // An explicit length is given so the NUL bytes reach TrimText as data and are trimmed like other
  // control bytes.
  EXPECT_EQ(TrimText(std::string("\0x\0", 3)), "x");
  EXPECT_EQ(TrimText("\x80\xff"), "\x80\xff");  // high bytes are text
  EXPECT_EQ(TrimText("   "), "");
}

TEST(TextPosTest, PlainByteSearch) {
  EXPECT_EQ(TextPos("lo", "hello"), 4);
  // The search is case-sensitive, so "L" is not found in "hello". An empty pattern, empty text or
  // a pattern longer than the text all give 0.
  EXPECT_EQ(TextPos("L", "hello"), 0);
  EXPECT_EQ(TextPos("", "hello"), 0);
  EXPECT_EQ(TextPos("a", ""), 0);
  EXPECT_EQ(TextPos("hello!", "hello"), 0);
  // NUL bytes are compared as data: the match starts at byte 2.
  EXPECT_EQ(TextPos(std::string("\0b", 2), std::string("a\0b", 3)), 2);
}

TEST(TakeTokenTest, CutsSuccessiveTokens) {
  std::string text = "a,b,c";
  EXPECT_EQ(TakeToken(text, ","), "a");
  EXPECT_EQ(text, "b,c");
  EXPECT_EQ(TakeToken(text, ","), "b");
  EXPECT_EQ(TakeToken(text, ","), "c");
  EXPECT_EQ(text, "");
  EXPECT_EQ(TakeToken(text, ","), "");
}

TEST(TakeTokenTest, Variants) {
  struct Case {
    const char* text;
    const char* delimiter;
    bool remove;
    bool caseSensitive;
    const char* token;
    const char* rest;
  };
  // TakeToken returns the text before the first delimiter. With remove, the text becomes what
  // follows the delimiter, or empty when there is no delimiter. An empty delimiter yields the
  // whole text. With caseSensitive false, "alive" matches "Alive"; with it true, there is no match
  // and the whole text is the token.
  const Case cases[] = {
      {"abc", "", true, true, "abc", ""},
      {"abc", "", false, true, "abc", "abc"},
      {"a::b::c", "::", true, true, "a", "b::c"},
      {"a,b", ",", false, true, "a", "a,b"},
      {"KeepAliveX", "alive", true, false, "Keep", "X"},
      {"KeepAliveX", "alive", true, true, "KeepAliveX", ""},
      {"KeepAliveX", "ALIVE", false, false, "Keep", "KeepAliveX"},
      {"x; Path=/", "; path=", true, false, "x", "/"},
      {"no delimiter", ",", true, false, "no delimiter", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(TakeToken(text, c.delimiter, c.remove, c.caseSensitive), c.token) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
  std::string nul("a\0b", 3);
  EXPECT_EQ(TakeToken(nul, std::string_view("\0", 1)), "a");
  EXPECT_EQ(nul, "b");
  std::string text = "KeepAliveX";
  EXPECT_EQ(TakeTokenNoCase(text, "ALIVE"), "Keep");
  EXPECT_EQ(text, "X");
}

TEST(LastPosTest, SearchesBackwardsWithoutCase) {
  struct Case {
    const char* sub;
    const char* text;
    int start;
    int expected;
  };
  // Positions count from 1, and a start of -1 means the end of the text. A match must begin at or
  // before start: "bc" in "abcbc" from 3 finds 2, not 4. A start past the end is clamped, so 100
  // finds 4. An empty pattern returns the start itself, while a start of 0 or below -1 gives 0.
  // "B" finds "b" at 4 because case is ignored.
  const Case cases[] = {
      {"/", "/a/b/c", -1, 5}, {"/", "/a/b/c", 4, 3},   {"/", "abc", -1, 0}, {"B", "abcb", -1, 4},
      {"bc", "abcbc", 3, 2},  {"bc", "abcbc", 100, 4}, {"", "abc", -1, 3},  {"", "abc", 2, 2},
      {"a", "", -1, 0},       {"abcd", "abc", -1, 0},  {"a", "abc", 0, 0},  {"a", "abc", -7, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LastPos(c.sub, c.text, c.start), c.expected)
        << "'" << c.sub << "' in '" << c.text << "' from " << c.start;
  }
}

TEST(IndexInTextArrayTest, ExactOrCaseBlind) {
  // The result is a 0-based index of the first match, so the duplicate "b" still gives 1, and -1
  // means not found.
  EXPECT_EQ(IndexInTextArray("b", {"a", "b", "b"}, true), 1);
  EXPECT_EQ(IndexInTextArray("B", {"a", "b"}, true), -1);
  EXPECT_EQ(IndexInTextArray("B", {"a", "b"}, false), 1);
  EXPECT_EQ(IndexInTextArray("", {}, false), -1);
}

TEST(AddressTest, IsIPv4TextAndHostNames) {
  struct Case {
    const char* text;
    bool ipv4;
    bool hostName;
  };
  // At least four dot-separated decimal parts, each from 0 to 255, count as IPv4, even with
  // surrounding blanks or a fifth part. Anything else counts as a host name unless it starts with
  // a dot; empty text counts as a host name.
  const Case cases[] = {
      {"192.168.0.1", true, false},       {"  192.168.0.1\t", true, false},
      {"1.2.3.4.5", true, false},         {"0.0.0.0", true, false},
      {"255.255.255.255", true, false},   {"192.168.0", false, true},
      {"192.168.0.x", false, true},       {"1.2.3.256", false, true},
      {"1.2.-3.4", false, true},          {"1..3.4", false, true},
      {"99999999999.1.1.1", false, true}, {"example.org", false, true},
      {".example.org", false, false},     {"", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsIPv4Text(c.text), c.ipv4) << c.text;
    EXPECT_EQ(LooksLikeHostName(c.text), c.hostName) << c.text;
  }
}

TEST(AddressTest, DomainPart) {
  // The first label is dropped and its dot kept. A name with no dot, such as localhost, comes back
  // whole.
  EXPECT_EQ(DomainPart("mail.example.org"), ".example.org");
  EXPECT_EQ(DomainPart("a.b.c"), ".b.c");
  EXPECT_EQ(DomainPart("localhost"), "localhost");
  EXPECT_EQ(DomainPart(""), "");
}

TEST(ResolveRelativePathTest, Cases) {
  struct Case {
    const char* base;
    const char* path;
    const char* expected;
  };
  // ".." removes the previous segment but never climbs above the root, while "." segments are
  // kept. An absolute path is returned unchanged. Doubled slashes collapse. A trailing slash on
  // the path is kept, whereas "b/.." leaves "/a" with no slash. A separator is inserted between
  // "/a" and "b".
  const Case cases[] = {
      {"/a/b/", "../c", "/a/c"},
      {"/a/", "b/..", "/a"},
      {"/", "../x", "/x"},
      {"/a/", "./b", "/a/./b"},
      {"/q/", "/x/../y", "/x/../y"},
      {"/a/", "", "/a/"},
      {"/a", "b", "/a/b"},
      {"/a//b/", "c//d/", "/a/b/c/d/"},
      {"/a/b/c/", "../../d", "/a/d"},
      {"/a/", "../../../x", "/x"},
      {"", "x/y", "x/y"},
      {"", "", ""},
      {"/", "", "/"},
      {"/a/", "..", "/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveRelativePath(c.base, c.path, "/"), c.expected)
        << "'" << c.base << "' + '" << c.path << "'";
  }
}

TEST(FindBytesTest, Cases) {
  const char block[] = {'a', 'b', '\r', '\n'};
  // The result is the 1-based position of the first byte of the match: "\r\n" starts at byte 3.
  EXPECT_EQ(FindBytes("\r\n", block, 4), 3);
  EXPECT_EQ(FindBytes("\r\n", block, 3), 0);  // must lie within the first size bytes
  EXPECT_EQ(FindBytes("ab\r\nx", block, 4), 0);
  EXPECT_EQ(FindBytes("", block, 4), 0);
  EXPECT_EQ(FindBytes("a", block, 0), 0);
  EXPECT_EQ(FindBytes("a", block, -1), 0);
  EXPECT_EQ(FindBytes("a", block, 1), 1);
  EXPECT_EQ(FindBytes("b\r", block, 4), 2);
  EXPECT_EQ(FindBytes("\r\n", block, 4), 3);
}

TEST(FindBytesTest, NeverReadsBeyondSize) {
  // The pattern's start sits in the last byte of an exactly sized heap
  // block; ASan reports any read past it.
  std::vector<char> heap = {'x', 'x', 'x', '\r'};
  EXPECT_EQ(FindBytes("\r\n", heap.data(), int64_t(heap.size())), 0);
  std::string large(1 << 20, 'a');
  large += "\r\n";
  // The match starts right after 1 MiB of 'a', so its 1-based position is 2^20 + 1.
  EXPECT_EQ(FindBytes("\r\n", large.data(), int64_t(large.size())), (1 << 20) + 1);
}

TEST(WrapTextToWidthTest, Cases) {
  struct Case {
    const char* line;
    int maxCol;
    const char* expected;
  };
  // A break goes after a separator once the column would pass maxCol, and the separator is kept,
  // so "aaa bbb ccc" at width 5 splits after each space. A word longer than the width is not
  // split, text inside double quotes is never broken, and an existing "\r\n " continuation resets
  // the column.
  const Case cases[] = {
      {"aaa bbb ccc", 5, "aaa \r\n bbb \r\n ccc"},
      {"abcdefghijklmnopqrstuvwxyz", 5, "abcdefghijklmnopqrstuvwxyz"},
      {"aaa   bbb", 4, "aaa \r\n   bbb"},
      {"aaa b", 4, "aaa b"},  // no break text before a last single byte
      {"\"a b c d e\"", 3, "\"a b c d e\""},
      {"ab\r\n cd ef", 100, "ab\r\n cd ef"},
      {"ab\r\n cd", 3, "ab\r\n cd"},
      {"short", 76, "short"},
      {"", 5, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WrapTextToWidth(c.line, "\r\n ", " ", c.maxCol), c.expected) << c.line;
  }
  // With "," as the separator, "aa,bb,cc,dd" at width 4 breaks after the first two commas. The
  // last part, "cc,dd", stays whole.
  EXPECT_EQ(WrapTextToWidth("aa,bb,cc,dd", "\r\n", ",", 4), "aa,\r\nbb,\r\ncc,dd");
}

TEST(ReadMemoryStreamTest, ReadsInPlaceAndRefusesWrites) {
  const std::string data = "caller's bytes";
  TIdReadMemoryStream stream;
  // AttachBlock points the stream at the caller's bytes without copying, which the Memory check
  // confirms.
  stream.AttachBlock(data.data(), int64_t(data.size()));
  EXPECT_EQ(stream.Size(), int64_t(data.size()));
  EXPECT_EQ(stream.Memory(), data.data());
  char buffer[8] = {};
  EXPECT_EQ(stream.Read(buffer, 6), 6);
  EXPECT_EQ(std::string(buffer, 6), "caller");
  // Write refuses and returns 0, leaving both the data and the position unchanged.
  EXPECT_EQ(stream.Write("XX", 2), 0);
  EXPECT_EQ(data, "caller's bytes");
  EXPECT_EQ(stream.Position(), 6);
  // Attaching again resets the position to 0 and the size to 3, so a read of 8 bytes returns only
  // 3.
  stream.AttachBlock(data.data(), 3);
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(stream.Read(buffer, 8), 3);
}

TEST(ProcessTest, ThreadIdentity) {
  EXPECT_EQ(MinOf(3, -2), -2);
  // The test body runs on the main thread; the lambda runs on another thread, where both identity
  // calls must differ.
  EXPECT_TRUE(IsMainThread());
  uint64_t mainId = CurrentThreadId();
  std::atomic<bool> otherIsMain{true};
  std::atomic<uint64_t> otherId{0};
  std::thread other([&] {
    otherIsMain = IsMainThread();
    otherId = CurrentThreadId();
  });
  other.join();
  EXPECT_FALSE(otherIsMain);
  EXPECT_NE(otherId.load(), mainId);
  SleepFor(1);
  // A negative duration is passed to show that SleepFor returns rather than failing.
  SleepFor(-5);
}

}  // namespace
