// The tree builder's dispatch between HTML and foreign content, reduced to
// the stack of open SVG/MathML elements (and the HTML elements inside their
// integration points), after the HTML standard's tree construction.
#include "html/HtmlTreeState.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

bool OneOf(std::string_view AName, std::initializer_list<std::string_view> ANames) {
  return std::find(ANames.begin(), ANames.end(), AName) != ANames.end();
}

// Start tags that end foreign content and are processed as HTML.
bool IsBreakoutTag(std::string_view AName) {
  static constexpr std::array<std::string_view, 44> Names = {
      "b",  "big", "blockquote", "body", "br",  "center",  "code", "dd",    "div",    "dl",
      "dt", "em",  "embed",      "h1",   "h2",  "h3",      "h4",   "h5",    "h6",     "head",
      "hr", "i",   "img",        "li",   "listing", "menu", "meta", "nobr", "ol",     "p",
      "pre", "ruby", "s",        "small", "span", "strong", "strike", "sub", "sup",   "table",
      "tt", "u",   "ul",         "var"};
  return std::find(Names.begin(), Names.end(), AName) != Names.end();
}

// HTML elements without contents: nothing to pop later.
bool IsVoidElement(std::string_view AName) {
  return OneOf(AName, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr",
                       "image", "img", "input", "keygen", "link", "meta", "param", "source",
                       "track", "wbr"});
}

THtmlTextState TextStateAfter(std::string_view AName) {
  if (OneOf(AName, {"title", "textarea"})) return THtmlTextState::Rcdata;
  if (OneOf(AName, {"style", "xmp", "iframe", "noembed", "noframes"})) return THtmlTextState::Rawtext;
  if (AName == "script") return THtmlTextState::ScriptData;
  if (AName == "plaintext") return THtmlTextState::Plaintext;
  return THtmlTextState::Data;
}

bool IsHtmlEncoding(std::string_view AValue) {
  auto same = [AValue](std::string_view AExpected) {
    if (AValue.size() != AExpected.size()) return false;
    for (size_t i = 0; i < AValue.size(); ++i) {
      char c = AValue[i];
      if (c >= 'A' && c <= 'Z') c = char(c + 32);
      if (c != AExpected[i]) return false;
    }
    return true;
  };
  return same("text/html") || same("application/xhtml+xml");
}

}  // namespace

bool THtmlTreeState::StartTagIsHtml(const TOpenElement& ACurrent, std::string_view AName) const {
  if (ACurrent.Namespace == THtmlNamespace::Html || ACurrent.HtmlIntegrationPoint) return true;
  if (ACurrent.MathTextIntegrationPoint) return AName != "mglyph" && AName != "malignmark";
  // <svg> in annotation-xml is inserted by the HTML rules, as an SVG element.
  return ACurrent.AnnotationXml && AName == "svg";
}

bool THtmlTreeState::BreaksOut(const THtmlName& AName, bool AFontBreaksOut) const {
  if (AName.Truncated) return false;
  return IsBreakoutTag(AName.Text) || (AName.Text == "font" && AFontBreaksOut);
}

THtmlNamespace THtmlTreeState::NamespaceOfStartTag(const THtmlName& AName) const {
  // Walk down as a breakout would pop, without popping.
  size_t depth = FOpen.size();
  bool breaks = BreaksOut(AName, false);
  while (depth > 0) {
    const TOpenElement& current = FOpen[depth - 1];
    if (StartTagIsHtml(current, AName.Text)) break;
    if (!breaks) return current.Namespace;
    --depth;
  }
  if (AName.Text == "svg") return THtmlNamespace::Svg;
  if (AName.Text == "math") return THtmlNamespace::MathMl;
  return THtmlNamespace::Html;
}

bool THtmlTreeState::NeedsAttribute(const THtmlName& ATagName, const THtmlName& AAttribute) const {
  if (FOpen.empty() || ATagName.Truncated || AAttribute.Truncated) return false;
  if (ATagName.Text == "font") return OneOf(AAttribute.Text, {"color", "face", "size"});
  return ATagName.Text == "annotation-xml" && AAttribute.Text == "encoding";
}

bool THtmlTreeState::InTemplate() const {
  if (FTemplateDepth > 0) return true;
  return std::any_of(FOpen.begin(), FOpen.end(), [](const TOpenElement& AElement) {
    return AElement.Namespace == THtmlNamespace::Html && AElement.Is("template");
  });
}

void THtmlTreeState::PopToHtmlOrIntegrationPoint() {
  while (!FOpen.empty()) {
    const TOpenElement& current = FOpen.back();
    if (current.Namespace == THtmlNamespace::Html || current.HtmlIntegrationPoint ||
        current.MathTextIntegrationPoint)
      return;
    FOpen.pop_back();
  }
}

