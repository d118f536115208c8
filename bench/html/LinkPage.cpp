// The page is built from a fixed list of blocks picked by a seeded
// generator, with a counter in every URL so that no two links are equal.
#include "bench/html/LinkPage.h"

#include <random>
#include <string_view>

namespace {

// "@" is replaced by a fresh path segment.
constexpr std::string_view Blocks[] = {
    "<li><a href=\"../library/@.html\">A chapter</a></li>\n",
    "<li><a href=\"https://docs.example.org/@/index.html\" class=\"external\">Docs</a></li>\n",
    "<p>See <a href=\"//cdn.example.net/@.js\">the script</a> and more text here.</p>\n",
    "<a href=\"search?q=@&amp;page=2&amp;lang=en\">Next page</a>\n",
    "<img src=\"images/@.png\" srcset=\"images/@-2x.png 2x, images/@-3x.png 3x\" alt=\"x\">\n",
    "<link rel=\"stylesheet\" href=\"/static/@.css\">\n",
    "<script src=\"/js/@.js\"></script>\n",
    "<div class=\"note\"><span>Plain text without links, long enough to be text.</span></div>\n",
    "<script>var t = '<a href=\"no\">'; for (var i = 0; i < 3; i++) {}</script>\n",
    "<!-- a comment <a href=\"commented\"> -->\n",
    "<a href='@#section-2'>Section</a> <a href=\"mailto:someone@example.org\">mail</a>\n",
    "<form action=\"/submit/@\" method=\"post\"><input type=\"text\" name=\"q\"></form>\n",
    "<source srcset=\"/video/@.webm 1x\"><a href=\"http://example.com/@?a=1&b=2\">Abs</a>\n",
    "<p>Most of a documentation page is prose: paragraphs that explain what a function does, "
    "which arguments it takes, what it returns and which errors it raises.</p>\n",
    "<pre><code>for item in sorted(items, key=len):\n    print(item)  # no links in "
    "code</code></pre>\n",
    "<h2 id=\"s@\">A heading</h2><p>More text &mdash; with an entity or two &amp; a few "
    "<em>emphasised</em> words.</p>\n",
};

}  // namespace

// Starts with a fixed head holding the <base href> and a style rule whose quoted "http" is not a
// link, then appends random blocks while the page is shorter than AMinBytes.
std::string MakeLinkPage(size_t AMinBytes) {
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Links &amp; more</title>\n"
      "<base href=\"https://www.example.org/docs/3/\">\n"
      "<style>body { font: 12px sans-serif } a[href^=\"http\"] { color: red }</style>\n"
      "</head><body>\n";
  // The fixed seed gives the same block sequence, and so the same bytes, on every run, since
  // std::mt19937's output is specified by the standard.
  std::mt19937 random(42);
  // Shared by all blocks, so each '@' gets its own segment: if the srcset block is drawn when the
  // counter is 5, its three URLs get p5, p6 and p7.
  size_t counter = 0;
  // Checked only before each block, so the last block can carry the page past AMinBytes.
  while (page.size() < AMinBytes) {
    // There are 16 blocks, and 16 divides 2^32, so the modulo gives each block equal odds.
    std::string_view block = Blocks[random() % std::size(Blocks)];
    for (char c : block) {
      if (c == '@')
        page += "p" + std::to_string(counter++);
      else
        page += c;
    }
  }
  // Added after the loop, so the result is at least AMinBytes plus these closing tags.
  page += "</body></html>\n";
  return page;
}
