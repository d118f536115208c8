// Socket sets: 64 entries, removal by swapping in the last one.

#include <gtest/gtest.h>

#include "stack/IdSocketList.h"
#include "tests/support/ExpectError.h"

namespace {

// The 65th add raises "Set Size Exceeded." and leaves the 64 entries as they were.
TEST(SocketList, TakesSixtyFourSockets) {
  std::unique_ptr<TIdSocketList> list = TIdSocketList::CreateSocketList();
  for (int i = 0; i < 64; ++i) {
    list->AddSocket(100 + i);
  }
  EXPECT_EQ(list->SocketCount(), 64);
  ExpectError<EIdStackSetSizeExceeded>([&] { list->AddSocket(999); }, "Set Size Exceeded.");
  EXPECT_EQ(list->SocketCount(), 64);
  EXPECT_EQ(list->ItemAt(63), 163);
}

// Valid indexes run from 0 to count minus one; any other index raises.
TEST(SocketList, ItemAtOutsideTheCountRaises) {
  TIdSocketListPosix list;
  list.AddSocket(7);
  EXPECT_EQ(list.ItemAt(0), 7);
  EXPECT_THROW(list.ItemAt(1), EIdStackSetSizeExceeded);
  EXPECT_THROW(list.ItemAt(-1), EIdStackSetSizeExceeded);
}

// Removing 10 from [10,20,30] moves 30 into slot 0, giving [30,20]. After adding a second 20,
// [30,20,20], only the first 20 goes and the last entry fills its slot, so [30,20] again.
TEST(SocketList, RemovalMovesTheLastEntryIntoTheGap) {
  TIdSocketListPosix list;
  list.AddSocket(10);
  list.AddSocket(20);
  list.AddSocket(30);
  list.RemoveSocket(10);
  ASSERT_EQ(list.SocketCount(), 2);
  EXPECT_EQ(list.ItemAt(0), 30);
  EXPECT_EQ(list.ItemAt(1), 20);

  list.RemoveSocket(99);  // not in the set
  EXPECT_EQ(list.SocketCount(), 2);

  list.AddSocket(20);  // a duplicate: only the first slot goes
  list.RemoveSocket(20);
  ASSERT_EQ(list.SocketCount(), 2);
  EXPECT_EQ(list.ItemAt(0), 30);
  EXPECT_EQ(list.ItemAt(1), 20);
}

}  // namespace
