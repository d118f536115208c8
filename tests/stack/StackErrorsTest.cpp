// Error numbers, their texts, and how failures become exceptions.

#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>
#include <thread>

#include "stack/IdStackPosix.h"
#include "tests/support/ExpectError.h"

namespace {

struct DescribeCase {
  int Code;
  const char* Expected;
};

// Runs FormatsNumberAndText once for each DescribeCase in the table below.
class DescribeSocketErrorTest : public ::testing::TestWithParam<DescribeCase> {};

// The text is "Socket Error # ", the number, CR LF, then the description; a number with no
// description (12345) ends at the CR LF. Descriptions are compared exactly, trailing space and
// period included.
TEST_P(DescribeSocketErrorTest, FormatsNumberAndText) {
  TIdStackPosix stack;
  EXPECT_EQ(stack.DescribeSocketError(GetParam().Code), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DescribeSocketErrorTest,
    ::testing::Values(DescribeCase{10061, "Socket Error # 10061\r\nConnection refused."},
                      DescribeCase{11001, "Socket Error # 11001\r\nHost not found."},
                      DescribeCase{12345, "Socket Error # 12345\r\n"},
                      DescribeCase{10035, "Socket Error # 10035\r\nOperation would block. "},
                      DescribeCase{10066, "Socket Error # 10066\r\nDirectory not empty"},
                      DescribeCase{10004, "Socket Error # 10004\r\nInterrupted system call."},
                      DescribeCase{10047,
                                   "Socket Error # 10047\r\nAddress family not supported "
                                   "by protocol family."},
                      DescribeCase{10048, "Socket Error # 10048\r\nAddress already in use."},
                      DescribeCase{10054, "Socket Error # 10054\r\nConnection reset by peer."},
                      DescribeCase{10060, "Socket Error # 10060\r\nConnection timed out."},
                      DescribeCase{10065, "Socket Error # 10065\r\nNo route to host."}));

// Calling the base version directly shows that it has no text for 11001; "Host not found." is
// added by TIdStackPosix.
TEST(DescribeSocketError, HostNotFoundTextBelongsToTheBackEnd) {
  TIdStackPosix stack;
  EXPECT_EQ(stack.TIdStack::DescribeSocketError(11001), "Socket Error # 11001\r\n");
}

struct MappingCase {
  int Native;
  int Winsock;
};

// Both EPIPE and ECONNRESET become 10054, 0 stays 0, and any number without a mapping is returned
// unchanged, as EDOM shows.
TEST(WinsockErrorFromErrno, TranslatesThePlatformNumbers) {
  const MappingCase cases[] = {
      {0, 0},
      {ECONNREFUSED, 10061},
      {EADDRINUSE, 10048},
      {ECONNRESET, 10054},
      {EPIPE, 10054},
      {ECONNABORTED, 10053},
      {ESHUTDOWN, 10058},
      {ETIMEDOUT, 10060},
      {EINPROGRESS, 10036},
      {EAGAIN, 10035},
      {EBADF, 10009},
      {ENOTSOCK, 10038},
      {EINTR, 10004},
      {EHOSTUNREACH, 10065},
      {ENETUNREACH, 10051},
      {EMFILE, 10024},
      {EDOM, EDOM},  // unknown: passed on as it is
  };
  for (const MappingCase& c : cases) {
    EXPECT_EQ(WinsockErrorFromErrno(c.Native), c.Winsock) << "errno " << c.Native;
  }
}

// Resolver failures map to 11001 to 11004; for EAI_SYSTEM the second argument is mapped as an
// errno, and when it is 0 the result falls back to 11003.
TEST(WinsockErrorFromResolver, TranslatesLookupFailures) {
  EXPECT_EQ(WinsockErrorFromResolver(EAI_NONAME, 0), 11001);
  EXPECT_EQ(WinsockErrorFromResolver(EAI_AGAIN, 0), 11002);
  EXPECT_EQ(WinsockErrorFromResolver(EAI_FAIL, 0), 11003);
  EXPECT_EQ(WinsockErrorFromResolver(EAI_NODATA, 0), 11004);
  EXPECT_EQ(WinsockErrorFromResolver(EAI_SYSTEM, ECONNREFUSED), 10061);
  EXPECT_EQ(WinsockErrorFromResolver(EAI_SYSTEM, 0), 11003);
}

// Zero, positive and other negative results all return false without raising.
TEST(CheckSocketResult, OnlyMinusOneIsAFailure) {
  TIdStackPosix stack;
  EXPECT_FALSE(stack.CheckSocketResult(0));
  EXPECT_FALSE(stack.CheckSocketResult(5));
  EXPECT_FALSE(stack.CheckSocketResult(-2));
}

// On -1 the current errno is mapped, recorded, and raised as EIdSocketError carrying the number
// and the DescribeSocketError text.
TEST(CheckSocketResult, RaisesTheLastErrorWithItsText) {
  TIdStackPosix stack;
  errno = ECONNREFUSED;
  ExpectError<EIdSocketError>([&] { stack.CheckSocketResult(-1); },
                              [&](const EIdSocketError& e) {
                                EXPECT_EQ(e.SocketErrorCode(), 10061);
                                EXPECT_EQ(e.Message(),
                                          "Socket Error # 10061\r\nConnection refused.");
                              });
  EXPECT_EQ(stack.RecordedError(), 10061);
}

// When the mapped number is in the ignore list, the call returns true instead of raising; the
// number is recorded whether or not it is ignored.
TEST(CheckSocketResult, IgnoredNumbersReturnTrueAndAreRecorded) {
  TIdStackPosix stack;
  errno = ESHUTDOWN;
  EXPECT_TRUE(stack.CheckSocketResult(-1, {WSAECONNABORTED, WSAESHUTDOWN}));
  EXPECT_EQ(stack.RecordedError(), 10058);
  errno = ECONNRESET;
  EXPECT_THROW(stack.CheckSocketResult(-1, {WSAECONNABORTED, WSAESHUTDOWN}), EIdSocketError);
  EXPECT_EQ(stack.RecordedError(), 10054);
}

// A connection reads the number back right after its own call; a failure
// on another thread in between must not replace it.
TEST(CheckSocketResult, EachThreadKeepsItsOwnRecordedNumber) {
  // Each thread sets a different errno and reads its own recorded number; the main thread's 10054
  // must survive the other thread's 10061.
  TIdStackPosix stack;
  errno = ECONNRESET;
  EXPECT_TRUE(stack.CheckSocketResult(-1, {WSAECONNRESET}));
  int otherThread = 0;
  std::thread other([&] {
    errno = ECONNREFUSED;
    EXPECT_TRUE(stack.CheckSocketResult(-1, {WSAECONNREFUSED}));
    otherThread = stack.RecordedError();
  });
  other.join();
  EXPECT_EQ(otherThread, 10061);
  EXPECT_EQ(stack.RecordedError(), 10054);
}

// The raised exception carries the number and a message built as by DescribeSocketError, and
// what() gives the same text as Message().
TEST(RaiseSocketFailure, CarriesTheNumber) {
  TIdStackPosix stack;
  try {
    stack.RaiseSocketFailure(10048);
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.SocketErrorCode(), 10048);
    EXPECT_STREQ(e.what(), "Socket Error # 10048\r\nAddress already in use.");
  }
}

// EIdStackSetSizeExceeded, EIdInvalidIPAddress and EIdStackInitializationFailed derive from
// EIdStackError; EIdSocketError and EIdInvalidSocket from EIdException.
TEST(StackExceptions, FollowTheClassTree) {
  EXPECT_THROW(throw EIdStackSetSizeExceeded("x"), EIdStackError);
  EXPECT_THROW(throw EIdInvalidIPAddress("x"), EIdStackError);
  EXPECT_THROW(throw EIdStackInitializationFailed("x"), EIdStackError);
  EXPECT_THROW(throw EIdSocketError(1, "x"), EIdException);
  EXPECT_THROW(throw EIdInvalidSocket("x"), EIdException);
}

// With code 0 the message is the title alone and the system text is empty; with a nonzero code the
// message is the title, ": " and the system text.
TEST(EIdWS2StubError, AddsTheSystemTextOnlyForACode) {
  const EIdWS2StubError plain("Error on call Winsock2 library function socket", 0);
  EXPECT_EQ(plain.Message(), "Error on call Winsock2 library function socket");
  EXPECT_EQ(plain.SystemErrorText(), "");

  const EIdWS2StubError withCode("Error on loading Winsock2 library (WS2_32.DLL)", ENOENT);
  EXPECT_EQ(withCode.ErrorTitle(), "Error on loading Winsock2 library (WS2_32.DLL)");
  EXPECT_EQ(withCode.SystemErrorCode(), ENOENT);
  EXPECT_FALSE(withCode.SystemErrorText().empty());
  EXPECT_EQ(withCode.Message(),
            "Error on loading Winsock2 library (WS2_32.DLL): " + withCode.SystemErrorText());
}

}  // namespace