void THtmlTreeState::Push(const THtmlName& AName, THtmlNamespace ANamespace,
                          bool AHtmlIntegrationPoint) {
  if (FOpen.size() >= FLimits.MaxOpenElements) return;
  TOpenElement element{};
  bool fits = !AName.Truncated && AName.Text.size() <= sizeof(element.Name);
  element.Length = fits ? uint8_t(AName.Text.size()) : 0xFF;
  if (fits) std::memcpy(element.Name, AName.Text.data(), AName.Text.size());
  element.Namespace = ANamespace;
  std::string_view name = fits ? AName.Text : std::string_view();
  if (ANamespace == THtmlNamespace::Svg)
    element.HtmlIntegrationPoint = AHtmlIntegrationPoint || OneOf(name, {"foreignobject", "desc", "title"});
  if (ANamespace == THtmlNamespace::MathMl) {
    element.HtmlIntegrationPoint = AHtmlIntegrationPoint;
    element.MathTextIntegrationPoint = OneOf(name, {"mi", "mo", "mn", "ms", "mtext"});
    element.AnnotationXml = name == "annotation-xml";
  }
  FOpen.push_back(element);
}

THtmlTreeState::TStartResult THtmlTreeState::OnStartTag(const THtmlTag& ATag) {
  bool fontBreaksOut = false;
  bool htmlEncoding = false;
  for (const THtmlAttribute& attribute : ATag.Attributes) {
    if (OneOf(attribute.Name.Text, {"color", "face", "size"})) fontBreaksOut = true;
    if (attribute.Name.Text == "encoding") htmlEncoding = IsHtmlEncoding(attribute.Value);
  }
  const THtmlName& name = ATag.Name;
  if (!FOpen.empty() && !StartTagIsHtml(FOpen.back(), name.Text)) {
    if (!BreaksOut(name, fontBreaksOut)) {
      THtmlNamespace ns = FOpen.back().Namespace;
      if (!ATag.SelfClosing)
        Push(name, ns, ns == THtmlNamespace::MathMl && name.Text == "annotation-xml" && htmlEncoding);
      return {ns, THtmlTextState::Data};
    }
    PopToHtmlOrIntegrationPoint();
    // The tag is processed again by the HTML rules, below.
  }
  if (name.Text == "svg" || name.Text == "math") {
    THtmlNamespace ns = name.Text == "svg" ? THtmlNamespace::Svg : THtmlNamespace::MathMl;
    if (!ATag.SelfClosing) Push(name, ns, false);
    return {ns, THtmlTextState::Data};
  }
  if (FOpen.empty()) {
    if (name.Text == "template") ++FTemplateDepth;
  } else if (!IsVoidElement(name.Text)) {
    Push(name, THtmlNamespace::Html, false);
  }
  return {THtmlNamespace::Html, TextStateAfter(name.Text)};
}

// An HTML end tag from position AFrom of the stack down: it closes the
// nearest open HTML element of its name above the foreign element it is
// inside (integration points bound the scope); else it is ignored.
void THtmlTreeState::HtmlEndTag(std::string_view AName, size_t AFrom) {
  for (size_t i = AFrom; i-- > 0;) {
    const TOpenElement& element = FOpen[i];
    if (element.Namespace != THtmlNamespace::Html) return;
    if (element.Is(AName)) {
      FOpen.resize(i);
      return;
    }
  }
  // Reached the untracked HTML around the foreign content.
  FOpen.clear();
  if (AName == "template" && FTemplateDepth > 0) --FTemplateDepth;
}

void THtmlTreeState::OnEndTag(const THtmlTag& ATag) {
  std::string_view name = ATag.Name.Truncated ? std::string_view() : ATag.Name.Text;
  if (FOpen.empty()) {
    if (name == "template" && FTemplateDepth > 0) --FTemplateDepth;
    return;
  }
  if (FOpen.back().Namespace == THtmlNamespace::Html) {
    HtmlEndTag(name, FOpen.size());
    return;
  }
  if (name == "br" || name == "p") {
    PopToHtmlOrIntegrationPoint();
    if (!FOpen.empty() && FOpen.back().Namespace == THtmlNamespace::Html) HtmlEndTag(name, FOpen.size());
    return;
  }
  // Foreign content: the nearest open foreign element of that name closes;
  // an HTML element on the way hands the tag to the HTML rules.
  for (size_t i = FOpen.size(); i-- > 0;) {
    const TOpenElement& element = FOpen[i];
    if (element.Namespace == THtmlNamespace::Html) {
      HtmlEndTag(name, i + 1);
      return;
    }
    if (element.Is(name)) {
      FOpen.resize(i);
      return;
    }
  }
  FOpen.clear();
  if (name == "template" && FTemplateDepth > 0) --FTemplateDepth;
}
