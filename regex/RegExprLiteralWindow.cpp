// The window of literal candidates.
#include "regex/RegExprLiteralWindow.h"

void TLiteralWindow::Fill(const uint8_t* from) {
  FFrom = from;
  FBatch = FFinder->Collect(from, FLimit, FStopAtNul, FCandidates);
  FNext = 0;
}

TLiteralFinder::TResult TLiteralWindow::Find(const TLiteralFinder& finder, const uint8_t* from,
                                             const uint8_t* limit, bool stopAtNul) {
  if (!finder.Batches()) return finder.Find(from, limit, stopAtNul);
  if (from >= limit) return {nullptr, nullptr};
  if (&finder != FFinder || limit != FLimit || stopAtNul != FStopAtNul) {
    FFinder = &finder;
    FLimit = limit;
    FStopAtNul = stopAtNul;
    Fill(from);
  } else if (from < FFrom || from > FBatch.End) {
    Fill(from);
  }
  // Candidates before from are passed over once; the list's order makes
  // a later call with a higher from continue where this one stops.
  FFrom = from;
  const uintptr_t start = reinterpret_cast<uintptr_t>(from);
  for (;;) {
    for (; FNext < FBatch.Count; ++FNext) {
      if (FCandidates[FNext] < start) continue;
      const uint8_t* q = reinterpret_cast<const uint8_t*>(FCandidates[FNext]);
      if (finder.OccursAt(q, limit)) return {q, nullptr};
    }
    if (FBatch.Nul) return {nullptr, FBatch.Nul};
    if (FBatch.End >= limit) return {nullptr, nullptr};
    if (FBatch.Count == 0) {
      // A stretch without candidates (prose, say): the next occurrence
      // is likely far off, and the plain scan gets there faster. The
      // window begins again at the occurrence.
      const TLiteralFinder::TResult found = finder.Find(FBatch.End, limit, stopAtNul);
      if (!found.Hit) {
        FBatch = {found.Nul ? found.Nul : limit, found.Nul, 0};
        return found;
      }
      Fill(found.Hit);
      continue;
    }
    Fill(FBatch.End);
  }
}
