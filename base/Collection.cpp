/*
 * Items and their collection keep each other in step: the collection's FItems and the item's
 * FCollection change only together, inside InsertItem and RemoveItem, which SetCollection reaches.
 * Item constructors join and destructors leave, so Delete and Clear remove an item only by
 * deleting it.
 */
#include "base/Collection.h"

#include <algorithm>
#include <iterator>

#include "base/Exception.h"
#include "base/Format.h"

TCollectionItem::TCollectionItem(TCollection* ACollection) {
  SetCollection(ACollection);
}

TCollectionItem::~TCollectionItem() {
  SetCollection(nullptr);
}

void TCollectionItem::SetCollection(TCollection* ACollection) {
  // Leaving the old collection before joining the new one keeps an item in at most one list;
  // FCollection itself is set only by InsertItem and RemoveItem.
  if (ACollection == FCollection) return;
  if (FCollection != nullptr) FCollection->RemoveItem(this);
  if (ACollection != nullptr) ACollection->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (FCollection == nullptr) return -1;
  const auto& items = FCollection->FItems;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : int(it - items.begin());
}

std::string TCollectionItem::DisplayName() const {
  return ClassName();
}

TCollection::~TCollection() {
  Clear();
}

TCollectionItem* TCollection::Items(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) {
    throw EListError(Format("List index out of bounds (%d)", AIndex));
  }
  return FItems[size_t(AIndex)];
}

TCollectionItem* TCollection::Add() {
  return NewItem();
}

void TCollection::Delete(int AIndex) {
  delete Items(AIndex);
}

// Each item's destructor takes it out of FItems.
void TCollection::Clear() {
  while (!FItems.empty())
    delete FItems.back();
}

void TCollection::Assign(const TPersistent* ASource) {
  auto source = dynamic_cast<const TCollection*>(ASource);
  if (source == nullptr) {
    TPersistent::Assign(ASource);
    return;
  }
  // Assigning a collection to itself would clear the very items it then copies.
  if (source == this) return;
  Clear();
  // Add goes through NewItem, so the copies take this collection's item class, not the source's.
  for (TCollectionItem* item : source->FItems)
    Add()->Assign(item);
}

TCollectionItem* TCollection::NewItem() {
  return new TCollectionItem(this);
}

void TCollection::Notify(TCollectionItem*, bool) {}

void TCollection::InsertItem(TCollectionItem* AItem) {
  FItems.push_back(AItem);
  AItem->FCollection = this;
  Notify(AItem, true);
}

void TCollection::RemoveItem(TCollectionItem* AItem) {
  Notify(AItem, false);
  // Searched from the end: Clear removes the last item each time.
  auto it = std::find(FItems.rbegin(), FItems.rend(), AItem);
  // std::next(it).base() turns the reverse iterator into the forward iterator of the same element.
  if (it != FItems.rend()) FItems.erase(std::next(it).base());
  AItem->FCollection = nullptr;
}
