// Links against a full HTML5 parser: gumbo builds the tree of generated
// markup, the same link rules read the HTML elements of its tree, and the
// links must agree with the streaming scanner's. The markup avoids what
// gumbo parses by an older standard than ours (</p> and </br> breaking out
// of foreign content, <select> contents) and what a tree builder moves or
// ignores by design (foster parenting, nested forms, frames outside a
// frameset), where tree order is not source order.
#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <random>

#include "html/HtmlLinkRules.h"
#include "tests/html/LinkRecorder.h"

namespace {

// Link-bearing and tricky fragments; "@" stands for a fresh URL.
const char* const Fragments[] = {
    "<a href=\"@\">t</a>",
    "<A HREF='@'>t</A>",
    "<a href=@ title=x>t</a>",
    "<img src=\"@\" srcset=\"@ 1x, @ 2x\">",
    "<image src=@>",
    "<link rel=stylesheet href=\"@\">",
    "<script src=\"@\"></script>",
    "<script>var s = \"<a href='no'>\"; if (a<b) {}</script>",
    "<script><!--<script>document.write('<a href=no>')</script>--></script>",
    "<style>a[href='</a>'] {}</style>",
    "<!-- <a href=\"no\"> -->",
    "<!--><a href=@>t</a>",
    "<!DOCTYPE html>",
    "<textarea><a href=no></textarea>",
    "<title><img src=no></title>",
    "<svg><a href=no>x</a><foreignObject><a href=@>t</a></foreignObject></svg>",
    "<svg><g><img src=@><a href=@>t</a></g></svg>",
    "<svg><desc><a href=@>t</a></desc><image href=no /></svg>",
    "<math><mi><a href=@>t</a></mi><mo>x</mo></math>",
    "<math><annotation-xml encoding=\"text/html\"><a href=@>t</a></annotation-xml></math>",
    "<svg><![CDATA[<a href=no>]]></svg>",
    "<svg><style><a href=no></a></style><script>x</script></svg>",
    "<video src=@ poster=@></video>",
    "<audio src=@><track src=@></audio>",
    "<form action=@><button formaction=@>b</button><input formaction=@></form>",
    "<blockquote cite=@>q</blockquote><q cite=@>q</q><del cite=@>d</del><ins cite=@>i</ins>",
    "<iframe src=@></iframe><embed src=@><object data=@></object>",
    "<map><area href=@></map>",
    "<picture><source srcset=\"@ 100w, @ 200w\"><source src=@><img src=@></picture>",
    "<a href=\"@&amp;x=1&copy=2&lt;&#x41;\">e</a>",
    "<a href='@?a=1&b=2'>q</a>",
    "<div><span>text &amp; more</span></div>",
    "<p>para<br>line</p>",
    "<template><a href=@>t</a></template>",
    "<a href=@ href=no>d</a>",
    "<ul><li><a href=@>1</a><li><a href=@>2</a></ul>",
    "<meta http-equiv=refresh content=\"5; url=@\">",
    "<xmp><a href=no></xmp><noembed><a href=no></noembed>",
};

std::string GeneratePage(std::mt19937& ARandom, int AFragments) {
  std::string page;
  int next = 0;
  for (int i = 0; i < AFragments; ++i) {
    std::string_view fragment = Fragments[ARandom() % std::size(Fragments)];
    for (char c : fragment) {
      if (c == '@')
        page += "/u" + std::to_string(next++);
      else
        page += c;
    }
    page += '\n';
  }
  return page;
}

void CollectGumboLinks(const GumboNode* ANode, THtmlLinkRules& ARules) {
  if (ANode->type != GUMBO_NODE_ELEMENT && ANode->type != GUMBO_NODE_TEMPLATE &&
      ANode->type != GUMBO_NODE_DOCUMENT)
    return;
  const GumboVector* children = &ANode->v.document.children;
  if (ANode->type != GUMBO_NODE_DOCUMENT) {
    const GumboElement& element = ANode->v.element;
    children = &element.children;
    if (element.tag_namespace == GUMBO_NAMESPACE_HTML && element.tag != GUMBO_TAG_UNKNOWN &&
        ARules.SelectElement({gumbo_normalized_tagname(element.tag), false})) {
      std::vector<THtmlAttribute> attributes;
      for (unsigned i = 0; i < element.attributes.length; ++i) {
        auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        THtmlName name{attribute->name, false};
        if (ARules.WantsAttribute(name)) attributes.push_back({name, attribute->value, false});
      }
      THtmlTag tag{false, false, {gumbo_normalized_tagname(element.tag), false}, attributes};
      ARules.OnStartTag(tag, false);
    }
  }
  for (unsigned i = 0; i < children->length; ++i)
    CollectGumboLinks(static_cast<const GumboNode*>(children->data[i]), ARules);
}

std::string GumboLinks(const std::string& APage) {
  TLinkRecorder recorder;
  THtmlLinkRules rules(recorder);
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, APage.data(), APage.size());
  CollectGumboLinks(output->document, rules);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return recorder.Lines;
}

TEST(GumboDifferential, GeneratedMarkupGivesTheSameLinks) {
  std::mt19937 random(20261217);
  size_t links = 0;
  for (int round = 0; round < 200; ++round) {
    std::string page = GeneratePage(random, 40);
    std::string expected = GumboLinks(page);
    ASSERT_EQ(expected, ScanLinks(page)) << "page:\n" << page;
    links += size_t(std::count(expected.begin(), expected.end(), '\n'));
  }
  EXPECT_GT(links, 200u * 40u);
}

}  // namespace
