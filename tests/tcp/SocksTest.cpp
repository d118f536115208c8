// SOCKS 4, 4A and 5 negotiation: exact request bytes and every reply code
// against scripted proxies, oversized names, and real connects through
// dante.
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <typeinfo>
#include <vector>

#include "tests/support/DanteServer.h"
#include "tests/tcp/TcpTestSupport.h"

namespace {

// Each int becomes one byte, so protocol bytes above 127 can be written as plain numbers.
std::string Bytes(std::initializer_list<int> AValues) {
  std::string bytes;
  for (int v : AValues)
    bytes.push_back(char(v));
  return bytes;
}

// A client that reaches AHost:APort through the proxy at 127.0.0.1:AProxy.
std::unique_ptr<TIdTCPClient> SocksClient(int AProxy, TSocksVersion AVersion,
                                          const std::string& AHost, int APort) {
  // The IO handler is owned by the client and carries the SOCKS settings; the client's host and
  // port name the target, not the proxy.
  auto client = std::make_unique<TIdTCPClient>();
  auto handler = Owned<TIdIOHandlerSocket>(client.get());
  client->SetIOHandler(handler);
  TIdSocksInfo* socks = handler->SocksInfo();
  socks->Version = AVersion;
  socks->Host = "127.0.0.1";
  socks->Port = AProxy;
  client->SetHost(AHost);
  client->SetPort(APort);
  return client;
}

TIdSocksInfo& Socks(TIdTCPClient& AClient) {
  // Requires the client's IO handler to be a TIdIOHandlerSocket, as SocksClient sets it up.
  return *static_cast<TIdIOHandlerSocket*>(AClient.IOHandler())->SocksInfo();
}

// Connects and expects the failure AType with AMessage; the socket is
// closed afterwards.
void ExpectConnectFailure(TIdTCPClient& AClient, const std::type_info& AType,
                          const std::string& AMessage) {
  try {
    AClient.EstablishConnection();
    ADD_FAILURE() << "no exception";
  } catch (const EIdSocksError& e) {
    // typeid compares the exact class, so a subclass of the expected error fails the check.
    EXPECT_EQ(typeid(e), AType) << e.what();
    EXPECT_EQ(e.what(), AMessage);
  }
  // A failed negotiation must leave the handler disconnected.
  EXPECT_FALSE(AClient.IOHandler()->HandlerConnected());
}

const std::string kSocks5Ok = Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x1F, 0x90});

// ---- SOCKS 4 and 4A

TEST(Socks4, RequestNamesTheResolvedAddressAndTheStreamFollows) {
  // The proxy reads the 9-byte request and answers status 90, success, then sends target data
  // right behind the reply.
  ScriptedPeer proxy(
      {ReadBytes(9), Send(Bytes({0, 90, 0, 0, 0, 0, 0, 0}) + "after\n"), Stall(2000)});
  auto client = SocksClient(proxy.Port(), svSocks4, "127.1.2.3", 80);
  client->EstablishConnection();
  EXPECT_EQ(client->ReadLine(), "after");
  // Version 4, command 1 (connect), port 80 as two big-endian bytes, the four address bytes, and
  // the zero ending the empty user id.
  EXPECT_EQ(proxy.Received(), Bytes({4, 1, 0, 80, 127, 1, 2, 3, 0}));
}

TEST(Socks4, Socks4ASendsTheNameAndAUserId) {
  // 24 bytes: 8 fixed, "bob" with its zero (4), and "example.org" with its zero (12).
  ScriptedPeer proxy({ReadBytes(24), Send(Bytes({0, 90, 0, 0, 0, 0, 0, 0})), Stall(2000)});
  auto client = SocksClient(proxy.Port(), svSocks4A, "example.org", 8080);
  Socks(*client).Username = "bob";
  client->EstablishConnection();
  ASSERT_TRUE(client->IsConnected());
  EXPECT_EQ(proxy.Received(), Bytes({4, 1, 0x1F, 0x90, 0, 0, 0, 1}) + "bob" + std::string(1, '\0') +
                                  "example.org" + std::string(1, '\0'));
}

