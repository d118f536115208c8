// The matcher's backtrack stack: 64-bit words in fixed-size blocks.
//
// Blocks are never moved, so growing the stack copies nothing, and they
// are kept for the next search. The number of words is capped; Push
// reports false when the cap is reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TBacktrackStack {
 public:
  void Clear() {
    FBlock = 0;
    FTop = 0;
    FSize = 0;
  }
  bool Empty() const { return FSize == 0; }
  void SetLimit(size_t words) { FLimit = words; }

  bool Push(uint64_t word) {
    if (FSize >= FLimit) return false;
    if (FTop == BlockWords) {
      ++FBlock;
      FTop = 0;
    }
    if (FBlock == FBlocks.size())
      FBlocks.push_back(std::make_unique_for_overwrite<uint64_t[]>(BlockWords));
    FBlocks[FBlock][FTop++] = word;
    ++FSize;
    return true;
  }

  uint64_t Pop() {
    if (FTop == 0) {
      --FBlock;
      FTop = BlockWords;
    }
    --FSize;
    return FBlocks[FBlock][--FTop];
  }

 private:
  static constexpr size_t BlockWords = size_t(1) << 16;

  std::vector<std::unique_ptr<uint64_t[]>> FBlocks;
  size_t FBlock = 0;  // block holding the top word
  size_t FTop = 0;    // words used in that block
  size_t FSize = 0;
  size_t FLimit = 0;
};
