/*
 * Implements the string list as a vector of string/object items, kept in CompareStrings order
 * while Sorted is set. Add and AddObject binary-search a sorted list with Find and apply the
 * Duplicates rule, while Put and Insert refuse a sorted list. Objects leave the list through
 * ReleaseObject, which deletes them only when the list owns them. SetText and SetCommaText clear
 * the list and rebuild it through Add, so a sorted list sorts, drops or rejects duplicates as the
 * lines arrive.
 */
#include "base/Strings.h"

#include <algorithm>

#include "base/CaseText.h"
#include "base/Exception.h"
#include "base/Format.h"

namespace {

// Put and Insert would break a sorted list's order.
void RefuseOnSortedList(bool ASorted) {
  if (ASorted) throw EStringListError("Operation not allowed on sorted list");
}

// Any byte at or below space (including NUL), a comma or a quote forces quoting; an empty string
// needs none, so empty middle items come out bare, as in "a,,b".
bool NeedsQuotes(std::string_view S) {
  for (char c : S) {
    if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"') return true;
  }
  return false;
}

// Each quote is doubled inside the outer pair, so a"b becomes "a""b", which ExtractQuoted reads
// back as a"b.
std::string Quoted(std::string_view S) {
  std::string result = "\"";
  for (char c : S) {
    if (c == '"') result += '"';
    result += c;
  }
  result += '"';
  return result;
}

// Reads a quoted item starting at the opening quote; a doubled quote
// stands for one. Without a closing quote the rest of the text is taken.
std::string ExtractQuoted(std::string_view text, size_t& i) {
  std::string result;
  // Steps over the opening quote.
  ++i;
  while (i < text.size()) {
    if (text[i] == '"') {
      if (i + 1 < text.size() && text[i + 1] == '"') {
        result += '"';
        i += 2;
        continue;
      }
      ++i;
      return result;
    }
    result += text[i++];
  }
  return result;
}

bool IsBlank(char c) {
  // NUL is not a blank, so SkipBlanks stops at it and SetCommaText steps over it on its own.
  return c != '\0' && static_cast<unsigned char>(c) <= ' ';
}

void SkipBlanks(std::string_view text, size_t& i) {
  while (i < text.size() && IsBlank(text[i]))
    ++i;
}

}  // namespace

TStringList::~TStringList() {
  Clear();
}

void TStringList::CheckIndex(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) {
    throw EStringListError(Format("List index out of bounds (%d)", AIndex));
  }
}

void TStringList::ReleaseObject(TObject* AObject) {
  if (FOwnsObjects) delete AObject;
}

const std::string& TStringList::Strings(int AIndex) const {
  CheckIndex(AIndex);
  return FItems[size_t(AIndex)].S;
}

void TStringList::Put(int AIndex, std::string S) {
  RefuseOnSortedList(FSorted);
  CheckIndex(AIndex);
  FItems[size_t(AIndex)].S = std::move(S);
}

TObject* TStringList::Objects(int AIndex) const {
  CheckIndex(AIndex);
  return FItems[size_t(AIndex)].Object;
}

void TStringList::PutObject(int AIndex, TObject* AObject) {
  CheckIndex(AIndex);
  TObject*& slot = FItems[size_t(AIndex)].Object;
  // Storing the same pointer again must not release it, or an owned object would be deleted and
  // left in the slot.
  if (slot != AObject) ReleaseObject(slot);
  slot = AObject;
}

int TStringList::Add(std::string S) {
  return AddObject(std::move(S), nullptr);
}

int TStringList::AddObject(std::string S, TObject* AObject) {
  int index = Count();
  if (FSorted) {
    // Find leaves index at the first equal-or-greater string, so with dupAccept a new "b" in
    // [a,b,c] goes to index 1, before the existing "b".
    if (Find(S, index)) {
      if (FDuplicates == dupIgnore) return index;
      if (FDuplicates == dupError) {
        throw EStringListError("String list does not allow duplicates");
      }
    }
  }
  FItems.insert(FItems.begin() + index, Item{std::move(S), AObject});
  return index;
}

void TStringList::AddStrings(const TStringList& AStrings) {
  if (&AStrings == this) {
    // AddObject inserts into FItems, which would invalidate the loop's iterators, so the loop runs
    // over a copy.
    std::vector<Item> copy = FItems;
    for (const Item& item : copy)
      AddObject(item.S, item.Object);
    return;
  }
  for (const Item& item : AStrings.FItems)
    AddObject(item.S, item.Object);
}

