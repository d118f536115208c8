// TCollection and TCollectionItem: an ordered, owning list of items that
// know their collection.
#pragma once

#include <utility>
#include <vector>

#include "base/Persistent.h"

class TCollection;
class TComponent;

// An item is created with the collection it joins (or none). Destroying an
// item removes it from its collection.
class TCollectionItem : public TPersistent {
 public:
  explicit TCollectionItem(TCollection* ACollection);
  ~TCollectionItem() override;
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  TCollection* Collection() const { return FCollection; }
  // Moves the item to another collection (or none).
  void SetCollection(TCollection* ACollection);
  // 0-based position in the collection, -1 when in none.
  int Index() const;
  // The class name unless a descendant names itself.
  virtual std::string DisplayName() const;

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
};

// A collection owns its items and frees them when cleared or destroyed.
class TCollection : public TPersistent {
 public:
  TCollection() = default;
  ~TCollection() override;
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  int Count() const { return int(FItems.size()); }
  TCollectionItem* Items(int AIndex) const;
  // Creates an item of the collection's item class (NewItem) and appends it.
  TCollectionItem* Add();
  // Creates an item of class T (whose constructor takes the collection
  // first) and appends it.
  template <class T, class... Args>
  T* AddItem(Args&&... args) {
    return new T(this, std::forward<Args>(args)...);
  }
  // Destroys the item at AIndex.
  void Delete(int AIndex);
  // Destroys every item.
  void Clear();
  // Replaces the items by copies of ASource's items (Add, then Assign).
  void Assign(const TPersistent* ASource) override;

 protected:
  // Makes a new item for Add; the base class makes a plain TCollectionItem.
  virtual TCollectionItem* NewItem();
  // Called after an item joined (added = true) or before it leaves.
  virtual void Notify(TCollectionItem* AItem, bool added);

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* AItem);
  void RemoveItem(TCollectionItem* AItem);
  std::vector<TCollectionItem*> FItems;
};

// A collection that belongs to a component.
class TOwnedCollection : public TCollection {
 public:
  explicit TOwnedCollection(TPersistent* AOwner) : FOwner(AOwner) {}
  TPersistent* Owner() const { return FOwner; }

 private:
  TPersistent* FOwner;
};
