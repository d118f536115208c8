#include "http/IdHeaderList.h"

#include "base/CaseText.h"
#include "util/IdGlobal.h"

namespace {

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

// Trims in place; cheap when there is nothing to trim, which keeps joining
// many continuation lines linear.
void TrimInPlace(std::string& AText) {
  while (!AText.empty() && IsBlank(AText.back()))
    AText.pop_back();
  size_t start = 0;
  while (start < AText.size() && IsBlank(AText[start]))
    ++start;
  if (start > 0) AText.erase(0, start);
}

}  // namespace

bool TIdHeaderList::IsContinuationLine(std::string_view ALine) {
  return !ALine.empty() && (ALine[0] == ' ' || ALine[0] == '\t');
}

std::string TIdHeaderList::NameOfLine(int AIndex) const {
  const std::string& line = Strings(AIndex);
  std::string separator = TrimRightText(NameSeparator);
  if (NamesMatchCase) return SubText(line, 1, TextPos(separator, line) - 1);
  // The name is read from the upper-cased line. A separator without letters
  // is found at the same place in the line itself, so only the name needs
  // upper-casing (headers can be long).
  if (UpperCaseAscii(separator) == LowerCase(separator)) {
    return UpperCaseAscii(SubText(line, 1, TextPos(separator, line) - 1));
  }
  std::string upper = UpperCaseAscii(line);
  return SubText(upper, 1, TextPos(UpperCaseAscii(separator), upper) - 1);
}

std::string TIdHeaderList::ValueOfLine(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return {};
  std::string value = SubText(Strings(AIndex), int64_t(NameOfLine(AIndex).size()) + 2,
                              int64_t(Strings(AIndex).size()));
  if (JoinContinuationLines) {
    for (int i = AIndex + 1; i < Count() && IsContinuationLine(Strings(i)); ++i) {
      TrimInPlace(value);
      value += ' ';
      value += TrimText(Strings(i));
    }
  }
  TrimInPlace(value);
  return value;
}

// The names are compared where they stand in the lines: a lookup walks
// every line of a head, and copying each name first would cost more than
// the comparison. Only a separator with letters, found without regard to
// case, takes the way through NameOfLine.
TIdHeaderList::TNameMatch::TNameMatch(const TIdHeaderList& AList, std::string_view AName)
    : FList(AList), FName(AName), FSeparator(TrimRightText(AList.NameSeparator)) {
  FInPlace = AList.NamesMatchCase || UpperCaseAscii(FSeparator) == LowerCase(FSeparator);
}

bool TIdHeaderList::TNameMatch::operator()(int AIndex) const {
  if (!FInPlace) return SameText(FList.NameOfLine(AIndex), FName);
  // As NameOfLine: no separator, or none in the line, means an empty name.
  const std::string_view line = FList.Strings(AIndex);
  const size_t at = FSeparator.empty() ? std::string_view::npos : line.find(FSeparator);
  return SameText(at == std::string_view::npos ? std::string_view() : line.substr(0, at), FName);
}

int TIdHeaderList::IndexOfHeader(std::string_view AName) const {
  const TNameMatch named(*this, AName);
  for (int i = 0; i < Count(); ++i) {
    if (named(i)) return i;
  }
  return -1;
}

std::string TIdHeaderList::HeaderValue(std::string_view AName) const {
  return ValueOfLine(IndexOfHeader(AName));
}

void TIdHeaderList::ExtractHeaderValues(std::string_view AName, TStringList* ADest) const {
  if (ADest == nullptr) return;
  const TNameMatch named(*this, AName);
  for (int i = 0; i < Count(); ++i) {
    if (named(i)) ADest->Add(ValueOfLine(i));
  }
}

void TIdHeaderList::SetHeaderValue(std::string_view AName, std::string_view AValue) {
  int i = IndexOfHeader(AName);
  if (AValue.empty()) {
    if (i == -1) return;
    if (SplitLongLines) RemoveContinuationLines(i);
    Delete(i);
    return;
  }
  if (i == -1) i = Add({});
  std::string line = std::string(AName) + NameSeparator + std::string(AValue);
  if (SplitLongLines) {
    RemoveContinuationLines(i);
    InsertSplitLine(line, i);
  } else {
    Put(i, std::move(line));
  }
}

void TIdHeaderList::RemoveContinuationLines(int AIndex) {
  while (AIndex + 1 < Count() && IsContinuationLine(Strings(AIndex + 1)))
    Delete(AIndex + 1);
}

std::vector<std::string> TIdHeaderList::SplitLine(std::string_view AText) const {
  std::string wrapped = WrapTextToWidth(AText, "\r\n ", "\t ,", LineWidthLimit);
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t end = wrapped.find("\r\n", start);
    std::string_view piece = std::string_view(wrapped).substr(start, end - start);
    pieces.push_back(TrimRightText(piece));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return pieces;
}

void TIdHeaderList::InsertSplitLine(std::string_view AText, int AIndex) {
  std::vector<std::string> pieces = SplitLine(AText);
  Put(AIndex, std::move(pieces.back()));
  for (size_t k = pieces.size() - 1; k-- > 0;)
    Insert(AIndex, std::move(pieces[k]));
}

std::vector<std::string> HeaderTokens(std::string_view AValue) {
  std::vector<std::string> tokens;
  size_t start = 0;
  while (start <= AValue.size()) {
    size_t comma = AValue.find(',', start);
    if (comma == std::string_view::npos) comma = AValue.size();
    std::string_view token = AValue.substr(start, comma - start);
    while (!token.empty() && (token.front() == ' ' || token.front() == '\t'))
      token.remove_prefix(1);
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t'))
      token.remove_suffix(1);
    if (!token.empty()) tokens.emplace_back(token);
    start = comma + 1;
  }
  return tokens;
}

bool HasHeaderToken(std::string_view AValue, std::string_view AToken) {
  for (const std::string& token : HeaderTokens(AValue)) {
    if (SameText(token, AToken)) return true;
  }
  return false;
}
