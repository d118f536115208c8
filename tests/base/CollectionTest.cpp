/*
 * Tests the collection and its items through an item subclass that carries a name and a collection
 * subclass that builds those items and counts add and remove notices. An item joins by being
 * constructed with a collection and leaves when it is deleted, when Delete is called or when
 * SetCollection moves it; the indices of the rest are renumbered. Assign empties the target and
 * rebuilds it through NewItem, copying each item with its Assign. Bad indices raise EListError and
 * impossible assignments raise EConvertError, each with a fixed message.
 */
#include "base/Collection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/Exception.h"
#include "tests/support/ExpectError.h"

namespace {

class TNamedItem : public TCollectionItem {
 public:
  explicit TNamedItem(TCollection* ACollection, std::string name = {})
      : TCollectionItem(ACollection), FName(std::move(name)) {}
  // Only another TNamedItem is copied here. Any other source goes to the base Assign, which raises
  // EConvertError, as the persistent test shows for a TCollection source.
  void Assign(const TPersistent* ASource) override {
    if (auto source = dynamic_cast<const TNamedItem*>(ASource)) {
      FName = source->FName;
      return;
    }
    TCollectionItem::Assign(ASource);
  }
  std::string FName;
};

class TNamedCollection : public TCollection {
 public:
  int FAdded = 0;
  int FRemoved = 0;

 protected:
  // Assign makes its copies through this, which is why the test can cast the copied items to
  // TNamedItem.
  TCollectionItem* NewItem() override { return new TNamedItem(this); }
  void Notify(TCollectionItem*, bool added) override { (added ? FAdded : FRemoved)++; }
};

TEST(CollectionTest, ItemsJoinAndLeave) {
  TNamedCollection list;
  auto* a = list.AddItem<TNamedItem>("a");
  auto* b = list.AddItem<TNamedItem>("b");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(b->Index(), 1);
  EXPECT_EQ(list.Items(0), a);
  delete a;  // an item's destructor takes it out
  EXPECT_EQ(list.Count(), 1);
  // Once a is deleted, b moves from index 1 to index 0.
  EXPECT_EQ(b->Index(), 0);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 0);
  // There are two adds and two removes: one removal through delete, one through Delete(0).
  EXPECT_EQ(list.FAdded, 2);
  EXPECT_EQ(list.FRemoved, 2);
}

TEST(CollectionTest, MovingAnItemBetweenCollections) {
  TNamedCollection first;
  TNamedCollection second;
  auto* a = first.AddItem<TNamedItem>("a");
  a->SetCollection(&second);
  EXPECT_EQ(first.Count(), 0);
  EXPECT_EQ(second.Count(), 1);
  EXPECT_EQ(a->Collection(), &second);
  // With no collection the item has index -1 and nobody owns it, so the test deletes it itself.
  a->SetCollection(nullptr);
  EXPECT_EQ(a->Index(), -1);
  delete a;
}

TEST(CollectionTest, IndexOutOfRangeRaises) {
  TNamedCollection list;
  ExpectError<EListError>([&] { list.Items(0); }, "List index out of bounds (0)");
  EXPECT_THROW(list.Delete(-1), EListError);
}

TEST(CollectionTest, AssignCopiesItemsThroughNewItem) {
  TNamedCollection source;
  source.AddItem<TNamedItem>("x");
  source.AddItem<TNamedItem>("y");
  TNamedCollection copy;
  copy.AddItem<TNamedItem>("old");
  // The old item is dropped, so the copy ends with 2 items, not 3. Items(0) differs from the
  // source's because the copies are new objects.
  copy.Assign(&source);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(static_cast<TNamedItem*>(copy.Items(1))->FName, "y");
  EXPECT_NE(copy.Items(0), source.Items(0));
}

TEST(PersistentTest, ClassNameAndCannotAssign) {
  TNamedCollection list;
  // ClassName gives the full type name, including the anonymous namespace.
  EXPECT_EQ(list.ClassName(), "(anonymous namespace)::TNamedCollection");
  TCollection plain;
  EXPECT_EQ(plain.ClassName(), "TCollection");
  TCollectionItem item(nullptr);
  ExpectError<EConvertError>([&] { item.Assign(&plain); },
                             "Cannot assign a TCollection to a TCollectionItem");
  ExpectError<EConvertError>([&] { item.Assign(nullptr); },
                             "Cannot assign a nil to a TCollectionItem");
}

}  // namespace
