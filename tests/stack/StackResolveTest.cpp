// Name and service lookups. Run inside a namespace whose resolver only reads
// /etc/hosts (see scripts/test): no lookup leaves the machine.

#include <gtest/gtest.h>
#include <unistd.h>

#include "stack/IdStackPosix.h"
#include "tests/support/ExpectError.h"

namespace {

TEST(ResolveHostName, LocalhostNeedsNoLookup) {
  TIdStackPosix stack;
  for (const char* name : {"localhost", "LOCALHOST", "LocalHost"}) {
    EXPECT_EQ(stack.ResolveHostName(name), "127.0.0.1") << name;
  }
}

TEST(ResolveHostName, AnIPv4TextIsItsOwnAddress) {
  TIdStackPosix stack;
  EXPECT_EQ(stack.ResolveHostName("10.1.2.3"), "10.1.2.3");
  EXPECT_EQ(stack.ResolveHostName("1.2"), "1.2");
}

TEST(HostToAddress, FindsANameOfTheHostsFile) {
  TIdStackPosix stack;
  EXPECT_EQ(stack.HostToAddress("localhost"), "127.0.0.1");
}

TEST(HostToAddress, UnknownNameRaisesHostNotFound) {
  TIdStackPosix stack;
  ExpectError<EIdSocketError>([&] { stack.ResolveHostName("nonexistent.invalid"); },
                              [&](const EIdSocketError& e) {
                                EXPECT_EQ(e.SocketErrorCode(), 11001);
                                EXPECT_EQ(e.Message(), "Socket Error # 11001\r\nHost not found.");
                              });
  EXPECT_EQ(stack.RecordedError(), 11001);
}

TEST(AddressToHost, NamesTheLoopbackAddress) {
  TIdStackPosix stack;
  EXPECT_EQ(stack.AddressToHost("127.0.0.1"), "localhost");
  EXPECT_THROW(stack.AddressToHost("not an address"), EIdInvalidIPAddress);
}

TEST(ServiceToPort, NamesAndNumbers) {
  TIdStackPosix stack;
  EXPECT_EQ(stack.ServiceToPort("8080"), 8080);
  if (access("/etc/services", R_OK) == 0) {
    EXPECT_EQ(stack.ServiceToPort("http"), 80);
    std::unique_ptr<TStringList> names = stack.PortToServices(80);
    ASSERT_GE(names->Count(), 1);
    EXPECT_EQ((*names)[0], "http");
  }
  ExpectError<EIdInvalidServiceName>([&] { stack.ServiceToPort("no-such-service-here"); },
                                     "no-such-service-here is not a valid service.");
}

TEST(LocalHostName, IsTheSystemName) {
  TIdStackPosix stack;
  char name[256] = {};
  gethostname(name, sizeof(name) - 1);
  EXPECT_EQ(stack.LocalHostName(), name);
}

TEST(LocalAddressList, HoldsTheAddressesOfTheHostName) {
  TIdStackPosix stack;
  std::string address;
  try {
    address = stack.HostToAddress(stack.LocalHostName());
  } catch (const EIdSocketError&) {
    GTEST_SKIP() << "this host's name has no address here";
  }
  TStringList& list = stack.LocalAddressList();
  ASSERT_GE(list.Count(), 1);
  EXPECT_EQ(list[0], address);
  EXPECT_EQ(stack.FirstLocalAddress(), address);
  const int count = list.Count();
  stack.FillLocalAddresses();  // refilled, not appended
  EXPECT_EQ(list.Count(), count);
}

}  // namespace
