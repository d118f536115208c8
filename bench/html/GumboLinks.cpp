/*
 * Times gumbo's full parse of a page plus a recursive tree walk that counts link attributes, the
 * reference the streaming link scanners are measured against.
 */
#include "bench/html/GumboLinks.h"

#include <gumbo.h>

namespace {

size_t CountGumboLinks(const GumboNode* ANode) {
  // Text, comment and other non-element nodes count zero and end the recursion; template contents
  // are walked like elements.
  if (ANode->type != GUMBO_NODE_ELEMENT && ANode->type != GUMBO_NODE_TEMPLATE) return 0;
  const GumboElement& element = ANode->v.element;
  size_t links = 0;
  // Each listed attribute present adds one, so an img with src and srcset counts two, while one
  // srcset with three candidates still counts once.
  for (const char* name : {"href", "src", "srcset", "action", "data", "cite", "poster"})
    links += gumbo_get_attribute(&element.attributes, name) != nullptr;
  for (unsigned i = 0; i < element.children.length; ++i)
    links += CountGumboLinks(static_cast<const GumboNode*>(element.children.data[i]));
  return links;
}

}  // namespace

void MeasureGumbo(benchmark::State& state, const std::string& APage) {
  size_t links = 0;
  for (auto _ : state) {
    GumboOutput* output =
        gumbo_parse_with_options(&kGumboDefaultOptions, APage.data(), APage.size());
    // Only the last iteration's count is kept; each iteration parses the same page, so all give
    // the same number.
    links = CountGumboLinks(output->root);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(APage.size()));
  state.counters["links"] = double(links);
}
