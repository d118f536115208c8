// Numeric reply records.

#include "tcp/IdRFCReply.h"

#include "base/Convert.h"
#include "util/IdGlobal.h"

TIdRFCReply::TIdRFCReply(TCollection* ACollection)
    : TCollectionItem(ACollection), FText(std::make_unique<TStrings>()) {}

// Zero or a negative value leaves TextCode as it was.
void TIdRFCReply::SetNumericCode(int AValue) {
  FNumericCode = AValue;
  if (AValue > 0) {
    FTextCode = IntToStr(AValue);
  }
}

void TIdRFCReply::SetText(const TStrings& AValue) {
  FText->Assign(&AValue);
}

// An empty text leaves NumericCode as it was; "abc" sets it to 0.
void TIdRFCReply::SetTextCode(const std::string& AValue) {
  FTextCode = AValue;
  if (!AValue.empty()) {
    FNumericCode = StrToIntDef(AValue, 0);
  }
}

void TIdRFCReply::ClearReply() {
  FNumericCode = 0;
  FText->Clear();
  FTextCode.clear();
}

void TIdRFCReply::ParseReplyLines(const TStrings& ALines) {
  ClearReply();
  if (ALines.Count() == 0) {
    return;
  }
  // The first four characters, trimmed: "250 last" gives "250", and "250-first" gives "250-",
  // which is cut to "250" below.
  std::string code = TrimText(SubText(ALines[0], 1, 4));
  // "250-" opens a multi-line reply; the dash is not part of the code.
  if (code.size() == 4 && code[3] == '-') {
    code.resize(3);
  }
  SetTextCode(code);
  // Every line, the first one included, gives its text from the fifth character on: "250-first"
  // adds "first".
  for (int i = 0; i < ALines.Count(); ++i) {
    FText->Add(SubText(ALines[i], 5, int64_t(ALines[i].size())));
  }
}

std::string TIdRFCReply::DisplayText() const {
  if (FText->Count() == 0) {
    return FTextCode;
  }
  return FTextCode + " " + (*FText)[0];
}

// A reply source copies itself through AssignTo, so the copy rules live in one place; other
// sources go to the base class.
void TIdRFCReply::Assign(const TPersistent* ASource) {
  if (const auto* source = dynamic_cast<const TIdRFCReply*>(ASource)) {
    source->AssignTo(*this);
    return;
  }
  TCollectionItem::Assign(ASource);
}

void TIdRFCReply::AssignTo(TPersistent& ADest) const {
  auto* dest = dynamic_cast<TIdRFCReply*>(&ADest);
  if (dest == nullptr) {
    TCollectionItem::AssignTo(ADest);
    return;
  }
  // Copying into itself would clear the lines before reading them.
  if (dest == this) {
    return;
  }
  dest->ClearReply();
  dest->FNumericCode = FNumericCode;
  dest->FText->Assign(FText.get());
  dest->FTextCode = FTextCode;
}
