#include "app/cli/CliSink.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

int64_t TSinkStream::Write(const void* ABuffer, int64_t ACount) {
  if (ACount <= 0) return 0;
  Deliver(std::string_view(static_cast<const char*>(ABuffer), size_t(ACount)));
  FWritten += ACount;
  return ACount;
}

int64_t TSinkStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  const int64_t target = AOrigin == soBeginning ? AOffset
                         : AOrigin == soCurrent ? FWritten + AOffset
                                                : FWritten;
  if (target != FWritten) throw EStreamError("A streamed body cannot be rewound");
  return FWritten;
}

void TSinkStream::SetSize(int64_t ANewSize) {
  if (ANewSize < FWritten) throw EStreamError("A streamed body cannot be rewound");
}

TCollectSink::~TCollectSink() {
  ReleaseBlocks();
}

void TCollectSink::Deliver(std::string_view AData) {
  if (!FStarted) ReserveAnnounced();
  if (FDirect) {
    FBody.append(AData);
  } else {
    AppendToBlocks(AData);
  }
}

void TCollectSink::ReserveAnnounced() {
  FStarted = true;
  const int64_t announced = FHint ? FHint() : -1;
  if (announced <= 0) return;
  // More than the machine's memory could not be held anyway; the blocks
  // then report the failure where it happens.
  const int64_t memory = int64_t(sysconf(_SC_PHYS_PAGES)) * int64_t(sysconf(_SC_PAGESIZE));
  if (memory > 0 && announced > memory) return;
  try {
    FBody.reserve(size_t(announced));
    FDirect = true;
  } catch (const std::bad_alloc&) {
    // No address space for it at once: collect in blocks.
  }
}

void TCollectSink::AppendToBlocks(std::string_view AData) {
  while (!AData.empty()) {
    if (FBlocks.empty() || FBlocks.back().Used == BlockSize) {
      void* block =
          mmap(nullptr, BlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (block == MAP_FAILED) throw std::bad_alloc();
      FBlocks.push_back({static_cast<char*>(block), 0});
    }
    TBlock& last = FBlocks.back();
    const size_t n = std::min(AData.size(), BlockSize - last.Used);
    std::memcpy(last.Data + last.Used, AData.data(), n);
    last.Used += n;
    AData.remove_prefix(n);
  }
}

std::string TCollectSink::Take() {
  if (FDirect || FBlocks.empty()) return std::move(FBody);
  std::string body;
  body.reserve(size_t(Written()));
  for (TBlock& block : FBlocks) {
    body.append(block.Data, block.Used);
    munmap(block.Data, BlockSize);
    block.Data = nullptr;
  }
  FBlocks.clear();
  return body;
}

void TCollectSink::ReleaseBlocks() {
  for (const TBlock& block : FBlocks) {
    if (block.Data != nullptr) munmap(block.Data, BlockSize);
  }
  FBlocks.clear();
}
