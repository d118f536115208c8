// A fixed set of short names (tag and attribute names of up to 16 bytes)
// looked up with one hash and two word compares: the tree state and the
// link rules classify every tag by its name, so this is on the hot path.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

class THtmlNameTable {
 public:
  static constexpr size_t MaxNameBytes = 16;

  // At most 128 names, each at most MaxNameBytes long and listed once.
  explicit THtmlNameTable(std::span<const std::string_view> ANames);
  THtmlNameTable(std::initializer_list<std::string_view> ANames)
      : THtmlNameTable(std::span<const std::string_view>(ANames.begin(), ANames.size())) {}

  // The index of AName in the list, or -1.
  int Find(std::string_view AName) const;

 private:
  struct TKey {
    uint64_t Low = 0, High = 0;
    size_t Length = 0;
  };
  struct TSlot {
    TKey Key;
    int Index = -1;
  };
  static TKey KeyOf(std::string_view AName);
  static size_t SlotOf(const TKey& AKey);

  static constexpr size_t SlotCount = 512;
  std::array<TSlot, SlotCount> FSlots;
};
