// The anchors of an HTML page that a "#fragment" can name: every
// element's id (SVG and MathML ones too), and the name of <a name>. Found while the page streams
// in, with the tokenizer and the tree state of html/ (so that ids inside
// comments, scripts or <textarea> do not count); the page is never held.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/Stream.h"

class TPageAnchors : public TStream {
 public:
  TPageAnchors();
  ~TPageAnchors() override;

  // The body's bytes, written by the HTTP client as they arrive.
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t Size() override { return FWritten; }
  void SetSize(int64_t) override {}

  // The end of the page; the anchors are complete.
  void Finish();
  bool Contains(std::string_view AFragment) const;
  std::unordered_set<std::string> Take() { return std::move(FAnchors); }

 private:
  class TSink;
  std::unique_ptr<TSink> FSink;
  std::unordered_set<std::string> FAnchors;
  int64_t FWritten = 0;
};
