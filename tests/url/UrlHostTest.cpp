#include "url/UrlHost.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/PercentEncode.h"

namespace {

std::optional<std::string> Host(std::string_view AInput, bool AIsOpaque) {
  std::string out = "left over";
  if (!ParseHost(AInput, AIsOpaque, out)) return std::nullopt;
  return out;
}

// The host parser's examples in the standard, as a domain and as an
// opaque host.
TEST(UrlHost, ExamplesOfTheStandard) {
  struct HostCase {
    const char* Input;
    const char* AsDomain;  // nullptr: failure
    const char* AsOpaque;
  };
  const HostCase cases[] = {
      {"EXAMPLE.COM", "example.com", "EXAMPLE.COM"},
      {"example%2Ecom", "example.com", "example%2Ecom"},
      {"fa\xC3\x9F.example", "xn--fa-hia.example", "fa%C3%9F.example"},
      {"0", "0.0.0.0", "0"},
      {"%30", "0.0.0.0", "%30"},
      {"0x", "0.0.0.0", "0x"},
      {"0xffffffff", "255.255.255.255", "0xffffffff"},
      {"[0:0::1]", "[::1]", "[::1]"},
      {"[0:0::1%5D", nullptr, nullptr},
      {"[0:0::%31]", nullptr, nullptr},
      {"09", nullptr, "09"},
      {"example.255", nullptr, "example.255"},
      {"example^example", nullptr, nullptr},
  };
  for (const HostCase& c : cases) {
    SCOPED_TRACE(c.Input);
    EXPECT_EQ(Host(c.Input, false),
              c.AsDomain ? std::optional<std::string>(c.AsDomain) : std::nullopt);
    EXPECT_EQ(Host(c.Input, true),
              c.AsOpaque ? std::optional<std::string>(c.AsOpaque) : std::nullopt);
  }
}

TEST(UrlHost, PercentEncodingExamplesOfTheStandard) {
  std::string out;
  AppendPercentEncoded(out, "Say what\xE2\x80\xBD", TEncodeSet::Userinfo);
  EXPECT_EQ(out, "Say%20what%E2%80%BD");
  out.clear();
  AppendPercentEncoded(out, "\xE2\x89\xA1", TEncodeSet::Userinfo);
  EXPECT_EQ(out, "%E2%89%A1");
  out.clear();
  AppendPercentEncoded(out, "a b$%&+,/:;=@[\\]|^`{}?#<>\"'~", TEncodeSet::Component);
  EXPECT_EQ(out, "a%20b%24%25%26%2B%2C%2F%3A%3B%3D%40%5B%5C%5D%7C%5E%60%7B%7D%3F%23%3C%3E%22'~");
  EXPECT_EQ(PercentDecode("%25%s%1G"), "%%s%1G");
  EXPECT_EQ(PercentDecode("\xE2\x80\xBD%25%2E"), "\xE2\x80\xBD%.");
  EXPECT_EQ(PercentDecode("%4"), "%4");
}

}  // namespace
