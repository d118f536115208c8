// TStringList: an ordered list of strings, each with an optional object,
// with name=value access and a whole-text form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/Persistent.h"

enum TDuplicates { dupIgnore, dupAccept, dupError };

// Unsorted by default, duplicates accepted, comparisons without regard to
// ASCII case (SetCaseSensitive to change). Objects are referenced, not
// owned, unless OwnsObjects is set. Index errors raise EStringListError
// ("List index out of bounds (%d)").
class TStringList : public TPersistent {
 public:
  TStringList() = default;
  ~TStringList() override;
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;

  int Count() const { return int(FItems.size()); }
  const std::string& Strings(int AIndex) const;
  const std::string& operator[](int AIndex) const { return Strings(AIndex); }
  void Put(int AIndex, std::string S);
  TObject* Objects(int AIndex) const;
  void PutObject(int AIndex, TObject* AObject);

  // Add returns the new index (the sorted position when Sorted; with
  // dupIgnore an existing equal string's index).
  int Add(std::string S);
  int AddObject(std::string S, TObject* AObject);
  void AddStrings(const TStringList& AStrings);
  void Insert(int AIndex, std::string S);
  void InsertObject(int AIndex, std::string S, TObject* AObject);
  void Delete(int AIndex);
  void Clear();
  void Exchange(int AIndex1, int AIndex2);
  void Move(int ACurIndex, int ANewIndex);

  int IndexOf(std::string_view S) const;
  int IndexOfObject(const TObject* AObject) const;
  // Binary search of a sorted list: true when found; AIndex is the match or
  // the insertion point.
  bool Find(std::string_view S, int& AIndex) const;

  // name=value access. A line without the separator has that whole line as
  // its name and an empty value.
  std::string Names(int AIndex) const;
  std::string ValueFromIndex(int AIndex) const;
  std::string Values(std::string_view AName) const;
  // Sets the value of the first line with AName, appends "name=value" when
  // there is none, and deletes the line when AValue is empty.
  void SetValue(std::string_view AName, std::string_view AValue);
  int IndexOfName(std::string_view AName) const;
  char NameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(char c) { FNameValueSeparator = c; }

  // Every line followed by CR LF.
  std::string Text() const;
  // Replaces the lines; lines end at CR LF, LF or CR. A final break does not
  // start an empty line.
  void SetText(std::string_view AText);
  // Comma-separated form; lines containing blanks, commas or quotes are
  // quoted with '"' (inner quotes doubled).
  std::string CommaText() const;
  void SetCommaText(std::string_view AText);

  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  void Sort();
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

  // Copies the strings and object references of another TStringList.
  void Assign(const TPersistent* ASource) override;

 protected:
  // Compares two strings under the list's case rule.
  virtual int CompareStrings(std::string_view A, std::string_view B) const;

 private:
  struct Item {
    std::string S;
    TObject* Object = nullptr;
  };
  void CheckIndex(int AIndex) const;
  void ReleaseObject(TObject* AObject);
  std::vector<Item> FItems;
  bool FSorted = false;
  TDuplicates FDuplicates = dupAccept;
  bool FCaseSensitive = false;
  bool FOwnsObjects = false;
  char FNameValueSeparator = '=';
};

using TStrings = TStringList;