TEST(Socks4, LongUserIdIsCutTo255Bytes) {
  // 8 fixed bytes, the user id cut to 255 bytes, and its zero.
  ScriptedPeer proxy({ReadBytes(8 + 255 + 1), Send(Bytes({0, 90, 0, 0, 0, 0, 0, 0})), Stall(2000)});
  auto client = SocksClient(proxy.Port(), svSocks4, "127.0.0.1", 80);
  Socks(*client).Username = std::string(300, 'u');
  client->EstablishConnection();
  // Only the user id is compared: 300 bytes set, the first 255 sent.
  EXPECT_EQ(proxy.Received().substr(8), std::string(255, 'u') + std::string(1, '\0'));
}

struct ReplyCase {
  int Code;
  const std::type_info* Type;
  const char* Message;
};

TEST(Socks4, EveryRefusalRaisesItsError) {
  const ReplyCase cases[] = {
      {91, &typeid(EIdSocksRequestFailed), "Request rejected or failed."},
      {92, &typeid(EIdSocksRequestServerFailed),
       "Request rejected because SOCKS server cannot connect."},
      {93, &typeid(EIdSocksRequestIdentFailed),
       "Request rejected because the client program and identd report different user-ids."},
      {94, &typeid(EIdSocksUnknownError), "Unknown socks error."},
      {0, &typeid(EIdSocksUnknownError), "Unknown socks error."},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.Code);
    // The second reply byte carries the code; 91 to 93 have their own errors, while 94 and 0 fall
    // to the unknown error.
    ScriptedPeer proxy({ReadBytes(9), Send(Bytes({0, c.Code, 0, 0, 0, 0, 0, 0})), Stall(2000)});
    auto client = SocksClient(proxy.Port(), svSocks4, "127.0.0.1", 80);
    ExpectConnectFailure(*client, *c.Type, c.Message);
  }
}

// SOCKS 4 and 4A carry IPv4 addresses only; nothing is sent for an IPv6
// target.
TEST(Socks4, IPv6TargetIsRefused) {
  for (TSocksVersion version : {svSocks4, svSocks4A}) {
    for (const char* host : {"::1", "[::1]"}) {
      SCOPED_TRACE(std::to_string(version) + host);
      // The proxy only reads until the client closes, so any byte sent would show in Received.
      ScriptedPeer proxy({ReadUntilClosed()});
      auto client = SocksClient(proxy.Port(), version, host, 80);
      ExpectConnectFailure(*client, typeid(EIdSocksIPv6Target),
                           "SOCKS 4 cannot connect to an IPv6 address.");
      // Destroying the client closes its socket, which ends the proxy's read.
      client.reset();
      EXPECT_TRUE(proxy.WaitDone());
      EXPECT_EQ(proxy.Received(), "");
    }
  }
}

TEST(Socks4, ProxyClosingBeforeTheReplyRaises) {
  // Only 3 of the 8 reply bytes arrive before the close.
  ScriptedPeer proxy({ReadBytes(9), Send(Bytes({0, 90, 0})), Close()});
  auto client = SocksClient(proxy.Port(), svSocks4, "127.0.0.1", 80);
  ExpectConnectFailure(*client, typeid(EIdSocksServerRespondError),
                       "Socks server did not respond.");
}

// ---- SOCKS 5

TEST(Socks5, ConnectRequestCarriesTheNameAndPort) {
  ScriptedPeer proxy(
      {ReadBytes(3), Send(Bytes({5, 0})), ReadBytes(16), Send(kSocks5Ok + "after\n"), Stall(2000)});
  auto client = SocksClient(proxy.Port(), svSocks5, "host.test", 443);
  client->EstablishConnection();
  EXPECT_EQ(client->ReadLine(), "after");
  EXPECT_EQ(proxy.Received(), Bytes({5, 1, 0, 5, 1, 0, 3, 9}) + "host.test" + Bytes({1, 187}));
}

// An IPv6 target goes as an address (type 4): a proxy cannot be expected
// to read "::1" as a name. Here the proxy itself is on ::1, named in
// brackets as a HOST:PORT setting writes it.
TEST(Socks5, IPv6TargetGoesAsAnAddress) {
  for (const char* host : {"::1", "[::1]"}) {
    SCOPED_TRACE(host);
    // 22 bytes: 4 fixed, 16 for ::1 (15 zeros then 1), and port 443 as 1,187; the reply names ::1
    // as its bound address too.
    ScriptedPeer proxy(
        {ReadBytes(3), Send(Bytes({5, 0})), ReadBytes(22),
         Send(Bytes({5, 0, 0, 4}) + std::string(15, '\0') + Bytes({1, 1, 187}) + "after\n"),
         Stall(2000)},
        5000, "::1");
    auto client = SocksClient(proxy.Port(), svSocks5, host, 443);
    Socks(*client).Host = "[::1]";
    client->EstablishConnection();
    EXPECT_EQ(client->ReadLine(), "after");
    EXPECT_EQ(proxy.Received(),
              Bytes({5, 1, 0, 5, 1, 0, 4}) + std::string(15, '\0') + Bytes({1, 1, 187}));
  }
}

