/*
 * Only ASCII letters are folded, byte by byte. The string helpers copy the input and map each
 * char. The comparisons upper-case both sides, so no locale or multibyte sequence is ever altered.
 */
#include "base/CaseText.h"

char UpCaseChar(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

char LowCaseChar(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    c = UpCaseChar(c);
  return result;
}

std::string LowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    c = LowCaseChar(c);
  return result;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpCaseChar(a[i]) != UpCaseChar(b[i])) return false;
  }
  return true;
}

int CompareText(std::string_view a, std::string_view b) {
  size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    // Bytes above 127 compare as unsigned, so non-ASCII bytes sort after every ASCII character.
    auto ca = static_cast<unsigned char>(UpCaseChar(a[i]));
    auto cb = static_cast<unsigned char>(UpCaseChar(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  // On a shared prefix the shorter text sorts first: comparing "ab" with "AbC" gives -1.
  return a.size() < b.size() ? -1 : 1;
}
