// Name and service lookups. Run inside a namespace whose resolver only reads
// /etc/hosts (see scripts/test): no lookup leaves the machine.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "stack/IdStackPosix.h"
#include "tests/support/ExpectError.h"

namespace {

// "localhost" in any letter case gives 127.0.0.1.
TEST(ResolveHostName, LocalhostNeedsNoLookup) {
  TIdStackPosix stack;
  for (const char* name : {"localhost", "LOCALHOST", "LocalHost"}) {
    EXPECT_EQ(stack.ResolveHostName(name), "127.0.0.1") << name;
  }
}

// A dotted text comes back exactly as given; a short form such as "1.2" is not expanded.
TEST(ResolveHostName, AnIPv4TextIsItsOwnAddress) {
  TIdStackPosix stack;
  EXPECT_EQ(stack.ResolveHostName("10.1.2.3"), "10.1.2.3");
  EXPECT_EQ(stack.ResolveHostName("1.2"), "1.2");
}

// This goes through the resolver, which in the test namespace answers from /etc/hosts.
TEST(HostToAddress, FindsANameOfTheHostsFile) {
  TIdStackPosix stack;
  EXPECT_EQ(stack.HostToAddress("localhost"), "127.0.0.1");
}

// An unknown name raises 11001 with its text and leaves 11001 as the recorded number.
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
  // A text that is not an address raises EIdInvalidIPAddress, not a socket error.
  EXPECT_THROW(stack.AddressToHost("not an address"), EIdInvalidIPAddress);
}

// A numeric text gives its port directly; named services are checked only where /etc/services can
// be read. An unknown name raises EIdInvalidServiceName quoting the name.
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
  // The buffer is zeroed and one byte is held back, so the name stays NUL-terminated even if
  // gethostname truncates it.
  gethostname(name, sizeof(name) - 1);
  EXPECT_EQ(stack.LocalHostName(), name);
}

// Skipped when this host's name has no address. The list's first entry must equal the single
// address HostToAddress gives, and a second FillLocalAddresses must replace the entries, leaving
// the count unchanged.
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

namespace {

// Names of both families and of IPv6 only come from the test namespace's
// hosts file (scripts/test); elsewhere these cases are skipped.
bool HostsFileHasTheTestNames(TIdStack& AStack) {
  // HostToAddresses gives one entry per address, so the dual name must have two and the IPv6 name
  // one; a lookup failure means the names are missing.
  try {
    return AStack.HostToAddresses("linkgrab-dual.test", irAny).size() == 2 &&
           AStack.HostToAddresses("linkgrab-v6.test", irAny).size() == 1;
  } catch (const EIdSocketError&) {
    return false;
  }
}

struct LookupCase {
  const char* Host;
  TIdIPResolve Resolve;
  std::vector<std::string> Addresses;  // empty: host not found
};

// Addresses are sorted before comparing, as the resolver's order is not fixed here. An unknown
// name raises, and an IPv6 literal resolves to itself.
TEST(HostToAddresses, BothFamiliesAndEachAlone) {
  TIdStackPosix stack;
  if (!HostsFileHasTheTestNames(stack)) {
    GTEST_SKIP() << "linkgrab-dual.test and linkgrab-v6.test are not in /etc/hosts "
                    "(scripts/test adds them)";
  }
  const LookupCase cases[] = {
      {"linkgrab-dual.test", irAny, {"127.0.0.1", "::1"}},
      {"linkgrab-dual.test", irIPv4, {"127.0.0.1"}},
      {"linkgrab-dual.test", irIPv6, {"::1"}},
      {"linkgrab-v6.test", irAny, {"::1"}},
      {"linkgrab-v6.test", irIPv6, {"::1"}},
      {"nonexistent.invalid", irAny, {}},
      {"::1", irAny, {"::1"}},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(std::string(c.Host) + " " + std::to_string(c.Resolve));
    if (c.Addresses.empty()) {
      EXPECT_THROW(stack.HostToAddresses(c.Host, c.Resolve), EIdSocketError);
      continue;
    }
    std::vector<std::string> found;
    for (const TIdAddress& a : stack.HostToAddresses(c.Host, c.Resolve)) {
      // Each entry's IPVersion must match its address family.
      EXPECT_EQ(a.IPVersion, a.IP == "::1" ? Id_IPv6 : Id_IPv4);
      found.push_back(a.IP);
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.Addresses);
  }
  // One address: IPv4 when there is one, as before; else the IPv6 one.
  EXPECT_EQ(stack.HostToAddress("linkgrab-dual.test"), "127.0.0.1");
  EXPECT_EQ(stack.ResolveHostName("linkgrab-v6.test"), "::1");
  EXPECT_EQ(stack.ResolveHostName("::1"), "::1");
}

}  // namespace
