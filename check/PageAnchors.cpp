#include "check/PageAnchors.h"

#include "html/HtmlTokenizer.h"
#include "html/HtmlTreeState.h"

// The tokenizer asks for the attributes of each tag: id always, name on
// <a>, and what the tree state needs to place the tag; the tree state
// says whether a tag is an HTML element and which text state follows it.
class TPageAnchors::TSink : public THtmlTokenSink {
 public:
  explicit TSink(std::unordered_set<std::string>& AAnchors)
      : FAnchors(AAnchors), FTokenizer(*this) {}

  void Feed(std::string_view APiece) { FTokenizer.Feed(APiece); }
  void Finish() { FTokenizer.Finish(); }

  bool OnTagName(bool AEndTag, const THtmlName& AName) override {
    FTagName = AName;
    FTagText = AName.Text;
    if (AEndTag) return false;
    FTree.BeginStartTag(AName);
    return true;
  }

  bool WantsAttribute(const THtmlName& AName) override {
    if (AName.Text == "id" || (FTagText == "a" && AName.Text == "name")) return true;
    return FTree.NeedsAttribute(FTagName, AName);
  }

  void OnTag(const THtmlTag& ATag) override {
    if (ATag.EndTag) {
      FTree.OnEndTag(ATag);
    } else {
      const THtmlTreeState::TStartResult result = FTree.OnStartTag(ATag);
      const bool html = result.Namespace == THtmlNamespace::Html;
      Collect(ATag, html);
      if (html && result.Next != THtmlTextState::Data) {
        FTokenizer.SwitchTo(result.Next, ATag.Name.Text);
      }
    }
    FTokenizer.SetForeignContent(FTree.InForeignContent());
  }

 private:
  // An id names any element, an SVG one too; a name only an HTML <a>.
  void Collect(const THtmlTag& ATag, bool AHtml) {
    for (const THtmlAttribute& attribute : ATag.Attributes) {
      const bool anchor = attribute.Name.Text == "id" ||
                          (AHtml && ATag.Name.Text == "a" && attribute.Name.Text == "name");
      if (anchor && !attribute.TooLong && !attribute.Value.empty()) {
        FAnchors.emplace(attribute.Value);
      }
    }
  }

  std::unordered_set<std::string>& FAnchors;
  THtmlTreeState FTree;
  THtmlTokenizer FTokenizer;
  THtmlName FTagName;
  std::string FTagText;
};

TPageAnchors::TPageAnchors() : FSink(std::make_unique<TSink>(FAnchors)) {}
TPageAnchors::~TPageAnchors() = default;

int64_t TPageAnchors::Write(const void* ABuffer, int64_t ACount) {
  FSink->Feed(std::string_view(static_cast<const char*>(ABuffer), size_t(ACount)));
  FWritten += ACount;
  return ACount;
}

int64_t TPageAnchors::Seek(int64_t, TSeekOrigin) {
  return FWritten;
}

void TPageAnchors::Finish() {
  FSink->Finish();
}

bool TPageAnchors::Contains(std::string_view AFragment) const {
  return FAnchors.count(std::string(AFragment)) != 0;
}
