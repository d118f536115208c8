/*
 * Checks two buffer classes. For TIdSimpleBuffer: taking bytes off the front and its removal hook.
 * For TIdManagedBuffer: the read offset, seeking relative to unread bytes, compaction of consumed
 * space and DiscardAll.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tcp/IdTCPConnection.h"
#include "tests/support/ExpectError.h"

TEST(SimpleBuffer, ExtractAndRemoveTakeBytesOffTheFront) {
  TIdSimpleBuffer buffer;
  std::vector<int64_t> removed;
  // The hook is called once per removal with its byte count, whether the bytes were extracted or
  // dropped: 6, then 2, then 3.
  buffer.BytesRemovedHook = [&](TIdSimpleBuffer&, int64_t ACount) { removed.push_back(ACount); };
  buffer.WriteString("hello world");
  EXPECT_EQ(buffer.ExtractText(6), "hello ");
  EXPECT_EQ(buffer.Size(), 5);
  buffer.RemoveBytes(2);
  EXPECT_EQ(buffer.ExtractText(3), "rld");
  EXPECT_EQ(buffer.Size(), 0);
  EXPECT_EQ(removed, (std::vector<int64_t>{6, 2, 3}));
}

TEST(SimpleBuffer, TakingMoreThanHeldRaises) {
  TIdSimpleBuffer buffer;
  buffer.WriteString("abc");
  // A take larger than the contents throws without consuming anything, so all three bytes remain.
  ExpectError<EIdNotEnoughDataInBuffer>([&] { buffer.ExtractText(4); },
                                        "Not enough data in buffer.");
  EXPECT_THROW(buffer.RemoveBytes(4), EIdNotEnoughDataInBuffer);
  EXPECT_EQ(buffer.Size(), 3);
}

TEST(ManagedBuffer, PositionsAndSizeCountUnreadBytesOnly) {
  TIdManagedBuffer buffer;
  buffer.Append("0123456789", 10);
  buffer.RemoveBytes(4);
  EXPECT_EQ(buffer.Size(), 6);
  EXPECT_EQ(buffer.ReadOffset(), 4);
  // Positions count unread bytes only. Seeking to 0 from the beginning lands on '4', the byte
  // after the four removed ones, and the end is at 6.
  EXPECT_EQ(buffer.Seek(0, soBeginning), 0);
  char c = 0;
  buffer.Read(&c, 1);
  EXPECT_EQ(c, '4');
  EXPECT_EQ(buffer.Seek(0, soEnd), 6);
  buffer.WriteString("ab");
  EXPECT_EQ(buffer.ExtractText(8), "456789ab");
  EXPECT_EQ(buffer.Size(), 0);
  EXPECT_EQ(buffer.ReadOffset(), 0);
}

TEST(ManagedBuffer, CompactsWhenConsumedBytesReachTheThreshold) {
  TIdManagedBuffer buffer;
  std::string data(50000, '\0');
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = char('a' + i % 26);
  buffer.Append(data.data(), int64_t(data.size()));
  int compactedAt = 0;
  for (int piece = 1; piece <= 50; ++piece) {
    int64_t before = buffer.ReadOffset();
    std::string text = buffer.ExtractText(1000);
    ASSERT_EQ(text, data.substr(size_t(piece - 1) * 1000, 1000)) << piece;
    ASSERT_EQ(buffer.Size(), 50000 - piece * 1000);
    // Compaction shows as ReadOffset ending below where a plain advance would put it. The test
    // expects this first at piece 33, after 33000 bytes have been consumed.
    if (compactedAt == 0 && buffer.ReadOffset() < before + 1000) compactedAt = piece;
  }
  EXPECT_EQ(compactedAt, 33);
}

TEST(ManagedBuffer, DiscardAllEmptiesWithoutTheHook) {
  TIdManagedBuffer buffer;
  int calls = 0;
  buffer.BytesRemovedHook = [&](TIdSimpleBuffer&, int64_t) { ++calls; };
  buffer.Append("abcdef", 6);
  buffer.RemoveBytes(2);
  // DiscardAll empties the buffer without firing the hook, so only the earlier RemoveBytes(2) is
  // counted.
  buffer.DiscardAll();
  EXPECT_EQ(buffer.Size(), 0);
  EXPECT_EQ(buffer.ReadOffset(), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_THROW(buffer.RemoveBytes(1), EIdNotEnoughDataInBuffer);
}
