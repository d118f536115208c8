/*
 * Checks the cookie manager from both sides. StoreServerCookie takes a Set-Cookie text for a host
 * and keeps or refuses it, and BuildCookieHeader picks stored cookies for a URI and joins them as
 * "name=value" pairs. Cookies are filed per domain key in an index that is read between LockIndex
 * and UnlockIndex with the same access kind. Further tests parse server text into one cookie's
 * fields and write it back, and cover the RFC 2965 variant with its port list, the new-cookie and
 * destroy events, and destroying a cookie.
 */
#include "http/IdCookieManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/DateTime.h"
#include "base/Exception.h"
#include "tests/support/ExpectError.h"
#include "util/IdGlobal.h"

namespace {

// A manager with a request helper: the Cookie header for host and path.
class CookieStore : public testing::Test {
 protected:
  // Builds an http URI from host and path, so APath must start with '/'. Because the scheme is
  // always http here, the secure flag goes to BuildCookieHeader separately.
  std::string HeaderFor(const std::string& AHost, const std::string& APath, bool ASecure = false) {
    TIdURI uri("http://" + AHost + APath);
    return Manager.BuildCookieHeader(uri, ASecure);
  }
  // Counts stored cookies across all domain keys.
  int StoredCount() { return Manager.CookieCollection().Count(); }
  // Copies the domain keys in index order under a read lock, and releases it with the same access
  // kind before returning.
  std::vector<std::string> DomainKeys() {
    std::vector<std::string> keys;
    TIdCookieList* index = Manager.CookieCollection().LockIndex(caRead);
    for (int i = 0; i < index->Count(); ++i)
      keys.push_back((*index)[i]);
    Manager.CookieCollection().UnlockIndex(caRead);
    return keys;
  }
  // Checks that exactly one cookie is stored and returns it.
  TIdNetscapeCookie* Only() {
    EXPECT_EQ(StoredCount(), 1);
    return Manager.CookieCollection().Cookie(0);
  }

