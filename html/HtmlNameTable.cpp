// Open addressing over 512 slots; a name is packed into two words so that
// comparing it is two integer compares.
#include "html/HtmlNameTable.h"

#include <cstring>

#include <stdexcept>

namespace {

uint64_t Load(const char* p, size_t n) {
  uint64_t value = 0;
  std::memcpy(&value, p, n);
  return value;
}

}  // namespace

// Loads of fixed sizes that overlap where the name is shorter than two of
// them: for a given length the key still holds every byte of the name, and
// the compiler turns each load into one instruction.
THtmlNameTable::TKey THtmlNameTable::KeyOf(std::string_view AName) {
  TKey key;
  const char* p = AName.data();
  size_t n = AName.size();
  key.Length = n;
  if (n >= 8) {
    key.Low = Load(p, 8);
    if (n > 8) key.High = Load(p + n - 8, 8);
  } else if (n >= 4) {
    key.Low = Load(p, 4) | (Load(p + n - 4, 4) << 32);
  } else if (n > 0) {
    key.Low = uint64_t(uint8_t(p[0])) | uint64_t(uint8_t(p[n / 2])) << 8 |
              uint64_t(uint8_t(p[n - 1])) << 16;
  }
  return key;
}

size_t THtmlNameTable::SlotOf(const TKey& AKey) {
  uint64_t hash =
      (AKey.Low * 0x9E3779B97F4A7C15ull) ^ (AKey.High * 0xC2B2AE3D27D4EB4Full) ^ AKey.Length;
  return size_t(hash >> 55) & (SlotCount - 1);
}

THtmlNameTable::THtmlNameTable(std::span<const std::string_view> ANames) {
  if (ANames.size() > SlotCount / 4) throw std::logic_error("THtmlNameTable: too many names");
  int index = 0;
  for (std::string_view name : ANames) {
    if (name.size() > MaxNameBytes) throw std::logic_error("THtmlNameTable: name too long");
    TKey key = KeyOf(name);
    size_t slot = SlotOf(key);
    while (FSlots[slot].Index >= 0)
      slot = (slot + 1) & (SlotCount - 1);
    FSlots[slot] = {key, index++};
  }
}

int THtmlNameTable::Find(std::string_view AName) const {
  if (AName.size() > MaxNameBytes) return -1;
  TKey key = KeyOf(AName);
  for (size_t slot = SlotOf(key);; slot = (slot + 1) & (SlotCount - 1)) {
    const TSlot& candidate = FSlots[slot];
    if (candidate.Index < 0) return -1;
    if (candidate.Key.Low == key.Low && candidate.Key.High == key.High &&
        candidate.Key.Length == key.Length)
      return candidate.Index;
  }
}
