#include "url/Url.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct ParseCase {
  const char* Input;
  const char* Base;  // nullptr: no base
  const char* Href;  // nullptr: the input does not parse
};

std::optional<std::string> Resolve(std::string_view AInput, const char* ABase) {
  std::optional<TUrl> base;
  if (ABase) {
    base = ParseUrl(ABase);
    if (!base) return "(base does not parse)";
  }
  const std::optional<TUrl> url = ParseUrl(AInput, base ? &*base : nullptr);
  if (!url) return std::nullopt;
  return url->Href();
}

void ExpectCases(const std::vector<ParseCase>& ACases) {
  for (const ParseCase& c : ACases) {
    SCOPED_TRACE(std::string(c.Input) + " against " + (c.Base ? c.Base : "no base"));
    const std::optional<std::string> href = Resolve(c.Input, c.Base);
    if (c.Href) {
      EXPECT_EQ(href, std::optional<std::string>(c.Href));
    } else {
      EXPECT_EQ(href, std::nullopt);
    }
  }
}

// clang-format off
TEST(UrlParse, ExamplesOfTheStandard) {
  ExpectCases({
    // Parsing examples.
    {"https:example.org", nullptr, "https://example.org/"},
    {"https://////example.com///", nullptr, "https://example.com///"},
    {"https://example.com/././foo", nullptr, "https://example.com/foo"},
    {"hello:world", "https://example.com/", "hello:world"},
    {"https:example.org", "https://example.com/", "https://example.com/example.org"},
    {"\\example\\..\\demo/.\\", "https://example.com/", "https://example.com/demo/"},
    {"example", "https://example.com/demo", "https://example.com/example"},
    {"file:///C|/demo", nullptr, "file:///C:/demo"},
    {"..", "file:///C:/demo", "file:///C:/"},
    {"file://localhost/", nullptr, "file:///"},
    {"file://loc%61lhost/", nullptr, "file:///"},
    {"https://user:password@example.org/", nullptr, "https://user:password@example.org/"},
    {"https://example.org/foo bar", nullptr, "https://example.org/foo%20bar"},
    {"https://EXAMPLE.com/../x", nullptr, "https://example.com/x"},
    {"https://ex ample.org/", nullptr, nullptr},
    {"example", nullptr, nullptr},
    {"https://example.com:demo", nullptr, nullptr},
    {"http://[www.example.com]/", nullptr, nullptr},
    {"https://example.org//", nullptr, "https://example.org//"},
    {"https://example.com/[]?[]#[]", nullptr, "https://example.com/[]?[]#[]"},
    {"https://example/%?%#%", nullptr, "https://example/%?%#%"},
    {"https://example/%25?%25#%25", nullptr, "https://example/%25?%25#%25"},
    // Components examples.
    {"https://localhost:8000/search?q=text#hello", nullptr, "https://localhost:8000/search?q=text#hello"},
    {"urn:isbn:9780307476463", nullptr, "urn:isbn:9780307476463"},
    {"file:///ada/Analytical%20Engine/README.md", nullptr, "file:///ada/Analytical%20Engine/README.md"},
    {"mailto:username@example", nullptr, "mailto:username@example"},
    // Validation error examples: the ones that still give a URL, and the ones that fail.
    {"https://exam%70le.org", nullptr, "https://example.org/"},
    {"https://exa%23mple.org", nullptr, nullptr},
    {"foo://exa[mple.org", nullptr, nullptr},
    {"https://127.0.0.1./", nullptr, "https://127.0.0.1/"},
    {"https://1.2.3/", nullptr, "https://1.2.0.3/"},
    {"https://1.2.3.4.5/", nullptr, nullptr},
    {"https://test.42", nullptr, nullptr},
    {"https://127.0.0x0.1", nullptr, "https://127.0.0.1/"},
    {"https://255.255.4000.1", nullptr, nullptr},
    {"https://[::1", nullptr, nullptr},
    {"https://[:1]", nullptr, nullptr},
    {"https://[1:2:3:4:5:6:7:8:9]", nullptr, nullptr},
    {"https://[1::1::1]", nullptr, nullptr},
    {"https://[1:2:3!:4]", nullptr, nullptr},
    {"https://[1:2:3:]", nullptr, nullptr},
    {"https://[1:2:3]", nullptr, nullptr},
    {"https://[::01]", nullptr, "https://[::1]/"},
    {"https://[1:1:1:1:1:1:1:127.0.0.1]", nullptr, nullptr},
    {"https://[ffff::.0.0.1]", nullptr, nullptr},
    {"https://[ffff::127.0.xyz.1]", nullptr, nullptr},
    {"https://[ffff::127.0xyz]", nullptr, nullptr},
    {"https://[ffff::127.00.0.1]", nullptr, nullptr},
    {"https://[ffff::127.0.0.1.2]", nullptr, nullptr},
    {"https://[ffff::127.0.0.4000]", nullptr, nullptr},
    {"https://[ffff::127.0.0]", nullptr, nullptr},
    {"https://example.org/>", nullptr, "https://example.org/%3E"},
    {" https://example.org ", nullptr, "https://example.org/"},
    {"ht\ntps://example.org", nullptr, "https://example.org/"},
    {"https://example.org/%s", nullptr, "https://example.org/%s"},
    {"file:c:/my-secret-folder", nullptr, "file:///c:/my-secret-folder"},
    {"https:foo.html", "https://example.org/", "https://example.org/foo.html"},
    {"\xF0\x9F\x92\xA9", nullptr, nullptr},
    {"\xF0\x9F\x92\xA9", "mailto:user@example.org", nullptr},
    {"https://example.org\\path\\to\\file", nullptr, "https://example.org/path/to/file"},
    {"https://user@example.org", nullptr, "https://user@example.org/"},
    {"ssh://user@example.org", nullptr, "ssh://user@example.org"},
    {"https://#fragment", nullptr, nullptr},
    {"https://:443", nullptr, nullptr},
    {"https://user:pass@", nullptr, nullptr},
    {"https://example.org:70000", nullptr, nullptr},
    {"https://example.org:7z", nullptr, nullptr},
    {"/c:/path/to/file", "file:///c:/", "file:///c:/path/to/file"},
    {"file://c:", nullptr, "file:///c:"},
    // The API examples.
    {"https://example.org/\xF0\x9F\x92\xA9", nullptr, "https://example.org/%F0%9F%92%A9"},
    {"/\xF0\x9F\x8D\xA3\xF0\x9F\x8D\xBA", nullptr, nullptr},
    {"/\xF0\x9F\x8D\xA3\xF0\x9F\x8D\xBA", "https://url.spec.whatwg.org/", "https://url.spec.whatwg.org/%F0%9F%8D%A3%F0%9F%8D%BA"},
    {"\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88", "https://pride.example/hello-world", "https://pride.example/%F0%9F%8F%B3%EF%B8%8F%E2%80%8D%F0%9F%8C%88"},
    // The serialiser's "/." for a path that would read back as a host.
    {"web+demo:/.//not-a-host/", nullptr, "web+demo:/.//not-a-host/"},
    {"web+demo:/path/..//not-a-host/", nullptr, "web+demo:/.//not-a-host/"},
  });
}