TEST(Socks5, UserNameAndPasswordAreSentBeforeTheRequest) {
  ScriptedPeer proxy({ReadBytes(3), Send(Bytes({5, 2})), ReadBytes(12), Send(Bytes({1, 0})),
                      ReadBytes(7 + 9), Send(kSocks5Ok), Stall(2000)});
  auto client = SocksClient(proxy.Port(), svSocks5, "127.0.0.1", 80);
  Socks(*client).Authentication = saUsernamePassword;
  Socks(*client).Username = "bob";
  Socks(*client).Password = "secret";
  client->EstablishConnection();
  // The first 15 bytes are the greeting and credentials; the request is not compared.
  EXPECT_EQ(proxy.Received().substr(0, 15), Bytes({5, 1, 2, 1, 3}) + "bob" + Bytes({6}) + "secret");
}

TEST(Socks5, RejectedMethodOrCredentialsRaise) {
  {
    // Method 255 means none of the offered methods is acceptable.
    ScriptedPeer proxy({ReadBytes(3), Send(Bytes({5, 255})), Stall(2000)});
    auto client = SocksClient(proxy.Port(), svSocks5, "127.0.0.1", 80);
    ExpectConnectFailure(*client, typeid(EIdSocksAuthMethodError),
                         "Invalid socks authentication method.");
  }
  {
    // The proxy picks method 2 though the client offered only method 0, which raises the same
    // error.
    ScriptedPeer proxy({ReadBytes(3), Send(Bytes({5, 2})), Stall(2000)});
    auto client = SocksClient(proxy.Port(), svSocks5, "127.0.0.1", 80);
    ExpectConnectFailure(*client, typeid(EIdSocksAuthMethodError),
                         "Invalid socks authentication method.");
  }
  {
    ScriptedPeer proxy(
        {ReadBytes(3), Send(Bytes({5, 2})), ReadBytes(5), Send(Bytes({1, 1})), Stall(2000)});
    auto client = SocksClient(proxy.Port(), svSocks5, "127.0.0.1", 80);
    Socks(*client).Authentication = saUsernamePassword;
    Socks(*client).Username = "a";
    Socks(*client).Password = "b";
    ExpectConnectFailure(*client, typeid(EIdSocksAuthError),
                         "Authentication error to socks server.");
  }
}

TEST(Socks5, EveryReplyCodeRaisesItsError) {
  const ReplyCase cases[] = {
      {1, &typeid(EIdSocksServerGeneralError), "General SOCKS server failure."},
      {2, &typeid(EIdSocksServerPermissionError), "Connection not allowed by ruleset."},
      {3, &typeid(EIdSocksServerNetUnreachableError), "Network unreachable."},
      {4, &typeid(EIdSocksServerHostUnreachableError), "Host unreachable."},
      {5, &typeid(EIdSocksServerConnectionRefusedError), "Connection refused."},
      {6, &typeid(EIdSocksServerTTLExpiredError), "TTL expired."},
      {7, &typeid(EIdSocksServerCommandError), "Command not supported."},
      {8, &typeid(EIdSocksServerAddressError), "Address type not supported."},
      {9, &typeid(EIdSocksUnknownError), "Unknown socks error."},
      {255, &typeid(EIdSocksUnknownError), "Unknown socks error."},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.Code);
    ScriptedPeer proxy({ReadBytes(3), Send(Bytes({5, 0})), ReadBytes(16),
                        Send(Bytes({5, c.Code, 0, 1, 0, 0, 0, 0, 0, 0})), Stall(2000)});
    auto client = SocksClient(proxy.Port(), svSocks5, "127.0.0.1", 80);
    ExpectConnectFailure(*client, *c.Type, c.Message);
  }
}

