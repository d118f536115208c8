// A set of values of a small enumeration (at most 64 values).
#pragma once

#include <cstdint>
#include <initializer_list>

// Value v maps to bit v of FBits, so every enumerator must lie in 0..63; a value of 3 gives the
// mask 8.
template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> values) {
    for (E v : values)
      Include(v);
  }

  constexpr bool Contains(E v) const { return (FBits & Bit(v)) != 0; }
  constexpr void Include(E v) { FBits |= Bit(v); }
  constexpr void Exclude(E v) { FBits &= ~Bit(v); }
  constexpr bool Empty() const { return FBits == 0; }

  constexpr TSet operator+(TSet o) const { return FromBits(FBits | o.FBits); }
  // Set difference keeps the bits of this set that o lacks, so {A, B} - {B, C} gives {A};
  // operator* is the intersection.
  constexpr TSet operator-(TSet o) const { return FromBits(FBits & ~o.FBits); }
  constexpr TSet operator*(TSet o) const { return FromBits(FBits & o.FBits); }
  constexpr bool operator==(const TSet&) const = default;

 private:
  static constexpr uint64_t Bit(E v) { return uint64_t(1) << static_cast<unsigned>(v); }
  static constexpr TSet FromBits(uint64_t bits) {
    TSet s;
    s.FBits = bits;
    return s;
  }
  uint64_t FBits = 0;
};
