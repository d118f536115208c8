// The links of an HTML page as a browser sees them, found while the page
// streams in: the tokenizer (HtmlTokenizer) reads the tags, the tree state
// (HtmlTreeState) says which are HTML elements and switches the raw-text
// states, and the link rules (HtmlLinkRules) turn attributes into links.
#pragma once

#include <memory>
#include <string_view>

struct THtmlLink {
  std::string_view Element;    // lower-case HTML element name, e.g. "a", "img"
  std::string_view Attribute;  // "href", "src", "srcset", "content" (meta refresh), ...
  std::string_view Value;      // decoded, trimmed, non-empty (one srcset candidate's URL, the refresh URL)
};

class THtmlLinkSink {
 public:
  virtual ~THtmlLinkSink() = default;
  virtual void OnLink(const THtmlLink& ALink) = 0;
  // The first <base href> of the document only (its value trimmed; it may
  // be empty, which makes the page's own URL the base).
  virtual void OnBase(std::string_view AHref) = 0;
};

class THtmlLinkScanner {
 public:
  explicit THtmlLinkScanner(THtmlLinkSink& ASink);
  ~THtmlLinkScanner();

  // The page's bytes in pieces split anywhere, then Finish once.
  void Feed(std::string_view APiece);
  void Finish();

 private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};
