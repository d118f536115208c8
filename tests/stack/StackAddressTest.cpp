// IPv4 texts: kinds, bytes, and the conversions both ways.

#include <gtest/gtest.h>

#include "stack/IdStackPosix.h"
#include "tests/support/ExpectError.h"

namespace {

struct ParseCase {
  const char* Text;
  TIdIPKind Kind;
  TIdInAddr Bytes;  // meaningful only when Kind is not ipInvalid
};

// Rows with fewer than four dotted parts let the last part fill all the bytes that remain, so
// "1.2" gives 1,0,0,2, a third part may reach 65535 (16 bits) and a second 16777215 (24 bits); one
// more is invalid. A single number is the whole 32-bit address: 16909060 is 0x01020304, so
// 1,2,3,4. Hex, signs, spaces, names and overflowing parts are all rejected.
TEST(ParseIPText, KindsAndBytes) {
  const ParseCase cases[] = {
      {"10.0.0.1", ipDotted, {10, 0, 0, 1}},
      {"255.255.255.255", ipDotted, {255, 255, 255, 255}},
      {"0.0.0.0", ipDotted, {0, 0, 0, 0}},
      {"1.2", ipDotted, {1, 0, 0, 2}},
      {"1.2.3", ipDotted, {1, 2, 0, 3}},
      {"1.16777215", ipDotted, {1, 255, 255, 255}},
      {"1.2.65535", ipDotted, {1, 2, 255, 255}},
      {"16909060", ipNumeric, {1, 2, 3, 4}},
      {"4294967295", ipNumeric, {255, 255, 255, 255}},
      {"0", ipNumeric, {0, 0, 0, 0}},
      {"4294967296", ipInvalid, {}},
      {"256.1.1.1", ipInvalid, {}},
      {"1.2.3.256", ipInvalid, {}},
      {"1.2.3.4.5", ipInvalid, {}},
      {"1.16777216", ipInvalid, {}},
      {"1.2.65536", ipInvalid, {}},
      {"256.2", ipInvalid, {}},
      {"", ipInvalid, {}},
      {"-1", ipInvalid, {}},
      {"1.-2.3.4", ipInvalid, {}},
      {"a.b.c.d", ipInvalid, {}},
      {"localhost", ipInvalid, {}},
      {"1.2.3.4 ", ipInvalid, {}},
      {"0x7f.0.0.1", ipInvalid, {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.Text);
    // Both outputs start with values no row expects: kind must be overwritten even on failure
    // (ipNumeric becomes ipInvalid), while the 9s show whether a failed parse left the bytes
    // untouched.
    TIdInAddr bytes{9, 9, 9, 9};
    TIdIPKind kind = ipNumeric;
    const bool ok = TIdStack::ParseIPText(c.Text, &bytes, &kind);
    EXPECT_EQ(kind, c.Kind);
    EXPECT_EQ(ok, c.Kind != ipInvalid);
    // IsIPAddress, IPKindOf and IPKindIs must agree with ParseIPText on every row; IPKindIs also
    // holds for ipInvalid.
    EXPECT_EQ(TIdStack::IsIPAddress(c.Text), c.Kind != ipInvalid);
    EXPECT_EQ(TIdStack::IPKindOf(c.Text), c.Kind);
    EXPECT_TRUE(TIdStack::IPKindIs(c.Text, c.Kind));
    if (ok) {
      EXPECT_EQ(bytes, c.Bytes);
    } else {
      EXPECT_EQ(bytes, (TIdInAddr{9, 9, 9, 9})) << "bytes written on failure";
    }
  }
}

// Both output pointers may be left out; the result alone still tells a valid text from an invalid
// one.
TEST(ParseIPText, OutputsAreOptional) {
  EXPECT_TRUE(TIdStack::ParseIPText("1.2.3.4"));
  EXPECT_FALSE(TIdStack::ParseIPText("1.2.3.4.5"));
}

// The text conversions accept the same short dotted and single-number forms as ParseIPText; an
// invalid text raises EIdInvalidIPAddress whose message quotes the text.
TEST(TextToAddress, RaisesForAnInvalidText) {
  TIdStackPosix stack;
  EXPECT_EQ(stack.TextToAddress("1.2"), (TIdInAddr{1, 0, 0, 2}));
  EXPECT_EQ(stack.TextToInAddr("16909060"), (TIdInAddr{1, 2, 3, 4}));
  ExpectError<EIdInvalidIPAddress>([&] { stack.TextToAddress("300.1.1.1"); },
                                   "300.1.1.1 is not a valid IP address.");
}

// Each byte is written in decimal with no leading zeros, joined by dots.
TEST(AddressToText, JoinsTheFourBytes) {
  TIdStackPosix stack;
  EXPECT_EQ(stack.AddressToText({127, 0, 0, 1}), "127.0.0.1");
  EXPECT_EQ(stack.AddressToText({255, 0, 10, 200}), "255.0.10.200");
}

// Checking the first byte in memory, not the value, makes the test hold on any host byte order.
TEST(ByteOrder, NetworkOrderIsBigEndian) {
  TIdStackPosix stack;
  const uint16_t net16 = stack.HostToNet16(0x1234);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&net16)[0], 0x12);
  EXPECT_EQ(stack.NetToHost16(net16), 0x1234);
  const uint32_t net32 = stack.HostToNet32(0x01020304);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&net32)[0], 0x01);
  EXPECT_EQ(stack.NetToHost32(net32), 0x01020304u);
}

}  // namespace

