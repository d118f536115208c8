/*
 * Tests Format, a printf-style formatter that takes typed arguments. Integer, text and
 * floating-point conversions are compared with fixed expected strings. A missing, unknown or
 * mismatched argument must raise EConvertError with one fixed message that quotes the format.
 */
#include "base/Format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/Exception.h"

namespace {

TEST(FormatTest, IntegerConversionsMatchPrintf) {
  struct Case {
    const char* format;
    int64_t value;
    const char* expected;
  };
  // Each row formats one int64_t. "%0.2d" pads to two digits just as "%.2d" does. "%05d" puts the
  // sign before the zeros, so -42 becomes -0042.
  const Case cases[] = {
      {"%d", 0, "0"},         {"%d", -42, "-42"},
      {"%u", 42, "42"},       {"%x", 255, "ff"},
      {"%X", 255, "FF"},      {"%0.2d", 5, "05"},
      {"%0.2d", 123, "123"},  {"%.2d", 7, "07"},
      {"%.4d", 1994, "1994"}, {"%.4d", 94, "0094"},
      {"%5d", 42, "   42"},   {"%-5d|", 42, "42   |"},
      {"%05d", -42, "-0042"}, {"%d", INT64_MIN, "-9223372036854775808"},
      {"%c", 'A', "A"},       {"%ld", 10061, "10061"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format(c.format, c.value), c.expected) << c.format;
  }
}

TEST(FormatTest, AnyIntegerWidthIsAccepted) {
  EXPECT_EQ(Format("%d %d %d %u", short(-1), 7u, uint64_t(UINT64_MAX), uint8_t(200)),
            "-1 7 18446744073709551615 200");
  // A bool is taken as an integer, so true prints as 1.
  EXPECT_EQ(Format("%d", true), "1");
}

TEST(FormatTest, TextConversions) {
  EXPECT_EQ(Format("Resolving hostname %s.", "example.org"), "Resolving hostname example.org.");
  EXPECT_EQ(Format("Socket Error # %d\r\n%s", 10061, std::string("Connection refused.")),
            "Socket Error # 10061\r\nConnection refused.");
  EXPECT_EQ(Format("[%5s][%-5s][%.2s]", "ab", "ab", "abcdef"), "[   ab][ab   ][ab]");
  // Text is copied by its length, not up to the first NUL, so the three bytes a, NUL, b come out
  // whole.
  EXPECT_EQ(Format("%s", std::string("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(Format("100%% %s", ""), "100% ");
  EXPECT_EQ(Format("no conversions"), "no conversions");
}

TEST(FormatTest, FloatingPoint) {
  EXPECT_EQ(Format("%.2f", 3.14159), "3.14");
  EXPECT_EQ(Format("%g", 0.5), "0.5");
}

TEST(FormatTest, MissingOrMismatchedArgumentRaises) {
  // Each format gets the single argument "x". "%d" does not match it, "%s %s" lacks a second
  // argument, "%q" is unknown and a lone "%" has no conversion letter.
  const char* formats[] = {"%d", "%s %s", "%q", "%"};
  for (const char* format : formats) {
    try {
      Format(format, "x");
      ADD_FAILURE() << format;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(),
                std::string("Format '") + format + "' invalid or incompatible with argument");
    }
  }
  // There is no implicit conversion from an int to text or to floating point, so an int given for
  // %s or %f raises.
  EXPECT_THROW(Format("%s", 5), EConvertError);
  EXPECT_THROW(Format("%f", 5), EConvertError);
}

}  // namespace
