/*
 * Tests parsing text into integers in three forms. The Try form reports success and sets the
 * value, the Def form returns a default on failure, and the strict form raises EConvertError. A
 * string is accepted only as an optional sign followed by decimal digits that fit the type. Also
 * covers the 64-bit limits, IntToStr and the ASCII-only case functions.
 */
#include "base/Convert.h"

#include <gtest/gtest.h>

#include "base/CaseText.h"
#include "base/Exception.h"
#include "tests/support/ExpectError.h"

namespace {

TEST(ConvertTest, ValidAndInvalidIntegers) {
  struct Case {
    const char* text;
    bool valid;
    int32_t value;
  };
  // The table pins the 32-bit edges: 2147483647 and -2147483648 parse, and one past either end
  // fails.
  const Case cases[] = {
      {"0", true, 0},
      {"123", true, 123},
      {"+7", true, 7},
      {"-0", true, 0},
      {"007", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"0x10", false, 0},
      {"$10", false, 0},
      {"1.5", false, 0},
      {"--1", false, 0},
  };
  for (const Case& c : cases) {
    // The value is seeded with -99 and compared only when the parse succeeded.
    int32_t value = -99;
    EXPECT_EQ(TryStrToInt(c.text, value), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(value, c.value) << c.text;
    }
    // The same table drives the Def form with -99 as the default; no valid case uses -99, so the
    // two outcomes stay distinct.
    EXPECT_EQ(StrToIntDef(c.text, -99), c.valid ? c.value : -99) << c.text;
  }
}

TEST(ConvertTest, Int64Limits) {
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  // One past INT64_MAX or INT64_MIN gives the default, 5.
  EXPECT_EQ(StrToInt64Def("9223372036854775808", 5), 5);
  EXPECT_EQ(StrToInt64Def("-9223372036854775809", 5), 5);
}

TEST(ConvertTest, StrictFormRaisesWithMessage) {
  ExpectError<EConvertError>([&] { StrToInt("12a"); }, "'12a' is not a valid integer value");
  EXPECT_THROW(StrToInt64(""), EConvertError);
}

TEST(ConvertTest, IntToStr) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-15), "-15");
  // INT64_MIN prints in full even though it has no positive counterpart in int64.
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
}

TEST(CaseTextTest, AsciiOnly) {
  // Only ASCII letters change case; bytes at 0x80 and above pass through unchanged.
  EXPECT_EQ(UpperCase("abc-XYZ \xe4\xc3\xa4"), "ABC-XYZ \xe4\xc3\xa4");
  EXPECT_EQ(LowerCase("ABC-xyz \xc4"), "abc-xyz \xc4");
  EXPECT_TRUE(SameText("Content-Length", "content-LENGTH"));
  EXPECT_FALSE(SameText("abc", "abd"));
  EXPECT_FALSE(SameText("abc", "ab"));
  EXPECT_FALSE(SameText("\xe4", "\xc4"));
  EXPECT_EQ(CompareText("abc", "ABC"), 0);
  EXPECT_LT(CompareText("ab", "abc"), 0);
  EXPECT_GT(CompareText("b", "A"), 0);
  // Bytes compare as unsigned: 0xE4 sorts after ASCII.
  EXPECT_GT(CompareText("\xe4", "z"), 0);
}

}  // namespace
