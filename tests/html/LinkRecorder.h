// A link sink for tests: each link as "element attribute value" on a line
// of its own, the base as "base value".
#pragma once

#include <string>

#include "html/HtmlLinkScanner.h"

class TLinkRecorder : public THtmlLinkSink {
 public:
  void OnLink(const THtmlLink& ALink) override {
    Lines += std::string(ALink.Element) + " " + std::string(ALink.Attribute) + " " +
             std::string(ALink.Value) + "\n";
  }
  void OnBase(std::string_view AHref) override { Lines += "base " + std::string(AHref) + "\n"; }

  std::string Lines;
};

inline std::string ScanLinks(std::string_view APage) {
  TLinkRecorder recorder;
  THtmlLinkScanner scanner(recorder);
  scanner.Feed(APage);
  scanner.Finish();
  return recorder.Lines;
}
