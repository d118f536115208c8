/*
 * Tests TStringList. Text is split at CRLF, LF or CR and joined with CRLF. Lines are read as
 * name=value pairs, with names matched ignoring case. A sorted list is kept in order and obeys a
 * duplicates policy. Index errors raise EStringListError. An owning list frees its objects. The
 * tests also cover CommaText quoting and parsing, Assign and AddStrings.
 */
#include "base/Strings.h"

#include <gtest/gtest.h>

#include "base/Exception.h"
#include "tests/support/ExpectError.h"

namespace {

TEST(StringsTest, TextJoinsWithCrLfAndSplitsAtAnyBreak) {
  TStringList list;
  // The breaks are CRLF, LF, CR, CRLF, CRLF, so there are six lines and the fifth is empty. Text
  // then ends every line, the last one too, with CRLF.
  list.SetText("a\r\nb\nc\rd\r\n\r\ne");
  ASSERT_EQ(list.Count(), 6);
  EXPECT_EQ(list[3], "d");
  EXPECT_EQ(list[4], "");
  EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n");
  // A trailing break does not add an empty line.
  list.SetText("one\r\n");
  EXPECT_EQ(list.Count(), 1);
  list.SetText("");
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Text(), "");
}

TEST(StringsTest, NameValueAccess) {
  TStringList list;
  list.Add("Host=example.org");
  list.Add("flag");
  list.Add("Empty=");
  EXPECT_EQ(list.Names(0), "Host");
  EXPECT_EQ(list.Values("host"), "example.org");
  EXPECT_EQ(list.Names(1), "flag");
  // A line without the separator is all name and has an empty value.
  EXPECT_EQ(list.ValueFromIndex(1), "");
  EXPECT_EQ(list.IndexOfName("EMPTY"), 2);
  EXPECT_EQ(list.Values("missing"), "");
  // The line is split at the first separator, so a value may itself contain '='.
  list.SetValue("Host", "a=b");
  EXPECT_EQ(list[0], "Host=a=b");
  EXPECT_EQ(list.Values("Host"), "a=b");
  list.SetValue("New", "1");
  EXPECT_EQ(list[3], "New=1");
  // Setting an empty value removes the line.
  list.SetValue("Host", "");
  EXPECT_EQ(list.IndexOfName("Host"), -1);
  list.SetNameValueSeparator(':');
  list.Add("X: y");
  // Only the separator is cut, so the space after ':' stays in the value.
  EXPECT_EQ(list.Values("X"), " y");
}

TEST(StringsTest, SortedListsAndDuplicates) {
  TStringList list;
  list.SetSorted(true);
  // On a sorted list, Add returns the index where the line went. "C" lands after "b" because the
  // default compare ignores case.
  EXPECT_EQ(list.Add("b"), 0);
  EXPECT_EQ(list.Add("a"), 0);
  EXPECT_EQ(list.Add("C"), 2);
  EXPECT_EQ(list.IndexOf("c"), 2);
  int index = -1;
  // Find returns false and sets index to where "bb" would be inserted, 2.
  EXPECT_FALSE(list.Find("bb", index));
  EXPECT_EQ(index, 2);
  list.SetDuplicates(dupIgnore);
  // With dupIgnore, Add returns the index of the existing "b", 1, and adds nothing.
  EXPECT_EQ(list.Add("B"), 1);
  EXPECT_EQ(list.Count(), 3);
  list.SetDuplicates(dupError);
  EXPECT_THROW(list.Add("a"), EStringListError);
  // Insert at a chosen index raises on a sorted list even when the line is not a duplicate.
  EXPECT_THROW(list.Insert(0, "z"), EStringListError);
  list.SetCaseSensitive(true);
  // Once the list is case-sensitive, "c" no longer matches "C".
  EXPECT_EQ(list.IndexOf("c"), -1);
}

TEST(StringsTest, IndexErrorsAndEditing) {
  TStringList list;
  list.Add("a");
  list.Add("b");
  list.Add("c");
  // Move takes "a" out of index 0 and puts it at index 2.
  list.Move(0, 2);
  EXPECT_EQ(list.Text(), "b\r\nc\r\na\r\n");
  list.Exchange(0, 1);
  EXPECT_EQ(list[0], "c");
  // An index equal to Count appends the line.
  list.Insert(3, "end");
  EXPECT_EQ(list[3], "end");
  ExpectError<EStringListError>([&] { list.Strings(4); }, "List index out of bounds (4)");
  EXPECT_THROW(list.Delete(-1), EStringListError);
  // Six is past the four lines, so Insert raises.
  EXPECT_THROW(list.Insert(6, "x"), EStringListError);
}

// An object that counts its own destruction.
class Counted : public TObject {
 public:
  // The pointed-to counter must outlive the object.
  explicit Counted(int* deaths) : FDeaths(deaths) {}
  ~Counted() override { ++*FDeaths; }

 private:
  int* FDeaths;
};

TEST(StringsTest, OwnedObjectsAreFreed) {
  int deaths = 0;
  {
    TStringList list;
    list.SetOwnsObjects(true);
    list.AddObject("a", new Counted(&deaths));
    list.AddObject("b", new Counted(&deaths));
    list.AddObject("c", new Counted(&deaths));
    // An owning list frees the object of a deleted line.
    list.Delete(0);
    EXPECT_EQ(deaths, 1);
    // PutObject frees the object it replaces.
    list.PutObject(0, new Counted(&deaths));
    EXPECT_EQ(deaths, 2);
  }
  // Destroying the list frees its two remaining objects, 2 + 2 = 4.
  EXPECT_EQ(deaths, 4);
  Counted kept(&deaths);
  {
    TStringList list;
    // A list does not own its objects by default, so the stack object kept is never deleted by it.
    list.AddObject("x", &kept);
    EXPECT_EQ(list.IndexOfObject(&kept), 0);
  }
  EXPECT_EQ(deaths, 4);
}

TEST(StringsTest, CommaText) {
  TStringList list;
  list.Add("plain");
  list.Add("with space");
  list.Add("q\"uote");
  list.Add("");
  // Items with a space or a quote are quoted, with the inner quote doubled. The empty last item
  // leaves only a trailing comma.
  EXPECT_EQ(list.CommaText(), "plain,\"with space\",\"q\"\"uote\",");
  TStringList parsed;
  parsed.SetCommaText(list.CommaText());
  EXPECT_EQ(parsed.Text(), list.Text());
  parsed.SetCommaText(" a b,\"c,d\" , e,");
  // Outside quotes, spaces split items and spaces around commas are dropped. The trailing comma
  // adds an empty fifth item.
  EXPECT_EQ(parsed.Text(), "a\r\nb\r\nc,d\r\ne\r\n\r\n");
  parsed.SetCommaText("\"unterminated");
  // An unclosed quote takes the rest of the text as the item.
  EXPECT_EQ(parsed.Text(), "unterminated\r\n");
  TStringList single;
  single.Add("");
  // A single empty item is written as "" so that it still reads back as one item.
  EXPECT_EQ(single.CommaText(), "\"\"");
}

TEST(StringsTest, AssignCopiesLines) {
  TStringList source;
  source.Add("k=v");
  TStringList copy;
  copy.Add("old");
  // Assign replaces the "old" line rather than appending.
  copy.Assign(&source);
  EXPECT_EQ(copy.Text(), "k=v\r\n");
  // Adding a list to itself doubles it, from 1 line to 2.
  copy.AddStrings(copy);
  EXPECT_EQ(copy.Count(), 2);
}

}  // namespace
