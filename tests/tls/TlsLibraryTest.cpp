// Loading OpenSSL at run time, the options record and the context's method
// selection.
#include <gtest/gtest.h>

#include "tests/support/ScriptedPeer.h"
#include "tests/tls/TlsTestPeers.h"
#include "tls/IdSSLOpenSSLHeaders.h"

namespace {

// Each test names the libraries to load and starts from an unloaded state;
// the real names come back afterwards for the other tests.
class TlsLibraryTest : public TlsTest {
 protected:
  // Unloads and restores the real names, so the next test loads the real libraries.
  void TearDown() override {
    UnloadTlsLibrary();
    SetOpenSSLLibraryNames(DefaultSSLLibraryName, DefaultCryptoLibraryName);
  }
  // Unloads first, because a loaded or failed state would otherwise stay in effect under the new
  // names.
  static void UseLibraries(const std::string& ASSL, const std::string& ACrypto) {
    UnloadTlsLibrary();
    SetOpenSSLLibraryNames(ASSL, ACrypto);
  }
};

// The last two cases load libraries that exist but lack the expected functions: libcrypto under
// the libssl name, and libm as libcrypto.
struct MissingCase {
  const char* Name;
  const char* SSL;
  const char* Crypto;
};
// A library that is not there, and libraries that lack functions.
const MissingCase MissingCases[] = {
    {"no libssl", "liblinkgrab-no-such-ssl.so.3", DefaultCryptoLibraryName},
    {"no libcrypto", DefaultSSLLibraryName, "liblinkgrab-no-such-crypto.so.3"},
    {"functions missing from libssl", DefaultCryptoLibraryName, DefaultCryptoLibraryName},
    {"functions missing from libcrypto", DefaultSSLLibraryName, "libm.so.6"},
};

TEST_F(TlsLibraryTest, MissingLibraryFailsEveryTime) {
  for (const MissingCase& test : MissingCases) {
    SCOPED_TRACE(test.Name);
    UseLibraries(test.SSL, test.Crypto);
    // Two attempts: a second try must fail the same way, not crash or pass.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // Building a context is enough to start the load.
      ExpectError<EIdOSSLCouldNotLoadSSLLibrary>([] { TIdSSLContext context; },
                                                 "Could not load SSL library.");
    }
    // A failed load is remembered: fixing the names does not help until
    // the state is reset.
    SetOpenSSLLibraryNames(DefaultSSLLibraryName, DefaultCryptoLibraryName);
    // Still false with the right names, until UnloadTlsLibrary clears the remembered failure.
    EXPECT_FALSE(LoadTlsLibrary());
    UnloadTlsLibrary();
    EXPECT_TRUE(LoadTlsLibrary());
  }
}

TEST_F(TlsLibraryTest, MissingLibraryRefusesTlsConnect) {
  SilentListener listener;
  UseLibraries("liblinkgrab-no-such-ssl.so.3", DefaultCryptoLibraryName);
  TIdSSLIOHandlerSocket handler;
  ExpectError<EIdOSSLCouldNotLoadSSLLibrary>(
      [&] { ConnectHandler(handler, "127.0.0.1", listener.Port()); },
      "Could not load SSL library.");
  // The failed connect leaves no context behind.
  EXPECT_EQ(handler.SSLContext(), nullptr);
}

TEST_F(TlsLibraryTest, MissingLibraryStillCarriesPlainBytes) {
  // The peer expects "ping\n", answers "pong\n" and waits for the close.
  ScriptedPeer peer({ReadUntil("ping\n"), Send("pong\n"), ReadUntilClosed()});
  UseLibraries("liblinkgrab-no-such-ssl.so.3", DefaultCryptoLibraryName);
  TIdSSLIOHandlerSocket handler;
  handler.SetPlainTransfer(true);
  ConnectHandler(handler, "127.0.0.1", peer.Port());
  ASSERT_TRUE(SendText(handler, "ping\n"));
  EXPECT_EQ(ReceiveLine(handler), "pong\n");
  // Turning TLS on over a live connection needs the library, so the load error comes here.
  ExpectError<EIdOSSLCouldNotLoadSSLLibrary>([&] { handler.SetPlainTransfer(false); },
                                             "Could not load SSL library.");
  // The failed switch leaves the handler in plain transfer.
  EXPECT_TRUE(handler.PlainTransfer());
  handler.CloseHandler();
  EXPECT_TRUE(peer.Succeeded());
  EXPECT_EQ(peer.Received(), "ping\n");
}

