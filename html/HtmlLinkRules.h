// Which attributes of which HTML elements are links, and how their values
// become link URLs: trimmed of ASCII white space, split into candidates
// (srcset), read as a declarative refresh (meta), or the first <base href>.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "html/HtmlLinkScanner.h"
#include "html/HtmlTokenizer.h"

class THtmlLinkRules {
 public:
  explicit THtmlLinkRules(THtmlLinkSink& ASink) : FSink(ASink) {}

  // Looks up an HTML element by its tag name; true when it has link
  // attributes (then WantsAttribute and OnStartTag apply to it).
  bool SelectElement(const THtmlName& AName);
  bool WantsAttribute(const THtmlName& AName) const;
  // The selected element's start tag, with the attributes kept for it.
  // AInTemplate: base URLs in template contents are not the document's.
  void OnStartTag(const THtmlTag& ATag, bool AInTemplate);

 struct TElementRule;

 private:
  void Report(std::string_view AAttribute, std::string_view AValue);

  THtmlLinkSink& FSink;
  const TElementRule* FElement = nullptr;
  bool FBaseSeen = false;
  std::vector<std::string_view> FCandidates;
};
