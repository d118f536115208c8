// The matcher's backtrack stack: 64-bit words in fixed-size blocks.
//
// Blocks are never moved, so growing the stack copies nothing. A few are
// kept for the next search; Trim gives back the rest after a search that
// needed far more than usual. The number of words is capped; Push reports
// false when the cap is reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TBacktrackStack {
 public:
  // Words per block (512 KiB), and blocks Trim keeps.
  static constexpr size_t BlockWords = size_t(1) << 16;
  static constexpr size_t KeptBlocks = 4;

  void Clear() {
    FBlock = 0;
    FTop = 0;
    FSize = 0;
  }
  bool Empty() const { return FSize == 0; }
  void SetLimit(size_t words) { FLimit = words; }
  size_t Blocks() const { return FBlocks.size(); }

  // Frees the blocks beyond KeptBlocks; the stack must be empty.
  void Trim() {
    if (FBlocks.size() > KeptBlocks) {
      FBlocks.resize(KeptBlocks);
      FBlocks.shrink_to_fit();
    }
  }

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
  std::vector<std::unique_ptr<uint64_t[]>> FBlocks;
  size_t FBlock = 0;  // block holding the top word
  size_t FTop = 0;    // words used in that block
  size_t FSize = 0;
  size_t FLimit = 0;
};