TEST(UrlParse, LinksOfAPage) {
  const char* page = "https://docs.example/library/os/index.html?v=3#top";
  ExpectCases({
    {"../sys.html", page, "https://docs.example/library/sys.html"},
    {"./path.html#x", page, "https://docs.example/library/os/path.html#x"},
    {"../../../../a", page, "https://docs.example/a"},
    {"a/%2e/b/.%2E/%2e%2E/c", page, "https://docs.example/library/os/c"},
    {"x/%2e", page, "https://docs.example/library/os/x/"},
    {"x/..", page, "https://docs.example/library/os/"},
    {"/", page, "https://docs.example/"},
    {"//cdn.example/x.js", page, "https://cdn.example/x.js"},
    {"\\\\cdn.example\\x.js", page, "https://cdn.example/x.js"},
    {"http://other.example", page, "http://other.example/"},
    {"https:other.html", page, "https://docs.example/library/os/other.html"},
    {"?q=a&b=c d", page, "https://docs.example/library/os/index.html?q=a&b=c%20d"},
    {"#sec", page, "https://docs.example/library/os/index.html?v=3#sec"},
    {"", page, "https://docs.example/library/os/index.html?v=3"},
    {"  \t./a\nb.html\r\n ", page, "https://docs.example/library/os/ab.html"},
    {"HTTP://Docs.Example:443/", page, "http://docs.example:443/"},
    {"https://docs.example:443/", page, "https://docs.example/"},
    {"https://docs.example:0443/", page, "https://docs.example/"},
    {"https://docs.example:/x", page, "https://docs.example/x"},
    {"https://docs.example:65536/", page, nullptr},
    {"wss://h:443/", nullptr, "wss://h/"},
    {"ftp://h:21/", nullptr, "ftp://h/"},
    {"foo://h:21/", nullptr, "foo://h:21/"},
    {"http://[0:0::1]:8080/x", page, "http://[::1]:8080/x"},
    {"http://a@b:c@d/", nullptr, "http://a%40b:c@d/"},
    {"http://:@h/", nullptr, "http://h/"},
    {"javascript:void(0)", page, "javascript:void(0)"},
    {"sc:a b ?c d#e f", nullptr, "sc:a b%20?c%20d#e%20f"},
    {"#x", "sc:a?b", "sc:a?b#x"},
    {"x", "sc:a", nullptr},
    {"sc://h/a/../b", nullptr, "sc://h/b"},
    {"sc:/a/../b", nullptr, "sc:/b"},
    {"sc:", nullptr, "sc:"},
    {"sc://", nullptr, "sc://"},
    {"sc://@h", nullptr, "sc://h"},
    {"sc://u@", nullptr, nullptr},
    {"sc://h:", nullptr, "sc://h"},
    {"sc://:1/", nullptr, nullptr},
    {"sc://\xC3\xBC/", nullptr, "sc://%C3%BC/"},
    {"sc://a\\b/", nullptr, nullptr},
    {"http://h", nullptr, "http://h/"},
    {"http://", nullptr, nullptr},
    {"http:/\\/\\h/", nullptr, "http://h/"},
    {"file:/x", nullptr, "file:///x"},
    {"file://h/x", nullptr, "file://h/x"},
    {"file://H%41/x", nullptr, "file://ha/x"},
    {"//h/y", "file:///C:/x", "file://h/y"},
    {"/y", "file:///C:/x", "file:///C:/y"},
    {"/y", "file://h/x", "file://h/y"},
    {"y?q", "file:///C:/x?p", "file:///C:/y?q"},
    {"?q", "file:///a/x?p", "file:///a/x?q"},
    {"D|/y", "file:///C:/x", "file:///D:/y"},
    {"../../..", "file:///C:/a/b", "file:///C:/"},
  });
}