// The bound address is consumed exactly, by its type, even when the reply
// arrives byte by byte; the target's stream starts right after it.
TEST(Socks5, ReplyIsConsumedExactlyForEveryAddressType) {
  // One reply per address type: IPv4 (10 bytes), a name with length byte 12 (19 bytes), IPv6 (22
  // bytes); "target" must be the first thing ReadLine sees, so the reply can be neither under- nor
  // over-read.
  const std::string replies[] = {
      kSocks5Ok,
      Bytes({5, 0, 0, 3, 12}) + "proxy.domain" + Bytes({0, 80}),
      Bytes({5, 0, 0, 4}) + std::string(16, '\1') + Bytes({0, 80}),
  };
  for (const std::string& reply : replies) {
    SCOPED_TRACE(reply.size());
    ScriptedPeer proxy({ReadBytes(3), Send(Bytes({5, 0})), ReadBytes(16),
                        SendPieces(reply + "target\n", 1, 2), Stall(2000)});
    auto client = SocksClient(proxy.Port(), svSocks5, "127.0.0.1", 80);
    client->EstablishConnection();
    EXPECT_EQ(client->ReadLine(), "target");
  }
}

TEST(Socks5, UnknownBoundAddressTypeRaises) {
  ScriptedPeer proxy({ReadBytes(3), Send(Bytes({5, 0})), ReadBytes(16),
                      Send(Bytes({5, 0, 0, 9, 0, 0, 0})), Stall(2000)});
  auto client = SocksClient(proxy.Port(), svSocks5, "127.0.0.1", 80);
  ExpectConnectFailure(*client, typeid(EIdSocksUnknownError), "Unknown socks error.");
}

TEST(Socks5, ProxyClosingInsteadOfAnsweringRaises) {
  // answered is the proxy bytes sent before the close: 0 none, 2 the method reply, 5 that plus the
  // first three bytes of the connect reply.
  for (int answered : {0, 2, 5}) {
    SCOPED_TRACE(answered);
    std::vector<ScriptStep> script = {ReadBytes(3)};
    if (answered > 0) script.push_back(Send(Bytes({5, 0})));
    if (answered > 2) script.push_back(ReadBytes(16));
    if (answered > 2) script.push_back(Send(Bytes({5, 0, 0})));
    script.push_back(Close());
    ScriptedPeer proxy(script);
    auto client = SocksClient(proxy.Port(), svSocks5, "127.0.0.1", 80);
    ExpectConnectFailure(*client, typeid(EIdSocksServerRespondError),
                         "Socks server did not respond.");
  }
}

