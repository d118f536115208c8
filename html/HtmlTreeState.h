// What the tree builder decides that matters for finding links: which
// namespace a start tag's element lands in, which text state follows it
// (title and textarea RCDATA; style, xmp, iframe, noembed, noframes
// RAWTEXT; script; plaintext), where CDATA sections are allowed, and
// whether the tag is inside a <template>.
//
// Only the elements that decide these are tracked: SVG and MathML
// elements and the HTML elements opened inside their integration points.
// Plain HTML outside foreign content needs no stack: its end tags cannot
// change the namespace of what follows. An end tag inside foreign content
// that reaches the untracked HTML around it (say </div> inside <svg>) is
// taken to close the foreign content, as it does when that element is
// open, the only way well-formed pages write it.
//
// Parsing is that of a user agent with scripting disabled, so <noscript>
// holds markup.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "html/HtmlTokenizer.h"

enum class THtmlNamespace : uint8_t { Html, Svg, MathMl };

struct THtmlTreeLimits {
  // Open SVG/MathML elements tracked (a page controls the nesting); deeper
  // elements are not tracked.
  size_t MaxOpenElements = 4096;
};

class THtmlTreeState {
 public:
  explicit THtmlTreeState(THtmlTreeLimits ALimits = {}) : FLimits(ALimits) {}

  // The namespace a start tag of this name creates its element in, judged
  // before its attributes are known; a <font> in foreign content leaves it
  // only with a color, face or size attribute (FontBreaksOut).
  THtmlNamespace NamespaceOfStartTag(const THtmlName& AName) const;
  // Attributes the tree builder itself needs of a start tag (the encoding
  // of MathML annotation-xml, the attributes that make <font> break out).
  bool NeedsAttribute(const THtmlName& ATagName, const THtmlName& AAttribute) const;

  struct TStartResult {
    THtmlNamespace Namespace;
    THtmlTextState Next;  // the tokenizer's state after the tag
  };
  TStartResult OnStartTag(const THtmlTag& ATag);
  void OnEndTag(const THtmlTag& ATag);

  // The adjusted current node is an SVG or MathML element.
  bool InForeignContent() const { return !FOpen.empty() && FOpen.back().Namespace != THtmlNamespace::Html; }
  // Inside the contents of an HTML <template>.
  bool InTemplate() const;

 private:
  struct TOpenElement {
    char Name[15];
    uint8_t Length;  // 0xFF: longer than Name holds
    THtmlNamespace Namespace;
    bool HtmlIntegrationPoint;
    bool MathTextIntegrationPoint;
    bool AnnotationXml;
    bool Is(std::string_view AName) const {
      return Length != 0xFF && std::string_view(Name, Length) == AName;
    }
  };

  bool StartTagIsHtml(const TOpenElement& ACurrent, std::string_view AName) const;
  bool BreaksOut(const THtmlName& AName, bool AFontBreaksOut) const;
  void PopToHtmlOrIntegrationPoint();
  void Push(const THtmlName& AName, THtmlNamespace ANamespace, bool AHtmlIntegrationPoint);
  void HtmlEndTag(std::string_view AName, size_t AFrom);

  THtmlTreeLimits FLimits;
  std::vector<TOpenElement> FOpen;
  size_t FTemplateDepth = 0;
};