void TStringList::Insert(int AIndex, std::string S) {
  InsertObject(AIndex, std::move(S), nullptr);
}

void TStringList::InsertObject(int AIndex, std::string S, TObject* AObject) {
  RefuseOnSortedList(FSorted);
  if (AIndex < 0 || AIndex > Count()) {
    throw EStringListError(Format("List index out of bounds (%d)", AIndex));
  }
  FItems.insert(FItems.begin() + AIndex, Item{std::move(S), AObject});
}

void TStringList::Delete(int AIndex) {
  CheckIndex(AIndex);
  // The pointer is read before the erase removes the item; the object is released only after it is
  // out of the list.
  TObject* object = FItems[size_t(AIndex)].Object;
  FItems.erase(FItems.begin() + AIndex);
  ReleaseObject(object);
}

void TStringList::Clear() {
  std::vector<Item> old;
  // Swapping first leaves the list empty while the old objects are released.
  old.swap(FItems);
  for (Item& item : old)
    ReleaseObject(item.Object);
}

void TStringList::Exchange(int AIndex1, int AIndex2) {
  CheckIndex(AIndex1);
  CheckIndex(AIndex2);
  std::swap(FItems[size_t(AIndex1)], FItems[size_t(AIndex2)]);
}

void TStringList::Move(int ACurIndex, int ANewIndex) {
  // Returning before the index checks means Move(i, i) never throws, even for an out-of-range i.
  if (ACurIndex == ANewIndex) return;
  CheckIndex(ACurIndex);
  CheckIndex(ANewIndex);
  // ANewIndex was checked against the old count, so after the erase it is at most the new count
  // and stays a valid insert position: Move(0, 2) on [a,b,c] gives [b,c,a].
  Item item = std::move(FItems[size_t(ACurIndex)]);
  FItems.erase(FItems.begin() + ACurIndex);
  FItems.insert(FItems.begin() + ANewIndex, std::move(item));
}

int TStringList::IndexOf(std::string_view S) const {
  if (FSorted) {
    int index = 0;
    return Find(S, index) ? index : -1;
  }
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (CompareStrings(FItems[i].S, S) == 0) return int(i);
  }
  return -1;
}

int TStringList::IndexOfObject(const TObject* AObject) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i].Object == AObject) return int(i);
  }
  return -1;
}