// Each component has its own set of characters that get percent-encoded.
TEST(UrlParse, PercentEncodeSetPerComponent) {
  ExpectCases({
    {"http://h/a b\"<>`{}^|'%~", nullptr, "http://h/a%20b%22%3C%3E%60%7B%7D%5E|'%~"},
    {"http://h/?a b\"<>`{}^|'%", nullptr, "http://h/?a%20b%22%3C%3E`{}^|%27%"},
    {"sc://h/?a b\"<>`{}^|'", nullptr, "sc://h/?a%20b%22%3C%3E`{}^|'"},
    {"http://h/#a b\"<>`{}^|'#%", nullptr, "http://h/#a%20b%22%3C%3E%60{}^|'#%"},
    {"http://u ;=|^`{}[]\\\\:p:;%@h/", nullptr, nullptr},
    {"sc://u ;=|^`{}[]:p:;%@h/", nullptr, "sc://u%20%3B%3D%7C%5E%60%7B%7D%5B%5D:p%3A%3B%@h/"},
    {"sc:a\x01\x7F\"<>`{}|^", nullptr, "sc:a%01%7F\"<>`{}|^"},
    {"http://h/\x01\x1F\x7F?\x01\x7F#\x01\x7F", nullptr, "http://h/%01%1F%7F?%01%7F#%01%7F"},
  });
}