  TIdCookieManager Manager;
};

struct AcceptCase {
  const char* Label;
  const char* Host;
  const char* Domain;  // empty: no domain attribute
  bool Accepted;
};

class CookieDomain : public testing::TestWithParam<AcceptCase> {};

// Each case stores "k=v; path=/", adding "; domain=" only when Domain is not empty, and accepted
// means exactly one cookie was kept. The rows show the rules. A dotted parent one level up is
// accepted, but a grandparent is not, and a parent written without the dot is refused.
// Single-label and public suffixes such as .org, .co.uk and .com are refused unless the host is
// that suffix itself. An IP address matches only itself, and a host without a dot takes no dotted
// key of its own name.
TEST_P(CookieDomain, AcceptableForHost) {
  TIdCookieManager manager;
  std::string text = "k=v; path=/";
  if (*GetParam().Domain) text += std::string("; domain=") + GetParam().Domain;
  manager.StoreServerCookie(text, GetParam().Host);
  EXPECT_EQ(manager.CookieCollection().Count(), GetParam().Accepted ? 1 : 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, CookieDomain,
    testing::Values(
        AcceptCase{"ParentDomain", "web.example.org", ".example.org", true},
        AcceptCase{"HostItself", "web.example.org", "web.example.org", true},
        AcceptCase{"NoDomainMeansHost", "web.example.org", "", true},
        AcceptCase{"ParentWithoutDot", "web.example.org", "example.org", false},
        AcceptCase{"OtherSite", "web.other.net", ".example.org", false},
        AcceptCase{"Grandparent", "a.b.example.org", ".example.org", false},
        AcceptCase{"HostCaseDiffers", "web.example.org", "WEB.example.org", false},
        AcceptCase{"SingleLabelTld", "example.org", ".org", false},
        AcceptCase{"SingleLabelTldTrailingDot", "example.org.", ".org.", false},
        AcceptCase{"LoneDot", "localhost.", ".", false},
        AcceptCase{"TwoLabelParent", "www.example.co.uk", ".example.co.uk", true},
        AcceptCase{"PublicSuffixCoUk", "example.co.uk", ".co.uk", false},
        AcceptCase{"PublicSuffixWithoutDot", "example.co.uk", "co.uk", false},
        AcceptCase{"PublicSuffixCom", "example.com", ".com", false},
        AcceptCase{"PrivateSuffixGithubIo", "user.github.io", ".github.io", false},
        AcceptCase{"HostIsTheSuffix", "github.io", "github.io", true},
        AcceptCase{"HostIsTheDottedSuffix", "github.io", ".github.io", true},
        AcceptCase{"HostIsTheSuffixAnyCase", "GitHub.io", ".github.IO", true},
        AcceptCase{"IPv4Itself", "10.0.0.1", "10.0.0.1", true},
        AcceptCase{"IPv4Parent", "10.0.0.1", ".0.0.1", false},
        AcceptCase{"HostWithoutDot", "localhost", "", true},
        AcceptCase{"HostWithoutDotOtherKey", "localhost", ".localhost", false},
        AcceptCase{"DottedHostAnyCase", ".Example.org", ".EXAMPLE.org", true}),
    [](const testing::TestParamInfo<AcceptCase>& info) { return info.param.Label; });
// clang-format on

TEST_F(CookieStore, ParentDomainCookieReachesSiblings) {
  // The cookie is filed under ".example.org" and sent to a sibling host in any letter case. It is
  // not sent to a host that merely starts with the domain, or one that ends with its text without
  // a dot before it.
  Manager.StoreServerCookie("SID=abc; path=/; domain=.example.org", "web.example.org");
  EXPECT_EQ(DomainKeys(), (std::vector<std::string>{".example.org"}));
  EXPECT_EQ(HeaderFor("shop.example.org", "/x/"), "SID=abc");
  EXPECT_EQ(HeaderFor("SHOP.Example.ORG", "/"), "SID=abc");
  EXPECT_EQ(HeaderFor("example.org.attacker.net", "/"), "");
  EXPECT_EQ(HeaderFor("badexample.org", "/"), "");
}

// The second cookie comes from a host outside the domain and is refused, so the stored one keeps
// its value.
TEST_F(CookieStore, RefusedCookieLeavesTheStoredOneAlone) {
  Manager.StoreServerCookie("SID=abc; path=/; domain=.example.org", "web.example.org");
  Manager.StoreServerCookie("SID=evil; path=/; domain=.example.org", "web.other.net");
  EXPECT_EQ(StoredCount(), 1);
  EXPECT_EQ(HeaderFor("shop.example.org", "/"), "SID=abc");
}

// A public suffix's own cookie stays with it: no site below it gets it.
TEST_F(CookieStore, CookieOfAPublicSuffixIsHostOnly) {
  // The cookie is filed under the host without the leading dot, so a host below it gets nothing.
  Manager.StoreServerCookie("s=1; path=/; domain=.github.io", "github.io");
  EXPECT_EQ(DomainKeys(), std::vector<std::string>{"github.io"});
  EXPECT_EQ(HeaderFor("github.io", "/"), "s=1");
  EXPECT_EQ(HeaderFor("user.github.io", "/"), "");
}

// ".org" has a single label, so the cookie is refused outright and another .org host gets nothing.
TEST_F(CookieStore, SingleLabelKeyIsNeverSent) {
  Manager.StoreServerCookie("track=1; path=/; domain=.org", "example.org");
  EXPECT_EQ(StoredCount(), 0);
  EXPECT_EQ(HeaderFor("other.org", "/"), "");
}

// With no path attribute the cookie is stored but not sent, even for "/".
TEST_F(CookieStore, CookieWithoutPathIsStoredButNotSent) {
  Manager.StoreServerCookie("a=1", "h.example");
  EXPECT_EQ(StoredCount(), 1);
  EXPECT_EQ(HeaderFor("h.example", "/"), "");
}

// The secure attribute sets Secure, and the cookie goes out only when BuildCookieHeader is told
// the connection is secure.
TEST_F(CookieStore, SecureOnlyOverTls) {
  Manager.StoreServerCookie("s=1; path=/; secure", "h.example");
  EXPECT_TRUE(Only()->Secure);
  EXPECT_EQ(HeaderFor("h.example", "/", false), "");
  EXPECT_EQ(HeaderFor("h.example", "/", true), "s=1");
}

// Names match regardless of case. "sid" takes over the stored "SID" in the same object, and both
// its name and value come from the new text, so the header shows "sid=new".
TEST_F(CookieStore, SameNameReplacesTheStoredCookie) {
  Manager.StoreServerCookie("SID=old; path=/", "h.example");
  TIdNetscapeCookie* stored = Only();
  Manager.StoreServerCookie("sid=new; path=/", "h.example");
  EXPECT_EQ(Only(), stored);
  EXPECT_EQ(stored->Value, "new");
  EXPECT_EQ(HeaderFor("h.example", "/"), "sid=new");
}

// The stored cookie takes over the new one by parsing its server text; an
// empty value must not let "path=/" become the cookie's name and value.
TEST_F(CookieStore, EmptyValueReplacesAndSilencesTheCookie) {
  // After the empty value the cookie keeps the name SID with an empty value, and it is not sent.
  Manager.StoreServerCookie("SID=old; path=/", "h.example");
  Manager.StoreServerCookie("SID=; path=/", "h.example");
  EXPECT_EQ(Only()->Name, "SID");
  EXPECT_EQ(Only()->Value, "");
  EXPECT_EQ(HeaderFor("h.example", "/"), "");
}

// A replacement keeps its expiry: one dated in the past deletes the cookie.
TEST_F(CookieStore, ReplacementKeepsItsExpiry) {
  // A replacement whose expiry has passed removes the cookie, leaving none stored. A later
  // replacement with a future expiry keeps its expiry text exactly.
  Manager.StoreServerCookie("SID=old; path=/", "h.example");
  Manager.StoreServerCookie("SID=gone; path=/; expires=Thu, 01 Jan 1970 00:00:00 GMT", "h.example");
  EXPECT_EQ(HeaderFor("h.example", "/"), "");
  EXPECT_EQ(StoredCount(), 0);
  Manager.StoreServerCookie("SID=new; path=/", "h.example");
  Manager.StoreServerCookie("SID=kept; path=/; expires=Fri, 31 Dec 2100 23:59:59 GMT", "h.example");
  EXPECT_EQ(Only()->Expires, "Fri, 31 Dec 2100 23:59:59 GMT");
  EXPECT_EQ(HeaderFor("h.example", "/"), "SID=kept");
}

// Longer paths come first, and a path matches only paths under it. "/dir/" gets b, c and a but not
// d or e; "/dir/sub/x" adds d in front; "/" gets only c and a.
TEST_F(CookieStore, HeaderOrderFollowsPaths) {
  Manager.StoreServerCookie("a=1; path=/", "h.example");
  Manager.StoreServerCookie("b=2; path=/dir/", "h.example");
  Manager.StoreServerCookie("c=3; path=/", "h.example");
  Manager.StoreServerCookie("d=4; path=/dir/sub/", "h.example");
  Manager.StoreServerCookie("e=5; path=/other/", "h.example");
  // Equal paths: the later stored cookie first.
  EXPECT_EQ(HeaderFor("h.example", "/dir/"), "b=2; c=3; a=1");
  EXPECT_EQ(HeaderFor("h.example", "/dir/sub/x"), "d=4; b=2; c=3; a=1");
  EXPECT_EQ(HeaderFor("h.example", "/"), "c=3; a=1");
}

// The parent key comes before the host key, and a host gets the parent's cookies first.
// a.example.org gets only p, as h is kept for b.example.org alone.
TEST_F(CookieStore, DomainsInIndexOrder) {
  Manager.StoreServerCookie("p=1; path=/; domain=.example.org", "a.example.org");
  Manager.StoreServerCookie("h=2; path=/", "b.example.org");
  EXPECT_EQ(DomainKeys(), (std::vector<std::string>{".example.org", "b.example.org"}));
  EXPECT_EQ(HeaderFor("b.example.org", "/"), "p=1; h=2");
  EXPECT_EQ(HeaderFor("a.example.org", "/"), "p=1");
}

// max-age=60 is stored as an expiry about 60 seconds ahead, measured as the day difference times
// SecsPerDay with 2 seconds allowed. The test allows MaxAge to read back as 59 or 60.
TEST_F(CookieStore, MaxAgeBecomesAnExpiryDate) {
  Manager.StoreServerCookie("m=1; path=/; max-age=60", "h.example");
  auto cookie = static_cast<TIdCookieRFC2109*>(Only());
  EXPECT_EQ(cookie->Dialect, 0);
  EXPECT_TRUE(cookie->MaxAge == 59 || cookie->MaxAge == 60) << cookie->MaxAge;
  double ahead = (InternetDateToLocal(cookie->Expires) - Now()) * SecsPerDay;
  EXPECT_NEAR(ahead, 60, 2);
  EXPECT_EQ(HeaderFor("h.example", "/"), "m=1");
}

// The largest 64-bit max-age still gives a usable expiry: the Expires text contains 9999, and the
// cookie is still sent.
TEST_F(CookieStore, HugeMaxAgeStopsAtTheLastDate) {
  Manager.StoreServerCookie("m=1; path=/; max-age=9223372036854775807", "h.example");
  auto cookie = static_cast<TIdCookieRFC2109*>(Only());
  EXPECT_NE(cookie->Expires.find("9999"), std::string::npos) << cookie->Expires;
  EXPECT_EQ(HeaderFor("h.example", "/"), "m=1");
}

// Storing keeps all four, including the expired one and the one whose expiry cannot be read.
// Building the header drops both and leaves two stored. With equal paths, the later cookie comes
// first.
TEST_F(CookieStore, ExpiredAndUnparsableExpiryAreRemoved) {
  Manager.StoreServerCookie("old=1; path=/; expires=Sun, 06 Nov 1994 08:49:37 GMT", "h.example");
  Manager.StoreServerCookie("bad=1; path=/; expires=whenever", "h.example");
  Manager.StoreServerCookie("keep=1; path=/", "h.example");
  Manager.StoreServerCookie("later=1; path=/; expires=Fri, 31 Dec 2100 23:59:59 GMT", "h.example");
  EXPECT_EQ(StoredCount(), 4);
  EXPECT_EQ(HeaderFor("h.example", "/"), "later=1; keep=1");
  EXPECT_EQ(StoredCount(), 2);
}

// The handler gets the manager as sender and the cookie on offer. Setting VAccept to false keeps
// the cookie out and leaves no domain key behind.
TEST_F(CookieStore, OnNewCookieCanRefuse) {
  int asked = 0;
  Manager.OnNewCookie = [&](TObject* ASender, TIdCookieRFC2109* ACookie, bool& VAccept) {
    EXPECT_EQ(ASender, &Manager);
    EXPECT_EQ(ACookie->Name, "n");
    ++asked;
    VAccept = false;
  };
  Manager.StoreServerCookie("n=1; path=/", "h.example");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(StoredCount(), 0);
  EXPECT_EQ(DomainKeys(), std::vector<std::string>{});
}

// The handler runs once, when the manager goes out of scope, and gets the manager's own cookie
// collection.
TEST(CookieManager, OnDestroyFires) {
  int destroyed = 0;
  {
    TIdCookieManager manager;
    manager.OnDestroy = [&](TObject*, TIdCookies* ACookies) {
      EXPECT_EQ(ACookies, &manager.CookieCollection());
      ++destroyed;
    };
    manager.StoreServerCookie("a=1; path=/", "h");
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(CookieManager, OwnedByAComponent) {
  TComponent owner(nullptr);
  // Owned creates the manager with owner as its owner, which lists it among its components.
  auto manager = Owned<TIdCookieManager>(&owner);
  manager->StoreServerCookie("a=1; path=/", "h");
  EXPECT_EQ(owner.ComponentCount(), 1);
}

// One row per parse case: the label names the generated test, and the rest are the expected
// fields.
struct ParseCase {
  const char* Label;
  const char* Text;
  const char* Name;
  const char* Value;
  const char* Path;
  const char* Domain;
  bool Secure;
};

class CookieParse : public testing::TestWithParam<ParseCase> {};

// Each case is parsed into a fresh RFC 2109 cookie. A value may hold '=', and quotes around a path
// are removed, while a lone quote gives an empty path. The first of repeated attributes wins, and
// blanks around '=' keep an attribute from being recognised. A first item without '=' gives an
// empty name and value, yet later attributes still count. "secure=no" is not the secure flag.
TEST_P(CookieParse, Fields) {
  TIdCookies cookies(nullptr);
  TIdCookieRFC2109* cookie = cookies.AddRfc2109Cookie();
  cookie->ParseServerText(GetParam().Text);
  EXPECT_EQ(cookie->Name, GetParam().Name);
  EXPECT_EQ(cookie->Value, GetParam().Value);
  EXPECT_EQ(cookie->Path, GetParam().Path);
  EXPECT_EQ(cookie->Domain, GetParam().Domain);
  EXPECT_EQ(cookie->Secure, GetParam().Secure);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, CookieParse,
    testing::Values(
        ParseCase{"Plain", "a=1; Path=/p; Domain=.x.org; Secure", "a", "1", "/p", ".x.org", true},
        ParseCase{"ValueWithEquals", "t=a=b; path=/", "t", "a=b", "/", "", false},
        ParseCase{"QuotedPath", "a=1; path=\"/q/\"", "a", "1", "/q/", "", false},
        ParseCase{"LoneQuotePath", "a=1; path=\"", "a", "1", "", "", false},
        ParseCase{"FirstAttributeWins", "a=1; path=/1; path=/2", "a", "1", "/1", "", false},
        ParseCase{"BlanksAroundEqualsNameNothing", "a=1; path = /", "a", "1", "", "", false},
        ParseCase{"NoEquals", "garbage; path=/", "", "", "/", "", false},
        ParseCase{"NoSemicolonIsOneItem", "a=1", "a", "1", "", "", false},
        ParseCase{"TrailingSemicolon", "a=1;", "a", "1", "", "", false},
        ParseCase{"Empty", "", "", "", "", "", false},
        ParseCase{"OnlySemicolons", ";;;", "", "", "", "", false},
        ParseCase{"SecureIsAFlagOnly", "a=1; secure=no", "a", "1", "", "", false}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.Label; });
// clang-format on

TEST(CookieText, ServerTextForms) {
  TIdCookies cookies(nullptr);
  TIdCookieRFC2109* cookie = cookies.AddRfc2109Cookie();
  cookie->ParseServerText("a=1; path=/; domain=.example.org; secure; version=1");
  EXPECT_EQ(cookie->ServerText(), "a=1; path=/; domain=.example.org; secure; version=1");
  EXPECT_EQ(cookie->ServerTextAlias(), cookie->ServerText());
  // RequestPair is just name and value, as sent in a Cookie header.
  EXPECT_EQ(cookie->RequestPair(), "a=1");

  // An RFC 2109 cookie with an expiry date writes neither the date nor a
  // max-age.
  TIdCookieRFC2109* dated = cookies.AddRfc2109Cookie();
  dated->ParseServerText("b=2; expires=Sun, 06 Nov 1994 08:49:37 GMT; comment=c");
  EXPECT_EQ(dated->Dialect, 1);
  EXPECT_EQ(dated->ServerText(), "b=2; comment=c");

  // Reparsing with different text replaces the fields. max-age=0 sets Dialect 0 and an Expires
  // text, and ServerText then writes that expiry instead of a max-age.
  cookie->ParseServerText("c=3; max-age=0");
  EXPECT_EQ(cookie->Dialect, 0);
  EXPECT_FALSE(cookie->Expires.empty());
  EXPECT_EQ(cookie->ServerText(), "c=3; expires=" + cookie->Expires);
}

// A hostile server can send a value of any length (continuation lines);
// parsing stays linear in it.
TEST(CookieText, ManyAttributes) {
  // The attribute names cycle through x0 to x6, so most of them repeat. path comes after all of
  // them and must still be found.
  std::string text = "a=1";
  for (int i = 0; i < 100000; ++i)
    text += "; x" + std::to_string(i % 7) + "=v";
  text += "; path=/p";
  TIdCookies cookies(nullptr);
  TIdCookieRFC2109* cookie = cookies.AddRfc2109Cookie();
  cookie->ParseServerText(text);
  EXPECT_EQ(cookie->Name, "a");
  EXPECT_EQ(cookie->Path, "/p");
}

// The second call brings the same text as SourceText and changes nothing, so the path set by hand
// survives.
TEST(CookieText, SameTextIsParsedOnce) {
  TIdCookies cookies(nullptr);
  TIdCookieRFC2109* cookie = cookies.AddRfc2109Cookie();
  cookie->ParseServerText("a=1; path=/");
  cookie->Path = "/changed";
  cookie->ParseServerText("a=1; path=/");
  EXPECT_EQ(cookie->Path, "/changed");
  EXPECT_EQ(cookie->SourceText, "a=1; path=/");
}

TEST(CookieText, NetscapeCookieKeepsTheExpiryText) {
  TIdCookies cookies(nullptr);
  auto cookie = cookies.AddItem<TIdNetscapeCookie>();
  // A Netscape cookie keeps an expiry text it cannot read exactly as it came, and writes it back
  // unchanged.
  cookie->ParseServerText("a=1; expires=whenever");
  EXPECT_EQ(cookie->Dialect, 0);
  EXPECT_EQ(cookie->Expires, "whenever");
  EXPECT_EQ(cookie->ServerText(), "a=1; expires=whenever");
}

TEST(CookieText, CopyTakesOverOnlyRfc2109Cookies) {
  TIdCookies cookies(nullptr);
  TIdCookieRFC2109* source = cookies.AddRfc2109Cookie();
  source->ParseServerText("a=1; path=/; comment=x");
  source->Dialect = 2;
  auto dest = cookies.AddItem<TIdNetscapeCookie>();
  // Assign from an RFC 2109 cookie copies name, path and Dialect into the Netscape cookie. From
  // another Netscape cookie it copies nothing, so the name stays "a".
  dest->Assign(source);
  EXPECT_EQ(dest->Name, "a");
  EXPECT_EQ(dest->Path, "/");
  EXPECT_EQ(dest->Dialect, 2);
  TIdNetscapeCookie* other = cookies.AddItem<TIdNetscapeCookie>();
  other->ParseServerText("z=9");
  dest->Assign(other);
  EXPECT_EQ(dest->Name, "a");
}

struct PortCase {
  const char* Label;
  const char* Text;
  std::vector<int32_t> Ports;
};

class CookiePorts : public testing::TestWithParam<PortCase> {};

TEST_P(CookiePorts, PortList) {
  TIdCookieManager manager;
  // StoreServerCookie2 stores an RFC 2965 cookie. A quoted Port splits on commas and blanks. With
  // no Port, or empty quotes, the list is {80}; an unquoted Port leaves it empty.
  manager.StoreServerCookie2(GetParam().Text, "h.example");
  ASSERT_EQ(manager.CookieCollection().Count(), 1);
  auto cookie = static_cast<TIdCookieRFC2965*>(manager.CookieCollection().Cookie(0));
  EXPECT_EQ(cookie->PortList, GetParam().Ports);
  EXPECT_EQ(cookie->Dialect, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CookiePorts,
    testing::Values(PortCase{"Quoted", "a=1; Port=\"80,8080\"", {80, 8080}},
                    PortCase{"QuotedWithBlanks", "a=1; port=\"80, 8080 443\"", {80, 8080, 443}},
                    PortCase{"Absent", "a=1; path=/", {80}},
                    PortCase{"EmptyQuotes", "a=1; Port=\"\"", {80}},
                    PortCase{"Unquoted", "a=1; Port=8080", {}}),
    [](const testing::TestParamInfo<PortCase>& info) { return info.param.Label; });

TEST(Cookie2, AttributesAndPortError) {
  TIdCookieManager manager;
  manager.StoreServerCookie2("a=1; CommentURL=http://c/; Discard; Version=1", "h.example");
  auto cookie = static_cast<TIdCookieRFC2965*>(manager.CookieCollection().Cookie(0));
  EXPECT_EQ(cookie->CommentURL, "http://c/");
  EXPECT_TRUE(cookie->Discard);
  EXPECT_EQ(cookie->Version, "1");
  // A port that is not a number makes StoreServerCookie2 raise EConvertError, and the collection
  // keeps only the first cookie.
  EXPECT_THROW(manager.StoreServerCookie2("b=2; Port=\"80,http\"", "h.example"), EConvertError);
  EXPECT_EQ(manager.CookieCollection().Count(), 1);
}

// An index equal to the list's size appends and a smaller one replaces. Index 0 on an empty list
// gives {1}, then 1 gives {1, 2}, then 0 again gives {3, 2}. An index outside 0 to size, such as
// -1 or 3, fails.
TEST(Cookie2, SetPortEntry) {
  TIdCookies cookies(nullptr);
  TIdCookieRFC2965* cookie = cookies.AddRfc2965Cookie();
  cookie->SetPortEntry(0, 1);
  cookie->SetPortEntry(1, 2);
  cookie->SetPortEntry(0, 3);
  EXPECT_EQ(cookie->PortList, (std::vector<int32_t>{3, 2}));
  for (int bad : {-1, 3}) {
    ExpectError<EIdException>([&] { cookie->SetPortEntry(bad, 9); }, "Index out of range.");
  }
}

TEST(CookieCollection, DestroyingACookieLeavesTheIndex) {
  TIdCookieManager manager;
  manager.StoreServerCookie("a=1; path=/", "h.example");
  manager.StoreServerCookie("b=2; path=/", "h.example");
  TIdCookies& cookies = manager.CookieCollection();
  // Destroying "a" takes its name out of the domain's list but keeps the domain entry, which now
  // holds only "b".
  cookies.DestroyCookie(cookies.Cookie(0));
  TIdCookieList* index = cookies.LockIndex(caWrite);
  ASSERT_EQ(index->Count(), 1);
  EXPECT_EQ(index->DomainList(0)->Count(), 1);
  EXPECT_EQ((*index->DomainList(0))[0], "b");
  // The write lock is re-entrant for its holder.
  cookies.LockIndex(caWrite);
  cookies.UnlockIndex(caWrite);
  cookies.UnlockIndex(caWrite);
  TIdURI uri("http://h.example/");
  // Once every lock is released, the header holds only b.
  EXPECT_EQ(manager.BuildCookieHeader(uri, false), "b=2");
}

}  // namespace
