// A token sink for tests: keeps every attribute and writes each tag as
// text, "<a href=x/>" style, so that a case compares one string.
#pragma once

#include <string>

#include "html/HtmlTokenizer.h"

class TTagRecorder : public THtmlTokenSink {
 public:
  // Names are kept whole and values up to 1 MiB.
  static constexpr THtmlTokenizerLimits Limits{size_t(1) << 20, size_t(1) << 20};

  bool OnTagName(bool, const THtmlName&) override { return true; }
  bool WantsAttribute(const THtmlName&) override { return true; }
  void OnTag(const THtmlTag& ATag) override {
    Text += ATag.EndTag ? "</" : "<";
    Text += ATag.Name.Text;
    for (const THtmlAttribute& attribute : ATag.Attributes) {
      Text += ' ';
      Text += attribute.Name.Text;
      Text += "=\"";
      Text += attribute.Value;
      Text += '"';
    }
    Text += ATag.SelfClosing ? "/>" : ">";
  }

  std::string Text;
};
