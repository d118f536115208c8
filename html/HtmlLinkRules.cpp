// The table of link attributes and the reporting of one element's links,
// in the order of its attributes in the tag.
#include "html/HtmlLinkRules.h"

#include <array>

#include "html/MetaRefresh.h"
#include "html/Srcset.h"

// One element with link attributes: its name and up to two attribute names. An element with one
// link attribute leaves the second entry empty, e.g. {"a", {"href"}}.
struct THtmlLinkRules::TElementRule {
  std::string_view Name;
  std::array<std::string_view, 2> Attributes;
};

namespace {

// ASCII white space as HTML counts it: tab, LF, FF, CR and space.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view Trim(std::string_view AValue) {
  while (!AValue.empty() && IsSpace(AValue.front())) AValue.remove_prefix(1);
  while (!AValue.empty() && IsSpace(AValue.back())) AValue.remove_suffix(1);
  return AValue;
}

// An ASCII case-insensitive comparison with "refresh": OR-ing 0x20 lowers a capital letter, and
// since every byte of "refresh" is a letter, only its upper- and lower-case forms match, e.g.
// "Refresh" or "REFRESH".
bool IsRefresh(std::string_view AValue) {
  static constexpr std::string_view Refresh = "refresh";
  if (AValue.size() != Refresh.size()) return false;
  for (size_t i = 0; i < AValue.size(); ++i)
    if ((AValue[i] | 0x20) != Refresh[i]) return false;
  return true;
}

}  // namespace

// "image" is what old pages write for "img"; the tree builder renames it.
static constexpr THtmlLinkRules::TElementRule Rules[] = {
    {"a", {"href"}},           {"area", {"href"}},         {"link", {"href"}},
    {"img", {"src", "srcset"}}, {"image", {"src", "srcset"}}, {"source", {"src", "srcset"}},
    {"script", {"src"}},       {"iframe", {"src"}},        {"frame", {"src"}},
    {"embed", {"src"}},        {"video", {"src", "poster"}}, {"audio", {"src"}},
    {"track", {"src"}},        {"object", {"data"}},       {"form", {"action"}},
    {"button", {"formaction"}}, {"input", {"formaction"}}, {"blockquote", {"cite"}},
    {"q", {"cite"}},           {"del", {"cite"}},          {"ins", {"cite"}},
    {"meta", {"http-equiv", "content"}}, {"base", {"href"}},
};

// The lookup is cleared first so that a failed lookup leaves no earlier rule for WantsAttribute
// and OnStartTag. Names longer than 10 bytes ("blockquote" is the longest in Rules) or truncated
// names cannot match, so the scan is skipped for them.
bool THtmlLinkRules::SelectElement(const THtmlName& AName) {
  FElement = nullptr;
  if (AName.Truncated || AName.Text.size() > 10) return false;
  for (const TElementRule& rule : Rules) {
    if (rule.Name == AName.Text) {
      FElement = &rule;
      return true;
    }
  }
  return false;
}

// True only when an element is selected and the name is one of its link attributes.
bool THtmlLinkRules::WantsAttribute(const THtmlName& AName) const {
  if (!FElement || AName.Truncated) return false;
  return AName.Text == FElement->Attributes[0] || AName.Text == FElement->Attributes[1];
}

void THtmlLinkRules::Report(std::string_view AAttribute, std::string_view AValue) {
  // An "image" tag is reported as "img", the element the tree builder makes of it.
  std::string_view element = FElement->Name == "image" ? std::string_view("img") : FElement->Name;
  FSink.OnLink({element, AAttribute, AValue});
}

void THtmlLinkRules::OnStartTag(const THtmlTag& ATag, bool AInTemplate) {
  if (!FElement) return;
  std::string_view name = FElement->Name;
  // Only the first <base> outside template contents counts. Every attribute kept for it that is
  // not too long marks the base as seen and is reported trimmed, even when it is empty.
  if (name == "base") {
    if (FBaseSeen || AInTemplate) return;
    for (const THtmlAttribute& attribute : ATag.Attributes) {
      if (attribute.TooLong) continue;
      FBaseSeen = true;
      FSink.OnBase(Trim(attribute.Value));
    }
    return;
  }
  // A meta element gives a link only when its http-equiv is "refresh". The tokenizer keeps only
  // the first of duplicate attributes, so at most one http-equiv decides.
  if (name == "meta") {
    bool refresh = false;
    for (const THtmlAttribute& attribute : ATag.Attributes)
      if (attribute.Name.Text == "http-equiv") refresh = IsRefresh(attribute.Value);
    if (!refresh) return;
  }
  for (const THtmlAttribute& attribute : ATag.Attributes) {
    if (attribute.TooLong) continue;
    // The tokenizer kept only this element's link attributes, so any name other than the first is
    // the second. The view taken from the table outlives the tag's buffers.
    std::string_view attributeName = attribute.Name.Text == FElement->Attributes[0]
                                         ? FElement->Attributes[0]
                                         : FElement->Attributes[1];
    // http-equiv only selects refresh handling; it is never a link itself.
    if (attributeName == "http-equiv") continue;
    // Each srcset candidate's URL is reported as its own link. FCandidates is cleared and reused
    // for every srcset.
    if (attributeName == "srcset") {
      FCandidates.clear();
      ParseSrcsetUrls(attribute.Value, FCandidates);
      for (std::string_view url : FCandidates) Report(attributeName, url);
      continue;
    }
    std::string_view value = attribute.Value;
    // For a meta refresh, only the URL inside the content value is a link; content without one
    // gives nothing.
    if (attributeName == "content") {
      std::optional<std::string_view> url = ParseMetaRefreshUrl(value);
      if (!url) continue;
      value = *url;
    }
    // Values that are empty after trimming are not reported.
    value = Trim(value);
    if (!value.empty()) Report(attributeName, value);
  }
}