// Input that is not UTF-8 reads as if each malformed sequence were U+FFFD.
TEST(UrlParse, BytesThatAreNotUtf8) {
  ExpectCases({
    {"http://h/\xFF", nullptr, "http://h/%EF%BF%BD"},
    {"http://h/\xC3\xA9\xC3", nullptr, "http://h/%C3%A9%EF%BF%BD"},
    {"http://h/\xE2\x82x", nullptr, "http://h/%EF%BF%BDx"},
    {"http://h/\xF0\x80\x80", nullptr, "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
    {"http://h/\xED\xA0\x80", nullptr, "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
    {"http://h/\xC0\xAF", nullptr, "http://h/%EF%BF%BD%EF%BF%BD"},
    {"http://h/?\xF4\x90\x80\x80#\xE0\xA0", nullptr, "http://h/?%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD#%EF%BF%BD"},
    {"sc:\xFE/", nullptr, "sc:%EF%BF%BD/"},
    {"sc://\xFF/", nullptr, "sc://%EF%BF%BD/"},
    {"http://\xFF/", nullptr, nullptr},
    {"http://%FF/", nullptr, nullptr},
    {"http://\xC3\xBC\xFF.example/", nullptr, nullptr},
    {"\xFF", "http://h/a/b", "http://h/a/%EF%BF%BD"},
  });
}

TEST(UrlParse, Hosts) {
  ExpectCases({
    // IPv4: hex, octal, fewer parts, the ends-in-a-number rule.
    {"http://0x7f.1/", nullptr, "http://127.0.0.1/"},
    {"http://0300.0250.0.1/", nullptr, "http://192.168.0.1/"},
    {"http://0x.0X.0/", nullptr, "http://0.0.0.0/"},
    {"http://1.256/", nullptr, "http://1.0.1.0/"},
    {"http://4294967295/", nullptr, "http://255.255.255.255/"},
    {"http://4294967296/", nullptr, nullptr},
    {"http://1.2.3.256/", nullptr, nullptr},
    {"http://256.1.1.1/", nullptr, nullptr},
    {"http://99999999999999999999999999/", nullptr, nullptr},
    {"http://1.2.3.09/", nullptr, nullptr},
    {"http://foo.09/", nullptr, nullptr},
    {"http://foo.0x/", nullptr, nullptr},
    {"http://foo.0xg/", nullptr, "http://foo.0xg/"},
    {"http://1.2.3.4x/", nullptr, "http://1.2.3.4x/"},
    {"http://%31%32%37.1/", nullptr, "http://127.0.0.1/"},
    {"http://\xEF\xBC\x90\xEF\xBC\xB8\xEF\xBD\x83\xEF\xBC\x90\xEF\xBC\x8E\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x95\xEF\xBC\x90\xEF\xBC\x8E\xEF\xBC\x90\xEF\xBC\x91/", nullptr, "http://192.168.0.1/"},
    {"sc://0x7f.1/", nullptr, "sc://0x7f.1/"},
    // IPv6: the RFC 5952 form.
    {"http://[0:f:0:0:f:f:0:0]/", nullptr, "http://[0:f::f:f:0:0]/"},
    {"http://[1:0:0:2:0:0:0:3]/", nullptr, "http://[1:0:0:2::3]/"},
    {"http://[1:0:3:4:5:6:7:8]/", nullptr, "http://[1:0:3:4:5:6:7:8]/"},
    {"http://[2001:DB8:0:0:0:0:0:1]/", nullptr, "http://[2001:db8::1]/"},
    {"http://[::]/", nullptr, "http://[::]/"},
    {"http://[1::]/", nullptr, "http://[1::]/"},
    {"http://[::ffff:192.168.0.1]/", nullptr, "http://[::ffff:c0a8:1]/"},
    {"http://[::1]:65535/", nullptr, "http://[::1]:65535/"},
    {"http://[::1]x/", nullptr, nullptr},
    {"http://[]/", nullptr, nullptr},
    {"http://[::12345]/", nullptr, nullptr},
    {"sc://[::1]/", nullptr, "sc://[::1]/"},
    {"sc://[x]/", nullptr, nullptr},
    // Domains: lower case, IDNA through UTS #46, forbidden code points.
    {"http://Example.COM./", nullptr, "http://example.com./"},
    {"http://xn--ABC.example/", nullptr, "http://xn--abc.example/"},
    {"http://B\xC3\xBC" "cher.example/", nullptr, "http://xn--bcher-kva.example/"},
    {"http://B%C3%BC" "cher.example/", nullptr, "http://xn--bcher-kva.example/"},
    {"http://fa\xC3\x9F.example/", nullptr, "http://xn--fa-hia.example/"},
    {"http://\xEF\xBC\xA5\xEF\xBC\xB8.com/", nullptr, "http://ex.com/"},
    {"http://a\xE3\x80\x82" "b\xC3\xBC/", nullptr, "http://a.xn--b-eha/"},
    {"http://u\xCC\x88.example/", nullptr, "http://xn--tda.example/"},
    {"http://\xC3\xBC.xn--8i7caa/", nullptr, nullptr},
    {"http://\xC3\xBC.a%20b/", nullptr, nullptr},
    {"http://\xC3\xBC%00.example/", nullptr, nullptr},
    {"http://\xEF\xBC\x83.example/", nullptr, nullptr},
    {"http://a%2Fb/", nullptr, nullptr},
    {"http://a%25b/", nullptr, nullptr},
    {"http://a^b/", nullptr, nullptr},
    {"http://a|b/", nullptr, nullptr},
    {"http://a\x7F" "b/", nullptr, nullptr},
    {"http://a_b-c~d!$&'()*+,;=/", nullptr, "http://a_b-c~d!$&'()*+,;=/"},
  });
}
// clang-format on

// A URL reused for parse after parse keeps no component of the one before.
TEST(UrlParse, ParsingIntoAUsedUrlKeepsNothingOfTheLastOne) {
  const std::optional<TUrl> base = ParseUrl("https://u:p@h.example:8443/a/b?q#f");
  ASSERT_TRUE(base);
  TUrl url;
  std::string href;
  for (const char* input : {"//x.example/y?z#w", "c", "sc:op", "#g", "http://[::1]/", "?r"}) {
    SCOPED_TRACE(input);
    ASSERT_TRUE(ParseUrlInto(input, &*base, url));
    href.clear();
    url.AppendHref(href);
    EXPECT_EQ(href, ParseUrl(input, &*base)->Href());
  }
  EXPECT_EQ(href, "https://u:p@h.example:8443/a/b?r");
  EXPECT_EQ(url.Href(true), "https://u:p@h.example:8443/a/b?r");
  ASSERT_TRUE(ParseUrlInto("https://h/#frag", nullptr, url));
  EXPECT_EQ(url.Href(true), "https://h/");
  EXPECT_FALSE(ParseUrlInto("http://[", nullptr, url));
}

// Random bytes from an alphabet rich in delimiters: parsing never fails
// unsafely, and a URL read back from its href is the same URL.
TEST(UrlParse, RandomInputParsesSafelyAndItsHrefReadsBackTheSame) {
  static const std::string alphabet = "/\\?#@:.[]%2eE0x1fF9aAz -\t|~\x01\x7F\xC3\xBC\xFF\xE2\x80";
  static const char* const prefixes[] = {"", "http://", "file:", "sc:", "sc://", "//", "https:"};
  const std::optional<TUrl> base = ParseUrl("https://h.example/a/b?c#d");
  const std::optional<TUrl> fileBase = ParseUrl("file:///C:/a/b");
  std::mt19937 random(20261217);
  for (int i = 0; i < 20000; ++i) {
    std::string input = prefixes[random() % std::size(prefixes)];
    const size_t length = random() % 16;
    for (size_t j = 0; j < length; ++j)
      input.push_back(alphabet[random() % alphabet.size()]);
    const TUrl* against = (i % 3 == 0) ? nullptr : (i % 3 == 1 ? &*base : &*fileBase);
    const std::optional<TUrl> url = ParseUrl(input, against);
    if (!url) continue;
    const std::string href = url->Href();
    const std::optional<TUrl> again = ParseUrl(href);
    ASSERT_TRUE(again) << input << " -> " << href;
    ASSERT_EQ(again->Href(), href) << input;
  }
}

}  // namespace
