// The tree builder's dispatch between HTML and foreign content, reduced to
// the stack of open SVG/MathML elements (and the HTML elements inside their
// integration points), after the HTML standard's tree construction.
#include "html/HtmlTreeState.h"

#include "html/HtmlNameTable.h"

#include <algorithm>
#include <cstring>

namespace {

// What the tree builder does with an element of a given name.
enum : uint32_t {
  fBreakout = 1 << 0,  // ends foreign content, processed as HTML
  fVoid = 1 << 1,      // no contents, nothing to pop
  fRcdata = 1 << 2,
  fRawtext = 1 << 3,
  fScript = 1 << 4,
  fPlaintext = 1 << 5,
  fSvg = 1 << 6,
  fMath = 1 << 7,
  fTemplate = 1 << 8,
  fFont = 1 << 9,
  fSvgIntegrationPoint = 1 << 10,  // foreignObject, desc, title
  fMathTextIntegrationPoint = 1 << 11,
  fAnnotationXml = 1 << 12,
  fMathGlyph = 1 << 13,  // mglyph, malignmark: MathML even in a text integration point
};

struct TElementFlags {
  std::string_view Name;
  uint32_t Flags;
};

constexpr TElementFlags Elements[] = {
    {"b", fBreakout},
    {"big", fBreakout},
    {"blockquote", fBreakout},
    {"body", fBreakout},
    {"br", fBreakout | fVoid},
    {"center", fBreakout},
    {"code", fBreakout},
    {"dd", fBreakout},
    {"div", fBreakout},
    {"dl", fBreakout},
    {"dt", fBreakout},
    {"em", fBreakout},
    {"embed", fBreakout | fVoid},
    {"h1", fBreakout},
    {"h2", fBreakout},
    {"h3", fBreakout},
    {"h4", fBreakout},
    {"h5", fBreakout},
    {"h6", fBreakout},
    {"head", fBreakout},
    {"hr", fBreakout | fVoid},
    {"i", fBreakout},
    {"img", fBreakout | fVoid},
    {"li", fBreakout},
    {"listing", fBreakout},
    {"menu", fBreakout},
    {"meta", fBreakout | fVoid},
    {"nobr", fBreakout},
    {"ol", fBreakout},
    {"p", fBreakout},
    {"pre", fBreakout},
    {"ruby", fBreakout},
    {"s", fBreakout},
    {"small", fBreakout},
    {"span", fBreakout},
    {"strong", fBreakout},
    {"strike", fBreakout},
    {"sub", fBreakout},
    {"sup", fBreakout},
    {"table", fBreakout},
    {"tt", fBreakout},
    {"u", fBreakout},
    {"ul", fBreakout},
    {"var", fBreakout},
    {"font", fFont},
    {"area", fVoid},
    {"base", fVoid},
    {"basefont", fVoid},
    {"bgsound", fVoid},
    {"col", fVoid},
    {"frame", fVoid},
    {"image", fVoid},
    {"input", fVoid},
    {"keygen", fVoid},
    {"link", fVoid},
    {"param", fVoid},
    {"source", fVoid},
    {"track", fVoid},
    {"wbr", fVoid},
    {"title", fRcdata | fSvgIntegrationPoint},
    {"textarea", fRcdata},
    {"style", fRawtext},
    {"xmp", fRawtext},
    {"iframe", fRawtext},
    {"noembed", fRawtext},
    {"noframes", fRawtext},
    {"script", fScript},
    {"plaintext", fPlaintext},
    {"svg", fSvg},
    {"math", fMath},
    {"template", fTemplate},
    {"foreignobject", fSvgIntegrationPoint},
    {"desc", fSvgIntegrationPoint},
    {"mi", fMathTextIntegrationPoint},
    {"mo", fMathTextIntegrationPoint},
    {"mn", fMathTextIntegrationPoint},
    {"ms", fMathTextIntegrationPoint},
    {"mtext", fMathTextIntegrationPoint},
    {"annotation-xml", fAnnotationXml},
    {"mglyph", fMathGlyph},
    {"malignmark", fMathGlyph},
};

const THtmlNameTable& ElementTable() {
  static const THtmlNameTable table = [] {
    std::string_view names[std::size(Elements)];
    for (size_t i = 0; i < std::size(Elements); ++i)
      names[i] = Elements[i].Name;
    return THtmlNameTable(names);
  }();
  return table;
}

uint32_t FlagsOf(const THtmlName& AName) {
  if (AName.Truncated) return 0;
  int index = ElementTable().Find(AName.Text);
  return index < 0 ? 0 : Elements[index].Flags;
}

THtmlTextState TextStateAfter(uint32_t AFlags) {
  if (AFlags & fRcdata) return THtmlTextState::Rcdata;
  if (AFlags & fRawtext) return THtmlTextState::Rawtext;
  if (AFlags & fScript) return THtmlTextState::ScriptData;
  if (AFlags & fPlaintext) return THtmlTextState::Plaintext;
  return THtmlTextState::Data;
}

bool IsFontBreakoutAttribute(std::string_view AName) {
  return AName == "color" || AName == "face" || AName == "size";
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

bool THtmlTreeState::StartTagIsHtml(const TOpenElement& ACurrent, uint32_t AFlags) const {
  if (ACurrent.Namespace == THtmlNamespace::Html || ACurrent.HtmlIntegrationPoint) return true;
  if (ACurrent.MathTextIntegrationPoint) return !(AFlags & fMathGlyph);
  // <svg> in annotation-xml is inserted by the HTML rules, as an SVG element.
  return ACurrent.AnnotationXml && (AFlags & fSvg);
}

bool THtmlTreeState::BreaksOut(uint32_t AFlags, bool AFontBreaksOut) {
  return (AFlags & fBreakout) || ((AFlags & fFont) && AFontBreaksOut);
}

THtmlNamespace THtmlTreeState::BeginStartTag(const THtmlName& AName) {
  uint32_t flags = FStartTagFlags = FlagsOf(AName);
  // Walk down as a breakout would pop, without popping.
  size_t depth = FOpen.size();
  while (depth > 0) {
    const TOpenElement& current = FOpen[depth - 1];
    if (StartTagIsHtml(current, flags)) break;
    if (!BreaksOut(flags, false)) return current.Namespace;
    --depth;
  }
  if (flags & fSvg) return THtmlNamespace::Svg;
  if (flags & fMath) return THtmlNamespace::MathMl;
  return THtmlNamespace::Html;
}

bool THtmlTreeState::NeedsAttribute(const THtmlName& ATagName, const THtmlName& AAttribute) const {
  if (FOpen.empty() || AAttribute.Truncated) return false;
  uint32_t flags = FlagsOf(ATagName);
  if (flags & fFont) return IsFontBreakoutAttribute(AAttribute.Text);
  return (flags & fAnnotationXml) && AAttribute.Text == "encoding";
}

bool THtmlTreeState::InTemplate() const {
  if (FTemplateDepth > 0) return true;
  return std::any_of(FOpen.begin(), FOpen.end(), [](const TOpenElement& AElement) {
    return AElement.Namespace == THtmlNamespace::Html && (AElement.Flags & fTemplate);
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

void THtmlTreeState::Push(const THtmlName& AName, uint32_t AFlags, THtmlNamespace ANamespace,
                          bool AHtmlIntegrationPoint) {
  if (FOpen.size() >= FLimits.MaxOpenElements) return;
  TOpenElement element{};
  bool fits = !AName.Truncated && AName.Text.size() <= sizeof(element.Name);
  element.Length = fits ? uint8_t(AName.Text.size()) : 0xFF;
  if (fits) std::memcpy(element.Name, AName.Text.data(), AName.Text.size());
  element.Flags = AFlags;
  element.Namespace = ANamespace;
  if (ANamespace == THtmlNamespace::Svg)
    element.HtmlIntegrationPoint = AHtmlIntegrationPoint || (AFlags & fSvgIntegrationPoint);
  if (ANamespace == THtmlNamespace::MathMl) {
    element.HtmlIntegrationPoint = AHtmlIntegrationPoint;
    element.MathTextIntegrationPoint = AFlags & fMathTextIntegrationPoint;
    element.AnnotationXml = AFlags & fAnnotationXml;
  }
  FOpen.push_back(element);
}

THtmlTreeState::TStartResult THtmlTreeState::OnStartTag(const THtmlTag& ATag) {
  const THtmlName& name = ATag.Name;
  uint32_t flags = FStartTagFlags;
  if (!FOpen.empty() && !StartTagIsHtml(FOpen.back(), flags)) {
    bool fontBreaksOut = false;
    bool htmlEncoding = false;
    for (const THtmlAttribute& attribute : ATag.Attributes) {
      if (IsFontBreakoutAttribute(attribute.Name.Text)) fontBreaksOut = true;
      if (attribute.Name.Text == "encoding") htmlEncoding = IsHtmlEncoding(attribute.Value);
    }
    if (!BreaksOut(flags, fontBreaksOut)) {
      THtmlNamespace ns = FOpen.back().Namespace;
      if (!ATag.SelfClosing)
        Push(name, flags, ns,
             ns == THtmlNamespace::MathMl && (flags & fAnnotationXml) && htmlEncoding);
      return {ns, THtmlTextState::Data};
    }
    PopToHtmlOrIntegrationPoint();
    // The tag is processed again by the HTML rules, below.
  }
  if (flags & (fSvg | fMath)) {
    THtmlNamespace ns = (flags & fSvg) ? THtmlNamespace::Svg : THtmlNamespace::MathMl;
    if (!ATag.SelfClosing) Push(name, flags, ns, false);
    return {ns, THtmlTextState::Data};
  }
  if (FOpen.empty()) {
    if (flags & fTemplate) ++FTemplateDepth;
  } else if (!(flags & fVoid)) {
    Push(name, flags, THtmlNamespace::Html, false);
  }
  return {THtmlNamespace::Html, TextStateAfter(flags)};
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
  CloseForeignContent(AName);
}

void THtmlTreeState::CloseForeignContent(std::string_view AEndTag) {
  FOpen.clear();
  if (AEndTag == "template" && FTemplateDepth > 0) --FTemplateDepth;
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
    if (!FOpen.empty() && FOpen.back().Namespace == THtmlNamespace::Html)
      HtmlEndTag(name, FOpen.size());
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
  CloseForeignContent(name);
}