// Lower bound: the first string not less than S, so that among equal
// strings the first is found.
bool TStringList::Find(std::string_view S, int& AIndex) const {
  int low = 0;
  int high = Count();
  while (low < high) {
    // Written as low plus half the gap, so low + high is never formed and cannot overflow.
    int mid = low + (high - low) / 2;
    if (CompareStrings(FItems[size_t(mid)].S, S) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  AIndex = low;
  // In [a,b,b,c], searching "b" ends with low = 1 and returns true; searching "bb" ends at 3 ("c")
  // and returns false with 3 as the insertion point.
  return low < Count() && CompareStrings(FItems[size_t(low)].S, S) == 0;
}

std::string TStringList::Names(int AIndex) const {
  const std::string& line = Strings(AIndex);
  return line.substr(0, line.find(FNameValueSeparator));
}

std::string TStringList::ValueFromIndex(int AIndex) const {
  const std::string& line = Strings(AIndex);
  size_t separator = line.find(FNameValueSeparator);
  // Only the first separator splits, so "a=b=c" has the name "a" and the value "b=c".
  return separator == std::string::npos ? std::string() : line.substr(separator + 1);
}

std::string TStringList::Values(std::string_view AName) const {
  int index = IndexOfName(AName);
  return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStringList::SetValue(std::string_view AName, std::string_view AValue) {
  int index = IndexOfName(AName);
  if (AValue.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  std::string line = std::string(AName) + FNameValueSeparator + std::string(AValue);
  if (index < 0) {
    Add(std::move(line));
  } else if (FSorted) {
    // A changed line may belong elsewhere in a sorted list, so it is removed and re-added with its
    // object through the sorted path.
    TObject* object = FItems[size_t(index)].Object;
    FItems.erase(FItems.begin() + index);
    AddObject(std::move(line), object);
  } else {
    FItems[size_t(index)].S = std::move(line);
  }
}

int TStringList::IndexOfName(std::string_view AName) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    std::string_view line = FItems[i].S;
    std::string_view name = line.substr(0, line.find(FNameValueSeparator));
    if (CompareStrings(name, AName) == 0) return int(i);
  }
  return -1;
}

std::string TStringList::Text() const {
  size_t total = 0;
  // Two extra bytes per line for CR LF.
  for (const Item& item : FItems)
    total += item.S.size() + 2;
  std::string result;
  result.reserve(total);
  for (const Item& item : FItems) {
    result += item.S;
    result += "\r\n";
  }
  return result;
}

void TStringList::SetText(std::string_view AText) {
  Clear();
  size_t i = 0;
  while (i < AText.size()) {
    size_t end = AText.find_first_of("\r\n", i);
    if (end == std::string_view::npos) {
      Add(std::string(AText.substr(i)));
      break;
    }
    Add(std::string(AText.substr(i, end - i)));
    i = end + 1;
    // CR LF counts as one break, while LF CR counts as two: "a\r\nb\n" gives [a,b], but "a\n\rb"
    // gives [a,"",b].
    if (AText[end] == '\r' && i < AText.size() && AText[i] == '\n') ++i;
  }
}

std::string TStringList::CommaText() const {
  // A lone empty item is written as "" so it reads back as one item; an empty list gives an empty
  // string.
  if (FItems.size() == 1 && FItems[0].S.empty()) return "\"\"";
  std::string result;
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (i > 0) result += ',';
    const std::string& S = FItems[i].S;
    result += NeedsQuotes(S) ? Quoted(S) : S;
  }
  return result;
}

// Items are separated by commas or blanks; a quoted item may contain both.
// A comma at the very end adds a final empty item.
void TStringList::SetCommaText(std::string_view AText) {
  Clear();
  size_t i = 0;
  SkipBlanks(AText, i);
  while (i < AText.size()) {
    if (AText[i] == '"') {
      Add(ExtractQuoted(AText, i));
    } else {
      size_t start = i;
      while (i < AText.size() && static_cast<unsigned char>(AText[i]) > ' ' && AText[i] != ',')
        ++i;
      Add(std::string(AText.substr(start, i - start)));
    }
    SkipBlanks(AText, i);
    if (i < AText.size() && AText[i] == ',') {
      // The check comes before blanks are skipped, so "a," gives [a,""] but "a, " gives only [a].
      if (i + 1 == AText.size()) Add(std::string());
      ++i;
      SkipBlanks(AText, i);
    } else if (i < AText.size() && AText[i] == '\0') {
      // Unquoted items end at NUL and SkipBlanks stops there, so without this step the loop would
      // keep adding empty items at the same position forever.
      ++i;
    }
  }
}

void TStringList::SetSorted(bool Value) {
  // Sorting happens only when the flag turns on; turning it off keeps the current order.
  if (Value && !FSorted) Sort();
  FSorted = Value;
}

void TStringList::Sort() {
  // A stable sort keeps equal strings in their earlier relative order.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [this](const Item& a, const Item& b) { return CompareStrings(a.S, b.S) < 0; });
}

void TStringList::SetCaseSensitive(bool Value) {
  if (Value == FCaseSensitive) return;
  FCaseSensitive = Value;
  // An order built under the old case rule need not hold under the new one, so a sorted list is
  // sorted again.
  if (FSorted) Sort();
}

void TStringList::Assign(const TPersistent* ASource) {
  auto source = dynamic_cast<const TStringList*>(ASource);
  if (source == nullptr) {
    TPersistent::Assign(ASource);
    return;
  }
  // Without this, Clear would empty the source before its items were copied.
  if (source == this) return;
  Clear();
  // Only the separator is copied; this list's Sorted, Duplicates and case settings stay, and items
  // pass through AddObject, so a sorted target orders them itself.
  FNameValueSeparator = source->FNameValueSeparator;
  for (const Item& item : source->FItems)
    AddObject(item.S, item.Object);
}

int TStringList::CompareStrings(std::string_view A, std::string_view B) const {
  if (!FCaseSensitive) return CompareText(A, B);
  int c = A.compare(B);
  // The result of compare is narrowed to -1, 0 or 1.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
