// Corpus generators: a fixed-seed generator picks words, tags and URLs, so
// every run scans the same bytes.
#include "Corpus.h"

#include <cstdint>
#include <string_view>

namespace {

// A 64-bit linear congruential generator with a fixed starting state; each corpus function builds
// its own, so its output does not depend on what ran before.
class TGenerator {
 public:
  uint32_t Next() {
    FState = FState * 6364136223846793005ULL + 1442695040888963407ULL;
    // Keeps the top 31 bits of the new state, giving values 0..2^31-1.
    return uint32_t(FState >> 33);
  }
  // n must be nonzero; the modulo slightly favours small results when n does not divide 2^31.
  size_t Below(size_t n) { return Next() % n; }
  template <size_t N>
  std::string_view Pick(const std::string_view (&items)[N]) {
    return items[Below(N)];
  }

 private:
  uint64_t FState = 0x2545F4914F6CDD1DULL;
};

constexpr std::string_view Words[] = {
    "the",     "of",      "and",    "to",       "in",       "is",      "that",    "for",
    "it",      "with",    "as",     "was",      "on",       "be",      "at",      "by",
    "this",    "had",     "not",    "are",      "but",      "from",    "or",      "have",
    "an",      "they",    "which",  "one",      "you",      "were",    "their",   "there",
    "network", "library", "server", "protocol", "document", "request", "thought", "history",
    "system",  "people",  "today",  "weather",  "another",  "through", "between", "without",
    "garden",  "station", "mother", "thirty",   "together", "hotel",   "theatre", "path"};

constexpr std::string_view Hosts[] = {"www.example.com", "news.example.org",
                                      "cdn.example.net", "shop.example.co.uk",
                                      "api.example.io",  "blog.example.info"};

constexpr std::string_view Paths[] = {"index.html", "about/team",   "products/item.php",
                                      "search",     "img/logo.png", "docs/v2/guide.html",
                                      "a/b/c/d",    "feed.xml",     "2024/05/story-title"};

// Single spaces between words, none leading or trailing; a count of 0 appends nothing.
void AppendWords(TGenerator& g, std::string& out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += g.Pick(Words);
  }
}

void AppendUrl(TGenerator& g, std::string& out) {
  // The draw 0..9 picks the form: 0..6 http (70%), 7..8 https (20%), 9 a root-relative path with
  // no host (10%).
  size_t kind = g.Below(10);
  if (kind < 7) {
    out += "http://";
  } else if (kind < 9) {
    out += "https://";
  } else {
    out += "/";
  }
  if (kind < 9) {
    out += g.Pick(Hosts);
    out += '/';
  }
  out += g.Pick(Paths);
  // A third of URLs get a query whose '&' is written as &amp;, as in an HTML attribute; a fifth
  // get a fragment.
  if (g.Below(3) == 0) {
    out += "?id=" + std::to_string(g.Below(100000)) + "&amp;ref=";
    out += g.Pick(Words);
  }
  if (g.Below(5) == 0) out += "#section";
}

void AppendHtmlBlock(TGenerator& g, std::string& out) {
  // Draws 0, 1 and 2 give a script, a style or an image, one eighth each; draws 3..7 fall to
  // default, so five eighths of blocks are text entries with one link.
  switch (g.Below(8)) {
    case 0:
      out += "<script type=\"text/javascript\">var cfg = {mode: \"";
      AppendWords(g, out, 2);
      out +=
          "\", delay: 250, retry: true};\nfunction start(x) { return x.attr(\"data-id\"); }\n"
          "</script>\n";
      break;
    case 1:
      out +=
          "<style>.nav li { margin: 0 4px; color: #336699; }\n"
          "a:hover { text-decoration: underline; }</style>\n";
      break;
    case 2:
      out += "<img src=\"";
      AppendUrl(g, out);
      out += "\" alt=\"";
      AppendWords(g, out, 3);
      out += "\" width=\"120\" height=\"80\">\n";
      break;
    default:
      out += "<div class=\"entry\"><h2>";
      // The heading has 2..5 words; the paragraph 10..39 words before the link, 1..3 in the anchor
      // and 5..24 after it.
      AppendWords(g, out, 2 + g.Below(4));
      out += "</h2>\n<p>";
      AppendWords(g, out, 10 + g.Below(30));
      out += " <a href=\"";
      AppendUrl(g, out);
      out += "\" title=\"";
      AppendWords(g, out, 2);
      out += "\">";
      AppendWords(g, out, 1 + g.Below(3));
      out += "</a>. ";
      AppendWords(g, out, 5 + g.Below(20));
      out += ".</p></div>\n";
      break;
  }
}

}  // namespace

std::string MakeHtmlCorpus(size_t minBytes) {
  TGenerator g;
  std::string out = "<!DOCTYPE html>\n<html><head><title>Corpus</title></head><body>\n";
  // The extra 4096 bytes leave room for the block that crosses minBytes and the closing tags.
  out.reserve(minBytes + 4096);
  while (out.size() < minBytes)
    AppendHtmlBlock(g, out);
  out += "</body></html>\n";
  return out;
}

std::string MakeTextCorpus(size_t minBytes) {
  // A fresh generator replays the same sequence, so a smaller text corpus is a prefix of a larger
  // one.
  TGenerator g;
  std::string out;
  out.reserve(minBytes + 4096);
  while (out.size() < minBytes) {
    AppendWords(g, out, 8 + g.Below(20));
    // One sentence in six ends its paragraph with a blank line.
    out += g.Below(6) == 0 ? ".\n\n" : ". ";
    // Only about one sentence in 300 is followed by a URL, so link matches are rare in the text
    // corpus.
    if (g.Below(300) == 0) {
      out += "See ";
      AppendUrl(g, out);
      out += " for more. ";
    }
  }
  return out;
}