// With no connection the flag is only stored, so the missing library raises nothing.
TEST_F(TlsLibraryTest, SettingPlainTransferWhileDisconnectedOnlyStoresIt) {
  UseLibraries("liblinkgrab-no-such-ssl.so.3", DefaultCryptoLibraryName);
  TIdSSLIOHandlerSocket handler;
  EXPECT_FALSE(handler.PlainTransfer());
  handler.SetPlainTransfer(true);
  handler.SetPlainTransfer(false);
  EXPECT_FALSE(handler.PlainTransfer());
}

TEST(TlsOptionsTest, AssignCopiesAllSettings) {
  TIdSSLOptions source;
  source.RootCertFile = "root.pem";
  source.CertFile = "cert.pem";
  source.KeyFile = "key.pem";
  source.Method = sslvTLSv1;
  source.Mode = sslmBoth;
  source.VerifyMode = {sslvrfPeer, sslvrfClientOnce};
  source.VerifyDepth = 7;
  source.VerifyDirs = "/certs";
  source.CipherList = "HIGH";
  TIdSSLOptions copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.RootCertFile, "root.pem");
  EXPECT_EQ(copy.CertFile, "cert.pem");
  EXPECT_EQ(copy.KeyFile, "key.pem");
  EXPECT_EQ(copy.Method, sslvTLSv1);
  EXPECT_EQ(copy.Mode, sslmBoth);
  EXPECT_EQ(copy.VerifyMode, TIdSSLVerifyModeSet({sslvrfPeer, sslvrfClientOnce}));
  EXPECT_EQ(copy.VerifyDepth, 7);
  EXPECT_EQ(copy.VerifyDirs, "/certs");
  EXPECT_EQ(copy.CipherList, "HIGH");
  // VerifyModeFlags turns the set into OpenSSL's SSL_VERIFY_* bits, one per member.
  EXPECT_EQ(VerifyModeFlags(copy.VerifyMode), SSL_VERIFY_PEER | SSL_VERIFY_CLIENT_ONCE);
  EXPECT_EQ(VerifyModeFlags({sslvrfFailIfNoPeerCert}), SSL_VERIFY_FAIL_IF_NO_PEER_CERT);

  // Defaults of a new record: sslvSSLv2, sslmUnassigned, no verify flags, depth 0.
  TIdSSLOptions fresh;
  EXPECT_EQ(fresh.Method, sslvSSLv2);
  EXPECT_EQ(fresh.Mode, sslmUnassigned);
  EXPECT_TRUE(fresh.VerifyMode.Empty());
  EXPECT_EQ(fresh.VerifyDepth, 0);
}

TEST(TlsOptionsTest, AssignToAnotherKindFails) {
  TIdSSLOptions options;
  TPersistent other;
  // Assign between TIdSSLOptions and a plain TPersistent fails in both directions.
  EXPECT_THROW(other.Assign(&options), EConvertError);
  EXPECT_THROW(options.Assign(&other), EConvertError);
}

TEST_F(TlsLibraryTest, MethodSelection) {
  TIdSSLContext context;
  // With Mode still unassigned there is no method to select.
  ExpectError<EIdOSSLModeNotSet>([&] { context.SelectMethod(); }, "Mode has not been set.");
  for (TIdSSLMode mode : {sslmClient, sslmServer, sslmBoth}) {
    context.Mode = mode;
    for (TIdSSLVersion method : {sslvSSLv2, sslvSSLv23, sslvSSLv3, sslvTLSv1}) {
      context.Method = method;
      EXPECT_NE(context.SelectMethod(), nullptr);
    }
    // A value outside the four tested methods is refused in every mode.
    context.Method = static_cast<TIdSSLVersion>(4);
    ExpectError<EIdOSSLGetMethodError>([&] { context.SelectMethod(); }, "Error geting SSL method.");
  }
}

TEST_F(TlsLibraryTest, ModeFollowsTheRole) {
  TIdSSLContext client;
  // Configuring for the client role fills the unassigned Mode and creates the context handle.
  client.ConfigureContext(roleClient);
  EXPECT_EQ(client.Mode, sslmClient);
  EXPECT_NE(client.ContextHandle(), nullptr);
  TIdSSLContext server;
  // The server role loads the certificate and key, so both are given.
  server.CertFile = Certs().ServerCertFile();
  server.KeyFile = Certs().ServerKeyFile();
  server.ConfigureContext(roleServer);
  EXPECT_EQ(server.Mode, sslmServer);
  TIdSSLContext both;
  both.Mode = sslmBoth;
  // A preset sslmBoth is kept; the role does not overwrite it.
  both.ConfigureContext(roleClient);
  EXPECT_EQ(both.Mode, sslmBoth);
}

}  // namespace
