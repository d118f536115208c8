// TIdHeaderList: the header lines of one message, with access by name.
//
// Lines are kept exactly as received or as they will be sent, one per
// entry, in order and with duplicates. Lookups join continuation lines (a
// non-empty line starting with a blank or a tab) onto the line before;
// SetHeaderValue folds long lines into continuation lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/Strings.h"

class TIdHeaderList : public TStringList {
 public:
  TIdHeaderList() = default;

  // Written between name and value; its text without trailing blanks (":")
  // separates the name when reading.
  std::string NameSeparator = ": ";
  // When false, NameOfLine returns names with ASCII letters upper-cased.
  bool NamesMatchCase = false;
  // ValueOfLine appends the continuation lines that follow.
  bool JoinContinuationLines = true;
  // SetHeaderValue folds long lines and removes old continuation lines.
  bool SplitLongLines = true;
  // Width at which SetHeaderValue folds.
  int LineWidthLimit = 78;

  std::string NameOfLine(int AIndex) const;
  // The value with its continuations, trimmed; empty outside the list.
  std::string ValueOfLine(int AIndex) const;
  // First line whose name equals AName without regard to case, or -1.
  int IndexOfHeader(std::string_view AName) const;
  std::string HeaderValue(std::string_view AName) const;
  // Appends the value of every line named AName to ADest (in list order);
  // does nothing when ADest is null. ADest is not cleared first.
  void ExtractHeaderValues(std::string_view AName, TStringList* ADest) const;
  // Replaces the first line named AName in place (or appends one); an empty
  // value deletes the line.
  void SetHeaderValue(std::string_view AName, std::string_view AValue);
  void RemoveContinuationLines(int AIndex);
  // AText folded at LineWidthLimit; every piece after the first begins with
  // a blank.
  std::vector<std::string> SplitLine(std::string_view AText) const;
  // Puts the pieces of AText at AIndex, AIndex + 1, ... (line AIndex is
  // replaced by the first piece).
  void InsertSplitLine(std::string_view AText, int AIndex);

  static bool IsContinuationLine(std::string_view ALine);

 private:
  // Whether a line's name is AName without regard to case, as SameText of
  // NameOfLine and AName.
  class TNameMatch {
   public:
    TNameMatch(const TIdHeaderList& AList, std::string_view AName);
    bool operator()(int AIndex) const;

   private:
    const TIdHeaderList& FList;
    std::string_view FName;
    std::string FSeparator;
    bool FInPlace = true;
  };
};

// The elements of a comma-separated header value ("close, TE"), with the
// blanks and tabs around each removed and empty elements dropped.
std::vector<std::string> HeaderTokens(std::string_view AValue);
// Whether AToken is one of the elements of AValue, without regard to case.
bool HasHeaderToken(std::string_view AValue, std::string_view AToken);