namespace {

// IPv6 texts: read in every form RFC 4291 allows, written in the one form of
// RFC 5952; nullptr marks a text that is not an IPv6 address.
struct IPv6Case {
  // Canonical is nullptr for a text that must be rejected.
  const char* Text;
  const char* Canonical;
};

// The canonical form uses lower-case hex with no leading zeros and writes only a run of two or
// more zero groups as "::". In "2001:db8:0:0:1:0:0:1" both runs have two groups, so the first is
// shortened; in "1:2:3:4:5:6:7::" the run is one group, so it is written as a trailing 0.
TEST(IPv6Text, ReadAndWrittenCanonically) {
  const IPv6Case cases[] = {
      {"::1", "::1"},
      {"::", "::"},
      {"0:0:0:0:0:0:0:1", "::1"},
      {"2001:DB8::1", "2001:db8::1"},
      {"2001:0db8:0000:0000:0000:0000:0002:0001", "2001:db8::2:1"},
      // One zero group is not shortened; the longest run is, the first of
      // equal runs.
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
      {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
      {"::2:3:4:5:6:7:8", "0:2:3:4:5:6:7:8"},
      {"fe80::", "fe80::"},
      // An IPv4-mapped address keeps its IPv4 part dotted; others do not.
      {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
      {"::FFFF:c000:0201", "::ffff:192.0.2.1"},
      {"::1.2.3.4", "::102:304"},
      {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304"},
      {"", nullptr},
      {":", nullptr},
      {":::", nullptr},
      {"1::2::3", nullptr},
      {"12345::", nullptr},
      {"1:2:3:4:5:6:7", nullptr},
      {"1:2:3:4:5:6:7:8:9", nullptr},
      {"1:2:3:4:5:6:7:8::", nullptr},
      {":1::", nullptr},
      {"1::2:", nullptr},
      {"g::1", nullptr},
      {"[::1]", nullptr},
      {"::1%lo", nullptr},
      {"1.2.3.4", nullptr},
      {"::1.2.3", nullptr},
      {"::256.1.1.1", nullptr},
      {"::01.2.3.4", nullptr},
      {"1.2.3.4::", nullptr},
      {" ::1", nullptr},
  };
  for (const IPv6Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(TIdStack::IsIPv6Address(c.Text), c.Canonical != nullptr);
    // IPv6 texts are no IPv4 texts: the older rules stay as they are.
    EXPECT_FALSE(TIdStack::IsIPAddress(c.Text) && c.Canonical != nullptr);
    if (c.Canonical == nullptr) {
      // Every rejected text raises with its own text in the message.
      ExpectError<EIdInvalidIPAddress>([&] { TIdStack::TextToIn6Addr(c.Text); },
                                       std::string(c.Text) + " is not a valid IP address.");
      continue;
    }
    const TIdIn6Addr bytes = TIdStack::TextToIn6Addr(c.Text);
    EXPECT_EQ(IPv6ToText(bytes), c.Canonical);
    // Reading the canonical text back must give the same 16 bytes, so writing loses nothing.
    EXPECT_EQ(TIdStack::TextToIn6Addr(c.Canonical), bytes);
  }
  // Each group becomes two bytes, high byte first; "::" here stands for three zero groups, six
  // zero bytes.
  EXPECT_EQ(
      TIdStack::TextToIn6Addr("2001:db8::ff00:42:8329"),
      (TIdIn6Addr{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0xff, 0x00, 0, 0x42, 0x83, 0x29}));
}

// Brackets come off only when the text starts with '[', ends with ']' and has something between
// them; otherwise it is returned unchanged.
TEST(IPv6Text, BracketsAreTakenOffOnlyWhole) {
  EXPECT_EQ(WithoutBrackets("[::1]"), "::1");
  EXPECT_EQ(WithoutBrackets("::1"), "::1");
  EXPECT_EQ(WithoutBrackets("[::1"), "[::1");
  EXPECT_EQ(WithoutBrackets("[]"), "[]");
}

}  // namespace
