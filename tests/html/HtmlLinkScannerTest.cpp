// The link rules over whole pages: which elements and attributes count,
// where the tree builder makes an element HTML, text states, values.
#include <gtest/gtest.h>

#include "html/HtmlLinkScanner.h"
#include "html/MetaRefresh.h"
#include "html/Srcset.h"
#include "tests/html/LinkRecorder.h"

namespace {

// Page is scanned whole. Links is what TLinkRecorder writes for it: one "element attribute value"
// line per link and "base value" for the document base.
struct TPageCase {
  const char* Page;
  const char* Links;
};

// The expectations spell out the rules. Values are trimmed, empty ones are skipped and the first
// of repeated attributes is kept. "&copy=" stays as written while "&lt;" is decoded. <image> is
// reported as img, and an unclosed tag at the end gives nothing. In srcset, a candidate with a bad
// descriptor is dropped alone; bad ones here are two densities, a density with a height, a
// parenthesis and a negative density. A meta counts only with http-equiv refresh, in any case, and
// a URL in its content.
const TPageCase PageCases[] = {
    // Every element and attribute, in source order, attributes in tag order.
    {"<a href=a><area href=area><link href=link><img srcset='s1 1x' src=img><source src=src "
     "srcset=s2><script src=script></script><iframe src=iframe></iframe><frame src=frame><embed "
     "src=embed><video poster=poster src=video></video><audio src=audio><track src=track></audio>"
     "<object data=object></object><form action=form></form><button formaction=button><input "
     "formaction=input><blockquote cite=bq></blockquote><q cite=q></q><del cite=del></del><ins "
     "cite=ins></ins>",
     "a href a\narea href area\nlink href link\nimg srcset s1\nimg src img\nsource src src\n"
     "source srcset s2\nscript src script\niframe src iframe\nframe src frame\nembed src embed\n"
     "video poster poster\nvideo src video\naudio src audio\ntrack src track\nobject data object\n"
     "form action form\nbutton formaction button\ninput formaction input\nblockquote cite bq\n"
     "q cite q\ndel cite del\nins cite ins\n"},
    // Values: trimmed, empty skipped, first of duplicates, references decoded.
    {"<A HREF=' \tx \n'><a href=''><a href=' '><a href=1 href=2><a title=t>"
     "<a href='?a=1&amp;b=2&copy=3&lt;'><image src=i.png><img src=x",
     "a href x\na href 1\na href ?a=1&b=2&copy=3<\nimg src i.png\n"},
    {"<img srcset='a.png 1x, b.png 2x,c.png 100w, d.png 1x 2x, e,,, f.png 1.5x 10h, g.png 10w "
     "10h, h.png (x,y) 1x, i.png -1x'>",
     "img srcset a.png\nimg srcset b.png\nimg srcset c.png\nimg srcset e\nimg srcset g.png\n"},
    {"<meta http-equiv=Refresh content=\"5; URL='next.html'\"><meta content='0;url=x' "
     "http-equiv=refresh><meta http-equiv=refresh content=5><meta name=x content='0;url=y'>"
     "<meta http-equiv=refresh content='1 z.html'>",
     "meta content next.html\nmeta content x\nmeta content z.html\n"},
    // Text states: nothing inside counts; <noscript> holds markup.
    {"<title><a href=1></title><textarea><a href=2></textarea><style><a href=3></style><script>"
     "<a href=4></script><xmp><a href=5></xmp><iframe><a href=6></iframe><noembed><a href=7>"
     "</noembed><noframes><a href=8></noframes><noscript><a href=ok></noscript><!-- <a href=9> -->"
     "<script><!--<script></script><a href=10></script><a href=ok2>",
     "a href ok\na href ok2\n"},
    {"<plaintext><a href=x></plaintext><a href=y>", ""},
    // Foreign content: SVG and MathML elements never count; integration
    // points and breakout tags make HTML elements.
    {"<svg><a href=s></a><image href=i /><foreignObject><a href=f></a></foreignObject>"
     "<img src=b><a href=after></svg>",
     "a href f\nimg src b\na href after\n"},
    {"<math><mi><a href=m></a></mi><annotation-xml encoding='Text/HTML'><a href=h></a>"
     "</annotation-xml><annotation-xml><a href=no></a></annotation-xml><mi><mglyph><a href=no2>"
     "</mglyph></mi></math><a href=out>",
     "a href m\na href h\na href out\n"},
    {"<svg><font color=red><a href=x></a></svg><svg><font><a href=y></a></font></svg><a href=z>",
     "a href x\na href z\n"},
    {"<svg><style><img src=x></style></svg><svg><script><img src=y></script></svg><style>"
     "<img src=no></style>",
     "img src x\nimg src y\n"},
    {"<svg><![CDATA[<img src=no>]]></svg><![CDATA[<img src=no2>]]><img src=yes>", "img src yes\n"},
    {"<svg><g/><a href=no/></svg><a href=yes><svg/><a href=yes2>", "a href yes\na href yes2\n"},
    {"<svg></p><a href=x><svg><g></br><a href=y>", "a href x\na href y\n"},
    {"<div><svg><g></div><a href=x><svg><foreignObject><div><svg><g></div><a href=y>",
     "a href x\na href y\n"},
    // </desc> inside the HTML <a> is ignored: the next <a> is HTML too.
    {"<svg><desc><svg><a href=no></a></svg><a href=yes></desc><a href=yes2></svg>",
     "a href yes\na href yes2\n"},
    // Template contents count; a base inside them is not the document's.
    {"<template><a href=t><base href=tb></template><base href=' real '><base href=second>",
     "a href t\nbase real\n"},
};

// Each case runs through ScanLinks on its own, with a trace naming its index and page.
TEST(HtmlLinkScanner, LinksAsABrowserSeesThem) {
  for (size_t i = 0; i < std::size(PageCases); ++i) {
    SCOPED_TRACE(testing::Message() << "case " << i << ": " << PageCases[i].Page);
    EXPECT_EQ(PageCases[i].Links, ScanLinks(PageCases[i].Page));
  }
}

// Joining all pages in order makes one page where earlier cases leave state for later ones, and
// the plaintext case turns everything after it into text. So the expected result is this page's
// own whole scan, not the sum of the cases, and it must hold at least one link.
TEST(HtmlLinkScanner, EverySplitIntoTwoPiecesGivesTheSameLinks) {
  std::string page;
  for (const TPageCase& test : PageCases)
    page += test.Page;
  page += "</plaintext>";
  std::string whole = ScanLinks(page);
  ASSERT_NE("", whole);
  // The split runs from 0 through the page size, so both an empty first piece and an empty second
  // piece are fed. Each split uses a fresh recorder and scanner.
  for (size_t split = 0; split <= page.size(); ++split) {
    TLinkRecorder recorder;
    THtmlLinkScanner scanner(recorder);
    scanner.Feed(std::string_view(page).substr(0, split));
    scanner.Feed(std::string_view(page).substr(split));
    scanner.Finish();
    ASSERT_EQ(whole, recorder.Lines) << "split at " << split;
  }
}

// ParseSrcsetUrls appends each candidate's URL as a view into the value. A comma right after a URL
// belongs to it ("a,b" is one URL, and so is the data: URL), while a comma after blanks separates
// candidates. Candidates with bad descriptors drop out one by one: in the long case only a, b and
// c remain. Width and height in either order, zero and minus-zero densities are kept. A
// parenthesis drops its candidate, and an unclosed one at the end leaves nothing.
TEST(Srcset, CandidateUrls) {
  struct {
    const char* Value;
    std::vector<std::string_view> Urls;
  } cases[] = {
      {"", {}},
      {" , ,", {}},
      {"a", {"a"}},
      {"a,b", {"a,b"}},
      {"a, b", {"a", "b"}},
      {"a 1x,b 2x", {"a", "b"}},
      {"a 1.5x, b .5x, c 1e1x, d 1.x, e 1x 2x, f 0w, g 1w 1x, h 1h, i x", {"a", "b", "c"}},
      {"a 100w 50h, b 50h 100w, c 0x, d -0x", {"a", "b", "c", "d"}},
      {"data:image/png;base64,AAA 1x, b", {"data:image/png;base64,AAA", "b"}},
      {"a (1, 2) 1x, b", {"b"}},
      {"a 1x (", {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Value);
    std::vector<std::string_view> urls;
    ParseSrcsetUrls(test.Value, urls);
    EXPECT_EQ(test.Urls, urls);
  }
}

// std::nullopt means no URL and is kept apart from a present empty one: "0; url=" yields "". A
// time that starts with a letter or runs into one is refused, while "1.5.2" and ".5" pass. After
// the time, a leading "url=" in any case, with blanks around '=', is dropped, but "uri=" or
// "urlx=" stays in the URL. A quote opening the URL ends it at the matching quote, so "'b c'd"
// gives "b c".
TEST(MetaRefresh, Url) {
  struct {
    const char* Content;
    std::optional<std::string_view> Url;
  } cases[] = {
      {"5; url=a", "a"},
      {"  0 ;  URL = 'b c'd", "b c"},
      {"0,\"e\"", "e"},
      {"0 f", "f"},
      {"0;uri=g", "uri=g"},
      {"0; urlx=h", "urlx=h"},
      {"1.5.2; url=i", "i"},
      {".5; url=j", "j"},
      {"5", std::nullopt},
      {"5;", std::nullopt},
      {"x; url=k", std::nullopt},
      {"5x; url=l", std::nullopt},
      {"0; url=", ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Content);
    EXPECT_EQ(test.Url, ParseMetaRefreshUrl(test.Content));
  }
}

}  // namespace
