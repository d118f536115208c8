/*
 * Checks the MIME base64 coder. A table of plain and encoded pairs runs both ways: through
 * EncodeText, and through DecodeToStream into a string stream. Other tests cover encoding from a
 * stream's current position with a byte count, errors for lengths outside the 3-to-4 grouping,
 * characters outside the table, and how BuildDecodeTable fills its table.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Stream.h"
#include "http/IdCoderMIME.h"
#include "tests/support/ExpectError.h"
#include "util/IdException.h"

namespace {

struct Base64Case {
  std::string Plain;
  std::string Encoded;
};

class Base64 : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64, EncodeText) {
  TIdEncoderMIME encoder;
  EXPECT_EQ(encoder.EncodeText(GetParam().Plain), GetParam().Encoded);
}

TEST_P(Base64, DecodeToStreamRoundTrips) {
  TIdDecoderMIME decoder;
  TStringStream out;
  decoder.DecodeToStream(GetParam().Encoded, out);
  EXPECT_EQ(out.DataString(), GetParam().Plain);
}

// One leftover byte ends in "==" and two in "=". NUL and bytes above 127 are encoded like any
// other byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, Base64,
    testing::Values(Base64Case{"", ""}, Base64Case{":", "Og=="}, Base64Case{"ab", "YWI="},
                    Base64Case{"abc", "YWJj"}, Base64Case{"abcd", "YWJjZA=="},
                    Base64Case{"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
                    Base64Case{std::string("\0\xff\xfe\x80", 4), "AP/+gA=="}));

TEST(Coder, EncodeWithClassUsesTheMimeTable) {
  EXPECT_EQ(EncodeWithClass<TIdEncoderMIME>("user:pass"), "dXNlcjpwYXNz");
  TIdEncoderMIME encoder;
  EXPECT_EQ(encoder.CodingTable(), Base64CodingTable);
  EXPECT_EQ(encoder.FillChar, '=');
}

// Four is not a multiple of three, so Encode fails before reading and the stream stays at 0.
TEST(Coder, EncodeOfAnUnevenCountFails) {
  TIdEncoderMIME encoder;
  TStringStream in("abcdef");
  ExpectError<EIdException>([&] { encoder.Encode(in, 4); }, "Uneven size in Encode.");
  EXPECT_EQ(in.Position(), 0);
}

// Without a count, Encode reads from the position to the end. With 3 it reads three bytes per
// call, so the single "c" left is padded, the next call at the end gives "", and a negative count
// gives "".
TEST(Coder, EncodeReadsFromTheCurrentPosition) {
  TIdEncoderMIME encoder;
  TStringStream in("xabc");
  in.SetPosition(1);
  EXPECT_EQ(encoder.Encode(in), "YWJj");
  in.SetPosition(0);
  EXPECT_EQ(encoder.Encode(in, 3), "eGFi");
  EXPECT_EQ(encoder.Encode(in, 3), "Yw==");
  EXPECT_EQ(encoder.Encode(in, 3), "");
  in.SetPosition(0);
  EXPECT_EQ(encoder.Encode(in, -3), "");
}

TEST(Coder, LongInputRoundTrips) {
  std::string plain;
  for (int i = 0; i < 10001; ++i)
    plain += char(i * 7 + i / 256);
  TIdEncoderMIME encoder;
  std::string encoded = encoder.EncodeText(plain);
  // 10001 bytes make 3333 full groups with 2 left, so (10001 + 2) / 3 * 4 = 13336 characters, the
  // last group padded with one '='.
  EXPECT_EQ(encoded.size(), (plain.size() + 2) / 3 * 4);
  EXPECT_EQ(encoded.substr(encoded.size() - 4), "kJc=");
  TIdDecoderMIME decoder;
  TStringStream out;
  decoder.DecodeToStream(encoded, out);
  EXPECT_EQ(out.DataString(), plain);
}

// Five is not a multiple of four, and the error comes before anything is written.
TEST(Coder, DecodeOfAnUnevenLengthFails) {
  TIdDecoderMIME decoder;
  TStringStream out;
  ExpectError<EIdException>([&] { decoder.DecodeToStream("YWJjZ", out); },
                            "Uneven size in DecodeToStream.");
  EXPECT_EQ(out.Size(), 0);
}

// Characters outside the table count as 255 and mix into the neighbouring
// bits instead of failing; bytes beyond 127 must not index past the table.
TEST(Coder, ForeignCharactersAreNotReported) {
  TIdDecoderMIME decoder;
  TStringStream out;
  // All four characters fall outside the table and each counts as 255, so the 24 one-bits come out
  // as three 0xFF bytes.
  decoder.DecodeToStream(std::string("\x80\xff!\0", 4), out);
  EXPECT_EQ(out.DataString(), "\xff\xff\xff");
}

TEST(Coder, BuildDecodeTable) {
  TIdDecoder4to3::TDecodeTable table;
  // Only the two given characters get positions, 0 and 1. The test reads entries at the character
  // code minus one, and every other entry, including the first and entry 126, is 255.
  TIdDecoder4to3::BuildDecodeTable("AB", table);
  EXPECT_EQ(table['A' - 1], 0);
  EXPECT_EQ(table['B' - 1], 1);
  EXPECT_EQ(table['C' - 1], 255);
  EXPECT_EQ(table[0], 255);
  EXPECT_EQ(table[126], 255);
}

}  // namespace
