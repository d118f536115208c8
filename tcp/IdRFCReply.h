// TIdRFCReply: a numeric protocol reply, a three-digit code and text lines.
#pragma once

#include <memory>
#include <string>

#include "base/Collection.h"
#include "base/Strings.h"

class TIdRFCReply : public TCollectionItem {
 public:
  explicit TIdRFCReply(TCollection* ACollection = nullptr);

  int NumericCode() const { return FNumericCode; }
  // A value above 0 also sets TextCode to its decimal text.
  void SetNumericCode(int AValue);
  TStrings& Text() { return *FText; }
  const TStrings& Text() const { return *FText; }
  // Copies the lines.
  void SetText(const TStrings& AValue);
  const std::string& TextCode() const { return FTextCode; }
  // A non-empty text also sets NumericCode to its integer value, or 0 when
  // it is not an integer.
  void SetTextCode(const std::string& AValue);

  // Code 0, no lines, empty TextCode.
  void ClearReply();
  // Reads a reply from its lines ("250-first", "250-second", "250 last"):
  // the code from the first line, the text from the fifth character of
  // every line on.
  void ParseReplyLines(const TStrings& ALines);
  // TextCode, and with text lines a blank and the first line.
  std::string DisplayText() const;
  std::string DisplayName() const override { return DisplayText(); }

  // From another TIdRFCReply: cleared, then code, lines and TextCode.
  void Assign(const TPersistent* ASource) override;

 protected:
  void AssignTo(TPersistent& ADest) const override;

 private:
  int FNumericCode = 0;
  std::unique_ptr<TStrings> FText;
  std::string FTextCode;
};
