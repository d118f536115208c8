/*
 * Checks how TIdURI splits text into its parts, composes text back from them, and which errors it
 * raises. The splitting cases pin down the rules: Path keeps its leading and trailing slashes,
 * Resource is the last segment, and Query keeps its '?' while Fragment drops its '#'. A fragment
 * in relative text without a query stays inside Resource. A password without a user name is
 * dropped, and an IPv6 host is stored without its brackets.
 */
#include "http/IdURI.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row per input text, with the expected value of every field. The name generator uses Label,
// so it must contain only letters, digits and underscores.
struct SplitCase {
  const char* Label;
  const char* Text;
  const char* Scheme;
  const char* Username;
  const char* Password;
  const char* Host;
  const char* Port;
  const char* Path;
  const char* Resource;
  const char* Query;
  const char* Fragment;
};

class URISplit : public testing::TestWithParam<SplitCase> {};

TEST_P(URISplit, Parts) {
  const SplitCase& c = GetParam();
  // The constructor parses the text at once, so the fields can be read right after construction.
  TIdURI uri(c.Text);
  EXPECT_EQ(uri.Scheme, c.Scheme);
  EXPECT_EQ(uri.Username, c.Username);
  EXPECT_EQ(uri.Password, c.Password);
  EXPECT_EQ(uri.Host, c.Host);
  EXPECT_EQ(uri.Port, c.Port);
  EXPECT_EQ(uri.Path, c.Path);
  EXPECT_EQ(uri.Resource, c.Resource);
  EXPECT_EQ(uri.Query, c.Query);
  EXPECT_EQ(uri.Fragment, c.Fragment);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, URISplit,
    testing::Values(
        SplitCase{"Full", "http://u:p@h:8080/d/x.html?a=1#f",
                  "http", "u", "p", "h", "8080", "/d/", "x.html", "?a=1", "f"},
        SplitCase{"SchemeAndHostOnly", "http://example.org",
                  "http", "", "", "example.org", "", "/", "", "", ""},
        SplitCase{"PortIsText", "http://h:abc/",
                  "http", "", "", "h", "abc", "/", "", "", ""},
        SplitCase{"UserWithoutPassword", "ftp://user@h/",
                  "ftp", "user", "", "h", "", "/", "", "", ""},
        SplitCase{"PasswordWithoutUser", "http://:secret@h/",
                  "http", "", "", "h", "", "/", "", "", ""},
        SplitCase{"Backslashes", "http:\\\\h\\dir\\a.txt",
                  "http", "", "", "h", "", "/dir/", "a.txt", "", ""},
        SplitCase{"Relative", "a/b.html?x=1",
                  "", "", "", "", "", "a/", "b.html", "?x=1", ""},
        SplitCase{"RelativeFragmentStaysInResource", "b.html#top",
                  "", "", "", "", "", "", "b.html#top", "", ""},
        SplitCase{"RelativeFragmentFromQuery", "b.html?q=1#top",
                  "", "", "", "", "", "", "b.html", "?q=1", "top"},
        SplitCase{"EqualsStartsQuery", "http://h/p/a=b/c",
                  "http", "", "", "h", "", "/p/", "a", "=b/c", ""},
        SplitCase{"SlashesInQuery", "http://h/d/s?u=/x/y",
                  "http", "", "", "h", "", "/d/", "s", "?u=/x/y", ""},
        SplitCase{"AbsolutePath", "/x/y/",
                  "", "", "", "", "", "/x/y/", "", "", ""},
        SplitCase{"AtInPath", "http://h/a@b",
                  "http", "", "", "h", "", "/", "a@b", "", ""},
        SplitCase{"Empty", "",
                  "", "", "", "", "", "", "", "", ""},
        SplitCase{"IPv6Host", "http://[::1]:8080/x",
                  "http", "", "", "::1", "8080", "/", "x", "", ""},
        SplitCase{"IPv6HostWithoutPort", "http://u:p@[2001:db8::1]/d/",
                  "http", "u", "p", "2001:db8::1", "", "/d/", "", "", ""}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.Label; });
// clang-format on

TEST(URI, LoadTextClearsEarlierParts) {
  TIdURI uri("http://u:p@h:1/d/x?q#f");
  // The object already holds every part. LoadText must reset all of them, and text without a slash
  // ends up entirely in Resource.
  uri.LoadText("y");
  EXPECT_EQ(uri.FullText, "y");
  EXPECT_EQ(uri.Scheme, "");
  EXPECT_EQ(uri.Host, "");
  EXPECT_EQ(uri.Port, "");
  EXPECT_EQ(uri.Username, "");
  EXPECT_EQ(uri.Query, "");
  EXPECT_EQ(uri.Resource, "y");
}

TEST(URI, ComposeTextWithAndWithoutExtras) {
  TIdURI uri("http://u:p@h:80/d/x.html?a=1#f");
  // With no extras, the credentials and the fragment are left out even though they are set.
  EXPECT_EQ(uri.ComposeText({}), "http://h:80/d/x.html?a=1");
  EXPECT_EQ(uri.ComposeText({ueCredentials}), "http://u:p@h:80/d/x.html?a=1");
  EXPECT_EQ(uri.ComposeText({ueCredentials, ueFragment}), "http://u:p@h:80/d/x.html?a=1#f");
  // An empty password also drops the colon, leaving only the user before '@'.
  uri.Password.clear();
  EXPECT_EQ(uri.ComposeText({ueCredentials}), "http://u@h:80/d/x.html?a=1");
}

TEST(URI, AnIPv6HostIsWrittenInBrackets) {
  TIdURI uri("http://[::1]:8080/x?q");
  // The host is stored without brackets, and ComposeText puts them back whenever it writes it.
  EXPECT_EQ(uri.ComposeText({}), "http://[::1]:8080/x?q");
  uri.Port.clear();
  EXPECT_EQ(uri.ComposeText({}), "http://[::1]/x?q");
  // Host names and IPv4 addresses pass through BracketedHost unchanged.
  EXPECT_EQ(TIdURI::BracketedHost("example.org"), "example.org");
  EXPECT_EQ(TIdURI::BracketedHost("10.0.0.1"), "10.0.0.1");
}

TEST(URI, AbsoluteTextStoresTheFullForm) {
  TIdURI uri;
  uri.Scheme = "http";
  uri.Host = "h";
  uri.Username = "u";
  uri.Path = "/";
  uri.Resource = "r";
  uri.Fragment = "f";
  // AbsoluteText returns the form without credentials or fragment. As a side effect it stores the
  // form that has them in FullText.
  EXPECT_EQ(uri.AbsoluteText(), "http://h/r");
  EXPECT_EQ(uri.FullText, "http://u@h/r#f");
}

TEST(URI, ComposeTextErrors) {
  TIdURI uri;
  // The scheme is checked before the host, so an object with every field empty reports the
  // protocol first.
  ExpectError<EIdURIException>([&] { uri.ComposeText({}); }, "Protocol field is empty");
  uri.Scheme = "http";
  ExpectError<EIdURIException>([&] { uri.AbsoluteText(); }, "Host field is empty");
}

TEST(URI, NormalizeSlashes) {
  std::string text = "\\a\\\\b/c";
  // Every backslash becomes a slash in place, and a doubled separator stays doubled rather than
  // being collapsed.
  TIdURI::NormalizeSlashes(text);
  EXPECT_EQ(text, "/a//b/c");
}

}  // namespace
