// Memory for whole pages held at once: large blocks from an arena that the
// kernel may back with transparent huge pages.
#pragma once

#include <cstddef>

// Keeps large blocks on the heap, keeps freed memory in the process, and
// asks for huge pages on the first AArenaBytes of the heap. A 10 MiB page
// is held several times over (body, scan input, links); with 4 KiB pages
// every copy pays one page fault per 4 KiB of fresh memory, which costs
// more than the copying itself. Without huge page support the advice is
// ignored and only the reuse of freed memory remains.
void ReserveLargePageArena(size_t AArenaBytes);
