// The scanner joins the three layers: the tokenizer asks which attributes
// to keep, the tree state decides each tag's namespace and the text state
// after it, and the link rules report the links of HTML elements.
#include "html/HtmlLinkScanner.h"

#include "html/HtmlLinkRules.h"
#include "html/HtmlTokenizer.h"
#include "html/HtmlTreeState.h"

// The tokenizer's sink. It decides which attributes the tokenizer keeps, feeds every tag to the
// tree state, and passes HTML start tags of link elements to the rules. The tokenizer holds a
// reference to this object.
class THtmlLinkScanner::TImpl : public THtmlTokenSink {
 public:
  explicit TImpl(THtmlLinkSink& ASink) : FRules(ASink), FTokenizer(*this) {}

  void Feed(std::string_view APiece) { FTokenizer.Feed(APiece); }
  void Finish() { FTokenizer.Finish(); }

  // The return value tells the tokenizer whether to keep any attributes of this tag: for HTML link
  // elements, or for any tag in foreign content. End tags never keep any.
  bool OnTagName(bool AEndTag, const THtmlName& AName) override {
    FTagName = AName;
    FLinkElement = false;
    if (AEndTag) return false;
    FNamespace = FTree.NamespaceOfStartTag(AName);
    if (FNamespace == THtmlNamespace::Html) FLinkElement = FRules.SelectElement(AName);
    return FLinkElement || FTree.InForeignContent();
  }

  // Link elements keep only their link attributes; other tags in foreign content keep what the
  // tree state needs.
  bool WantsAttribute(const THtmlName& AName) override {
    if (FLinkElement) return FRules.WantsAttribute(AName);
    return FTree.NeedsAttribute(FTagName, AName);
  }

  // The tree state is updated first, so the namespace, the template flag and the next text state
  // reflect this tag.
  void OnTag(const THtmlTag& ATag) override {
    if (ATag.EndTag) {
      FTree.OnEndTag(ATag);
    } else {
      THtmlTreeState::TStartResult result = FTree.OnStartTag(ATag);
      if (result.Namespace == THtmlNamespace::Html) {
        if (FLinkElement) FRules.OnStartTag(ATag, FTree.InTemplate());
        // The tag name goes along so the tokenizer can recognise the appropriate end tag of the
        // raw text.
        if (result.Next != THtmlTextState::Data) FTokenizer.SwitchTo(result.Next, ATag.Name.Text);
      }
    }
    // Set after every tag, start or end, since either can enter or leave foreign content; the
    // tokenizer uses it to decide whether "<![CDATA[" opens a CDATA section.
    FTokenizer.SetForeignContent(FTree.InForeignContent());
  }

 private:
  THtmlLinkRules FRules;
  THtmlTreeState FTree;
  THtmlTokenizer FTokenizer;
  THtmlName FTagName;
  THtmlNamespace FNamespace = THtmlNamespace::Html;
  bool FLinkElement = false;
};

// The implementation lives behind a pointer so the header needs neither the tokenizer nor the tree
// state.
THtmlLinkScanner::THtmlLinkScanner(THtmlLinkSink& ASink) : FImpl(std::make_unique<TImpl>(ASink)) {}
THtmlLinkScanner::~THtmlLinkScanner() = default;

void THtmlLinkScanner::Feed(std::string_view APiece) { FImpl->Feed(APiece); }
void THtmlLinkScanner::Finish() { FImpl->Finish(); }
