/*
 * Tests the stream family. TMemoryStream grows a buffer and fills any gap with zeros.
 * TStringStream keeps its bytes in a std::string. TNullStream only counts the bytes written to it.
 * TFileStream works on a path. The tests cover reads that stop at the end, Seek from each origin,
 * size changes that pull the position back, copies between streams and the errors raised as
 * EStreamError.
 */
#include "base/Stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/Exception.h"
#include "tests/support/ExpectError.h"

namespace {

TEST(MemoryStreamTest, WriteReadSeek) {
  TMemoryStream stream;
  stream.WriteString("hello ");
  stream.WriteString("world");
  EXPECT_EQ(stream.Size(), 11);
  EXPECT_EQ(stream.Position(), 11);
  EXPECT_EQ(std::string(stream.Memory(), 11), "hello world");
  char buffer[16] = {};
  stream.SetPosition(6);
  // Read returns the count it could deliver: 5 of the 16 asked, then 0 at the end.
  EXPECT_EQ(stream.Read(buffer, 16), 5);
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_EQ(stream.Read(buffer, 16), 0);
  // Seek returns the new position: the size 11 minus 5 gives 6.
  EXPECT_EQ(stream.Seek(-5, soEnd), 6);
  EXPECT_EQ(stream.Seek(1, soCurrent), 7);
  // ReadBuffer raises when it cannot fill the request: only 4 bytes lie past position 7, but 10
  // are asked.
  EXPECT_THROW(stream.ReadBuffer(buffer, 10), EStreamError);
}

TEST(MemoryStreamTest, WritingBeyondTheEndFillsTheGapWithZeros) {
  TMemoryStream stream;
  stream.WriteString("ab");
  stream.SetPosition(5);
  stream.WriteString("z");
  // Writing at position 5 of a 2-byte stream first zero-fills bytes 2 to 4.
  EXPECT_EQ(std::string(stream.Memory(), size_t(stream.Size())), std::string("ab\0\0\0z", 6));
  stream.SetSize(2);
  // Shrinking below the position pulls the position back from 6 to the new size, 2.
  EXPECT_EQ(stream.Position(), 2);
  stream.SetSize(4);
  EXPECT_EQ(std::string(stream.Memory(), 4), std::string("ab\0\0", 4));
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0);
  // Clear drops the buffer as well as the size.
  EXPECT_EQ(stream.Capacity(), 0);
}

TEST(MemoryStreamTest, CapacityGrowsGeometrically) {
  TMemoryStream stream;
  int growths = 0;
  int64_t capacity = 0;
  const std::string piece(100, 'x');
  for (int i = 0; i < 100000; ++i) {
    stream.WriteString(piece);
    if (stream.Capacity() != capacity) {
      ++growths;
      capacity = stream.Capacity();
    }
  }
  EXPECT_EQ(stream.Size(), 10000000);
  // 100,000 writes of 100 bytes make 10,000,000 bytes. Fewer than 40 capacity changes only fits
  // growth by a factor: doubling from 100 bytes needs about 17 steps.
  EXPECT_LT(growths, 40);
  EXPECT_GE(stream.Capacity(), stream.Size());
}

TEST(MemoryStreamTest, CopyFromAndLoadFromStream) {
  TStringStream source("0123456789");
  TMemoryStream copy;
  // A count of 0 copies the whole source, 10 bytes here.
  EXPECT_EQ(copy.CopyFrom(source, 0), 10);
  EXPECT_EQ(std::string(copy.Memory(), 10), "0123456789");
  source.SetPosition(2);
  TMemoryStream part;
  EXPECT_EQ(part.CopyFrom(source, 3), 3);
  EXPECT_EQ(std::string(part.Memory(), 3), "234");
  // After the 3-byte copy the source is at position 5 with 5 bytes left, so asking for 100 raises.
  EXPECT_THROW(part.CopyFrom(source, 100), EStreamError);

  TStringStream target;
  copy.SetPosition(4);
  EXPECT_EQ(target.CopyFrom(copy, 2), 2);
  EXPECT_EQ(target.DataString(), "45");
  // CopyFrom advances the source's position, here from 4 to 6.
  EXPECT_EQ(copy.Position(), 6);

  TMemoryStream loaded;
  // LoadFromStream takes all 10 bytes even though copy's position is 6.
  loaded.LoadFromStream(copy);
  EXPECT_EQ(loaded.Size(), 10);
}

TEST(StringStreamTest, OverwriteExtendAndTake) {
  TStringStream stream("abcdef");
  stream.SetPosition(4);
  // Writing at position 4 of the 6-byte "abcdef" overwrites "ef" and extends the string by one
  // byte.
  stream.WriteString("XYZ");
  EXPECT_EQ(stream.DataString(), "abcdXYZ");
  stream.SetPosition(1);
  stream.WriteString("-");
  EXPECT_EQ(stream.DataString(), "a-cdXYZ");
  stream.SetSize(3);
  // The position after writing "-" is 2; it lies inside the new size 3, so it stays.
  EXPECT_EQ(stream.Position(), 2);
  // TakeDataString hands over the text and leaves the stream empty at position 0.
  EXPECT_EQ(stream.TakeDataString(), "a-c");
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Position(), 0);
}

TEST(NullStreamTest, CountsAndDiscards) {
  TNullStream stream;
  stream.WriteString("12345");
  EXPECT_EQ(stream.Size(), 5);
  char c;
  EXPECT_EQ(stream.Read(&c, 1), 0);
}

TEST(FileStreamTest, CreateWriteReopenRead) {
  // mkstemp creates a uniquely named file from the XXXXXX template. The descriptor is closed so
  // that TFileStream opens the file by its path.
  char path[] = "/tmp/linkgrab-stream-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    TFileStream file(path, fmCreate);
    file.WriteString("file body");
    EXPECT_EQ(file.Size(), 9);
  }
  {
    TFileStream file(path, fmOpenRead);
    TStringStream copy;
    copy.CopyFrom(file, 0);
    EXPECT_EQ(copy.DataString(), "file body");
    // A stream opened with fmOpenRead returns 0 from Write instead of raising.
    EXPECT_EQ(file.Write("x", 1), 0);
  }
  unlink(path);
  // Once the file is removed, opening it raises with the quoted path followed by the system's
  // error text.
  ExpectError<EStreamError>(
      [&] { TFileStream missing(path, fmOpenRead); },
      std::string("Cannot open file \"") + path + "\". No such file or directory");
}

TEST(CustomMemoryStreamTest, NegativePositionReadsNothing) {
  TMemoryStream stream;
  stream.WriteString("abc");
  // Seeking before the start is allowed: 3 minus 10 gives -7. Reads and writes at that position
  // return 0.
  stream.Seek(-10, soCurrent);
  char c = 0;
  EXPECT_EQ(stream.Read(&c, 1), 0);
  EXPECT_EQ(stream.Write("x", 1), 0);
  // Adding INT64_MAX to the size 3 cannot be represented, and Seek raises.
  EXPECT_THROW(stream.Seek(INT64_MAX, soEnd), EStreamError);
}

}  // namespace