// With a connect time limit, a proxy that accepts and then stays silent
// ends the connect instead of holding it forever.
TEST(Socks, SilentProxyEndsAConnectWithATimeLimit) {
  for (TSocksVersion version : {svSocks4, svSocks5}) {
    SCOPED_TRACE(version);
    // The proxy reads the whole first request, 3 greeting bytes for SOCKS 5 or 9 request bytes for
    // SOCKS 4, then stays silent for 3000 ms.
    ScriptedPeer proxy({ReadBytes(version == svSocks5 ? 3 : 9), Stall(3000)});
    auto client = SocksClient(proxy.Port(), version, "127.0.0.1", 80);
    const auto start = std::chrono::steady_clock::now();
    try {
      // A 300 ms limit: the wait must last at least 250 ms and end before 2000 ms, well inside the
      // proxy's silence.
      client->EstablishConnection(300);
      ADD_FAILURE() << "no exception";
    } catch (const EIdSocksServerRespondError& e) {
      EXPECT_STREQ(e.what(), "Socks server did not respond.");
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    EXPECT_GE(waited.count(), 250);
    EXPECT_LT(waited.count(), 2000);
    EXPECT_FALSE(client->IOHandler()->HandlerConnected());
  }
}

// ---- names that do not fit their length field

TEST(SocksNames, OversizedNamesAreRefusedBeforeAnythingIsSent) {
  struct Case {
    TSocksVersion Version;
    std::string Host;
    std::string User;
    std::string Password;
    const char* Message;
  };
  // 256 bytes is one more than a length byte holds; 255 is the largest that fits.
  const std::string tooLong(256, 'n');
  const std::string longest(255, 'n');
  const Case cases[] = {
      {svSocks5, tooLong, "", "", "SOCKS host name is longer than 255 bytes."},
      {svSocks5, "h", tooLong, "p", "SOCKS user name is longer than 255 bytes."},
      {svSocks5, "h", "u", tooLong, "SOCKS password is longer than 255 bytes."},
      {svSocks4A, tooLong, "", "", "SOCKS host name is longer than 255 bytes."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    ScriptedPeer proxy({ReadUntilClosed()});
    auto client = SocksClient(proxy.Port(), c.Version, c.Host, 80);
    if (!c.User.empty()) {
      Socks(*client).Authentication = saUsernamePassword;
      Socks(*client).Username = c.User;
      Socks(*client).Password = c.Password;
    }
    ExpectConnectFailure(*client, typeid(EIdSocksNameTooLong), c.Message);
    // The length check runs before the greeting, so the proxy received nothing and reported no
    // error.
    ASSERT_TRUE(proxy.Succeeded()) << proxy.Error();
    EXPECT_EQ(proxy.Received(), "");
  }
  // 255 bytes still fit.
  ScriptedPeer proxy({ReadBytes(3), Send(Bytes({5, 2})), ReadBytes(3 + 255 + 255),
                      Send(Bytes({1, 0})), ReadBytes(7 + 255), Send(kSocks5Ok), Stall(2000)});
  auto client = SocksClient(proxy.Port(), svSocks5, longest, 80);
  Socks(*client).Authentication = saUsernamePassword;
  Socks(*client).Username = longest;
  Socks(*client).Password = longest;
  client->EstablishConnection();
  EXPECT_TRUE(client->IsConnected());
}

// ---- settings

TEST(SocksInfo, AssignCopiesEverySetting) {
  TIdSocksInfo source;
  source.Version = svSocks4A;
  source.Host = "proxy";
  source.Port = 1234;
  source.Authentication = saUsernamePassword;
  source.Username = "u";
  source.Password = "p";
  TIdIOHandlerSocket handler;
  // A source with no owner is copied into the handler's own object, which points back at the
  // handler.
  handler.SetSocksInfo(&source);
  TIdSocksInfo* own = handler.SocksInfo();
  EXPECT_NE(own, &source);
  EXPECT_EQ(own->OwnerHandler, &handler);
  EXPECT_EQ(own->Version, svSocks4A);
  EXPECT_EQ(own->Host, "proxy");
  EXPECT_EQ(own->Port, 1234);
  EXPECT_EQ(own->Authentication, saUsernamePassword);
  EXPECT_EQ(own->Username, "u");
  EXPECT_EQ(own->Password, "p");
}

TEST(SocksInfo, ReferencedObjectIsForgottenWhenDestroyed) {
  TIdIOHandlerSocket handler;
  TIdSocksInfo owner;
  // An object owned by another component is referenced by the handler, not copied.
  auto* placed = Owned<TIdSocksInfo>(&owner);
  placed->Version = svSocks5;
  handler.SetSocksInfo(placed);
  EXPECT_EQ(handler.SocksInfo(), placed);
  EXPECT_EQ(placed->OwnerHandler, &handler);
  // Deleting the referenced object must make the handler drop its pointer and make a fresh one.
  std::unique_ptr<TIdSocksInfo> free(placed);
  free.reset();
  // A new object of the handler's own, with default settings.
  EXPECT_EQ(handler.SocksInfo()->Version, svNoSocks);
}

// ---- through a real SOCKS server

class DanteSocks : public ::testing::TestWithParam<TSocksVersion> {};

TEST_P(DanteSocks, ConnectsToALoopbackTarget) {
  DanteServer dante;
  // When dante cannot be started the test is skipped with the reason.
  if (!dante.Started()) GTEST_SKIP() << dante.Error();
  ScriptedPeer target({ReadUntil("ping\r\n"), Send("pong\r\n"), Stall(2000)});
  auto client = SocksClient(dante.Port(), GetParam(), "127.0.0.1", target.Port());
  // Limits on both reading and connecting, so a stuck proxy fails the test instead of hanging it.
  client->ReadTimeout = 5000;
  client->EstablishConnection(5000);
  client->WriteLine("ping");
  EXPECT_EQ(client->ReadLine(), "pong") << dante.Log();
}

// Names the instances Socks4 and Socks5 in test output.
INSTANTIATE_TEST_SUITE_P(Versions, DanteSocks, ::testing::Values(svSocks4, svSocks5),
                         [](const auto& info) {
                           return std::string(info.param == svSocks4 ? "Socks4" : "Socks5");
                         });

TEST(DanteSocksAuth, UserNameAndPassword) {
  GTEST_SKIP() << "dante checks user names and passwords against the system's user database "
                  "only; the method is covered by the scripted proxy tests";
}

}  // namespace
