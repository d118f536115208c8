// Client handshakes against openssl s_server: verification of the server,
// status reports, own certificate and key, cipher lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tls/TlsTestPeers.h"
#include "tls/IdSSLDefaultRoots.h"

namespace {

// True when AText begins with APrefix; a text shorter than the prefix compares unequal, so "SSL"
// against "SSL status" gives false.
bool StartsWith(const std::string& AText, const std::string& APrefix) {
  return AText.compare(0, APrefix.size(), APrefix) == 0;
}

// The size check comes first because the subtraction is unsigned: a 3-character text against a
// 5-character suffix would wrap around instead of failing.
bool EndsWith(const std::string& AText, const std::string& ASuffix) {
  return AText.size() >= ASuffix.size() &&
         AText.compare(AText.size() - ASuffix.size(), ASuffix.size(), ASuffix) == 0;
}

// Fixture for the handshake tests: one openssl s_server per test in FServer, started with the good
// server certificate unless a test names another pair; tests that need several servers start their
// own local OpensslServer.
class TlsHandshakeTest : public TlsTest {
 protected:
  void StartServer(const std::string& ACert, const std::string& AKey,
                   const std::vector<std::string>& AExtra = {}) {
    ASSERT_TRUE(FServer.Start(ACert, AKey, AExtra)) << FServer.Error();
  }
  void StartGoodServer(const std::vector<std::string>& AExtra = {}) {
    StartServer(Certs().ServerCertFile(), Certs().ServerKeyFile(), AExtra);
  }
  // A line through the TLS connection and back, reversed by the server.
  static void ExpectEcho(TIdSSLIOHandlerSocket& AHandler, const std::string& ALine) {
    // A failed send returns from the helper before ReceiveLine, so the test does not block waiting
    // for a reply that cannot come.
    ASSERT_TRUE(SendText(AHandler, ALine));
    EXPECT_EQ(ReceiveLine(AHandler), Reversed(ALine));
  }

  // Started by StartServer; a test that never calls it has no server behind FServer.
  OpensslServer FServer;
};

// The handshake must verify both under a host name and under an address, and must report its
// states and the cipher through OnStatusInfo in a fixed text form.
TEST_F(TlsHandshakeTest, VerifiedHandshakeReportsStatesAndCipher) {
  StartGoodServer();
  for (const char* host : {"localhost", "127.0.0.1"}) {
    SCOPED_TRACE(host);
    // Declared first: the close_notify at the handler's end still reports.
    std::vector<std::string> texts;
    auto handler = NewTrustingHandler();
    handler->OnStatusInfo = [&](const std::string& AMsg) { texts.push_back(AMsg); };
    ConnectHandler(*handler, host, FServer.Port());
    // At least the first state, some later state and the cipher line.
    ASSERT_GE(texts.size(), 3u);
    // Every text but the last is a quoted state report; the last one is the cipher line.
    for (size_t i = 0; i + 1 < texts.size(); ++i) {
      EXPECT_TRUE(StartsWith(texts[i], "SSL status: \"") && EndsWith(texts[i], "\"")) << texts[i];
    }
    EXPECT_EQ(texts.front(), "SSL status: \"before SSL initialization\"");
    // The cipher line comes last, once the handshake has finished.
    const std::string cipher = texts.back();
    EXPECT_TRUE(StartsWith(cipher, "Cipher: name = TLS_")) << cipher;
    EXPECT_NE(cipher.find("; description = "), std::string::npos) << cipher;
    // With the server's default settings the session is TLSv1.3 with a 256-bit cipher, so both
    // numbers are fixed here.
    EXPECT_NE(cipher.find("; bits = 256; version = TLSv1.3; "), std::string::npos) << cipher;
    EXPECT_TRUE(EndsWith(cipher, "; ")) << cipher;
    // The expected line is built from the same accessors, so the reported format must be exactly
    // "name; description; bits; version; " with a trailing separator.
    TIdSSLCipher* info = handler->SSLSocket()->CipherInfo();
    EXPECT_EQ(cipher, "Cipher: name = " + info->CipherName() +
                          "; description = " + info->CipherDescription() +
                          "; bits = 256; version = " + info->CipherVersion() + "; ");
    ExpectEcho(*handler, "hello over TLS\n");
  }
}

TEST_F(TlsHandshakeTest, EveryProtocolFamilyNegotiatesCurrentTls) {
  StartGoodServer();
  // None of these legacy method values limits the version: even sslvSSLv2 must end in a TLSv1.3
  // session.
  for (TIdSSLVersion method : {sslvSSLv2, sslvSSLv23, sslvSSLv3, sslvTLSv1}) {
    SCOPED_TRACE(method);
    auto handler = NewTrustingHandler();
    handler->SSLOptions()->Method = method;
    ConnectHandler(*handler, "localhost", FServer.Port());
    EXPECT_EQ(handler->SSLSocket()->CipherInfo()->CipherVersion(), "TLSv1.3");
    ExpectEcho(*handler, "family\n");
  }
}

// The server is refused whatever VerifyMode says: its chain must lead to a
// trusted root and its certificate must name the host.
// The message is the fixed one; the reason says what OpenSSL found.
TEST_F(TlsHandshakeTest, UnverifiableServersAreRefused) {
  struct Case {
    const char* Name;
    std::string Cert, Key, Host;
    bool TrustCa;
    const char* Verdict;
  };
  const TestCertificates& c = Certs();
  // Only the last case leaves RootCertFile empty; Verdict must be the end of Reason, after the
  // general "certificate verify failed".
  const Case cases[] = {
      {"untrusted chain", c.UntrustedCertFile(), c.UntrustedKeyFile(), "localhost", true,
       "(unable to get local issuer certificate)"},
      {"self-signed", c.SelfSignedCertFile(), c.SelfSignedKeyFile(), "localhost", true,
       "(self-signed certificate)"},
      {"name mismatch", c.OtherCertFile(), c.OtherKeyFile(), "localhost", true,
       "(hostname mismatch)"},
      {"address mismatch", c.OtherCertFile(), c.OtherKeyFile(), "127.0.0.1", true,
       "(IP address mismatch)"},
      {"CA not trusted", c.ServerCertFile(), c.ServerKeyFile(), "localhost", false,
       "(unable to get local issuer certificate)"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Name);
    OpensslServer server;
    ASSERT_TRUE(server.Start(test.Cert, test.Key)) << server.Error();
    // A plain handler rather than NewTrustingHandler, so that trust in the test CA depends on
    // TrustCa alone.
    auto handler = std::make_unique<TIdSSLIOHandlerSocket>();
    if (test.TrustCa) handler->SSLOptions()->RootCertFile = c.CaFile();
    // If ConnectHandler does not raise, ADD_FAILURE records it and the checks below still run.
    try {
      ConnectHandler(*handler, test.Host, server.Port());
      ADD_FAILURE() << "nothing raised";
    } catch (const EIdOSSLConnectError& e) {
      EXPECT_EQ(e.Message(), "Error connecting with SSL.");
      EXPECT_NE(e.Reason().find("certificate verify failed"), std::string::npos) << e.Reason();
      EXPECT_TRUE(EndsWith(e.Reason(), test.Verdict)) << e.Reason();
    }
    // The TCP connection stays for the caller to close, and nothing goes
    // over it unprotected.
    EXPECT_TRUE(handler->HandlerConnected());
    // After the failed handshake a send must raise instead of writing the plaintext to the
    // still-open socket.
    ExpectError<EIdOSSLTransferError>([&] { SendText(*handler, "secret\n"); },
                                      "SSL write failed: no TLS session");
    handler->CloseHandler();
    EXPECT_FALSE(handler->HandlerConnected());
  }
}

// Inside a proxy tunnel the socket goes to the proxy while the certificate
// must name the request's host: VerifyHostName carries that name, and it is
// also what the client sends as server name (SNI).
TEST_F(TlsHandshakeTest, VerifyHostNameReplacesTheConnectedHost) {
  StartServer(Certs().OtherCertFile(), Certs().OtherKeyFile());
  auto handler = NewTrustingHandler();
  handler->SetVerifyHostName("other.invalid");
  ConnectHandler(*handler, "127.0.0.1", FServer.Port());
  ExpectEcho(*handler, "tunnel\n");
  handler->CloseHandler();

  // The same handler is reused: the new name must replace the old one, and "localhost" is not in
  // the other certificate.
  handler->SetVerifyHostName("localhost");
  ExpectError<EIdOSSLConnectError>([&] { ConnectHandler(*handler, "127.0.0.1", FServer.Port()); },
                                   "Error connecting with SSL.");
}

// The server presents the good certificate only to a client that sends "localhost" as server name;
// any other client gets the other certificate, which fails the host check.
TEST_F(TlsHandshakeTest, ServerNameIsSentForHostNamesOnly) {
  // The server presents the right certificate only to a client that asks
  // for "localhost" by name.
  StartServer(Certs().OtherCertFile(), Certs().OtherKeyFile(),
              {"-servername", "localhost", "-cert2", Certs().ServerCertFile(), "-key2",
               Certs().ServerKeyFile()});
  auto handler = NewTrustingHandler();
  ConnectHandler(*handler, "localhost", FServer.Port());
  ExpectEcho(*handler, "sni\n");
}

// Sets an environment variable for one scope; the parsed default roots are
// dropped on both ends so that the change is seen and then forgotten.
class ScopedCertEnv {
 public:
  // Overwrites any existing value; the roots are released after setenv, so the next handshake
  // parses them again with the new setting.
  ScopedCertEnv(const char* AName, const std::string& AValue) : FName(AName) {
    setenv(AName, AValue.c_str(), 1);
    ReleaseDefaultRoots();
  }
  // Unsets the variable and releases the roots again, so later tests do not keep trusting the test
  // CA through a cached bundle.
  ~ScopedCertEnv() {
    unsetenv(FName);
    ReleaseDefaultRoots();
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* FName;
};

// Without RootCertFile the client trusts the system's default roots: the
// bundle file and the hashed directory (SSL_CERT_FILE and SSL_CERT_DIR
// point them at the test CA here).
TEST_F(TlsHandshakeTest, DefaultRootsComeFromTheSystemLocations) {
  StartGoodServer();
  {
    ScopedCertEnv file("SSL_CERT_FILE", Certs().CaFile());
    // No RootCertFile, so only the default roots can verify the server.
    TIdSSLIOHandlerSocket handler;
    ConnectHandler(handler, "localhost", FServer.Port());
    ExpectEcho(handler, "bundle\n");
  }
  const std::string dir = Certs().Dir() + "/hashed";
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(Certs().CaFile(), dir + "/ca.pem",
                             std::filesystem::copy_options::overwrite_existing);
  // openssl rehash adds the hash-named links by which OpenSSL looks up a certificate in a
  // directory; without them the directory would be searched in vain.
  ASSERT_EQ(std::system(("openssl rehash " + dir + " >/dev/null 2>&1").c_str()), 0);
  {
    ScopedCertEnv directory("SSL_CERT_DIR", dir);
    TIdSSLIOHandlerSocket handler;
    ConnectHandler(handler, "localhost", FServer.Port());
    ExpectEcho(handler, "directory\n");
  }
  // With both variables unset and the roots released, the default roots do not reach the test CA,
  // and the handshake is refused.
  TIdSSLIOHandlerSocket handler;
  ExpectError<EIdOSSLConnectError>([&] { ConnectHandler(handler, "localhost", FServer.Port()); },
                                   "Error connecting with SSL.");
}

// Each faulty setting must fail while the context is set up, with its fixed message and OpenSSL's
// reason; the plain-transfer run shows the context is still built and checked when no TLS is used
// yet.
TEST_F(TlsHandshakeTest, ContextSetUpErrors) {
  struct Case {
    const char* Name;
    // Captureless lambdas, so they convert to this plain function pointer.
    void (*Configure)(TIdSSLOptions& AOptions);
    const char* Message;
  };
  const Case cases[] = {
      {"missing root file",
       [](TIdSSLOptions& o) { o.RootCertFile = "/nonexistent/linkgrab-ca.pem"; },
       "Could not load root certificate."},
      {"missing certificate",
       [](TIdSSLOptions& o) { o.CertFile = "/nonexistent/linkgrab-cert.pem"; },
       "Could not load certificate."},
      {"key of another certificate",
       [](TIdSSLOptions& o) {
         // Captureless, so the certificates come through TestCertificates::Get(); a key that does
         // not match the certificate gets the same message as a wrong password.
         o.CertFile = TestCertificates::Get().ServerCertFile();
         o.KeyFile = TestCertificates::Get().OtherKeyFile();
       },
       "Could not load key, check password."},
      {"rejected cipher list", [](TIdSSLOptions& o) { o.CipherList = "NO-SUCH-CIPHER"; },
       "SetCipher failed."},
  };
  // Accepts connections and says nothing; the errors are expected before any handshake traffic.
  SilentListener listener;
  ASSERT_GT(listener.Port(), 0);
  for (const Case& test : cases) {
    for (bool plain : {false, true}) {
      SCOPED_TRACE(std::string(test.Name) + (plain ? " (plain transfer)" : ""));
      TIdSSLIOHandlerSocket handler;
      test.Configure(*handler.SSLOptions());
      handler.SetPlainTransfer(plain);
      try {
        ConnectHandler(handler, "127.0.0.1", listener.Port());
        ADD_FAILURE() << "nothing raised";
      } catch (const EIdOpenSSLError& e) {
        EXPECT_EQ(e.Message(), test.Message);
        // OpenSSL's own account comes along.
        EXPECT_EQ(e.Reason().rfind("error:", 0), 0u) << e.Reason();
      }
    }
  }
}

// One handler is reconfigured in turn; each fault is cleared before the next is set, so every
// attempt meets exactly one fault and its exception class.
TEST_F(TlsHandshakeTest, ErrorsHaveTheirClasses) {
  SilentListener listener;
  TIdSSLIOHandlerSocket handler;
  handler.SSLOptions()->RootCertFile = "/nonexistent/linkgrab-ca.pem";
  ExpectError<EIdOSSLLoadingRootCertError>(
      [&] { ConnectHandler(handler, "127.0.0.1", listener.Port()); },
      "Could not load root certificate.");
  handler.SSLOptions()->RootCertFile.clear();
  handler.SSLOptions()->CipherList = "NO-SUCH-CIPHER";
  ExpectError<EIdOSSLSettingCipherError>(
      [&] { ConnectHandler(handler, "127.0.0.1", listener.Port()); }, "SetCipher failed.");
  handler.SSLOptions()->CipherList.clear();
  // The client key is encrypted and no OnGetPassword is set, so loading it fails with the key
  // error.
  handler.SSLOptions()->KeyFile = Certs().ClientKeyFile();
  handler.SSLOptions()->CertFile = Certs().ClientCertFile();
  ExpectError<EIdOSSLLoadingKeyError>(
      [&] { ConnectHandler(handler, "127.0.0.1", listener.Port()); },
      "Could not load key, check password.");
  // Checked at compile time: the class tree that lets callers catch the general classes.
  static_assert(std::is_base_of_v<EIdOpenSSLLoadError, EIdOSSLCouldNotLoadSSLLibrary>);
  static_assert(std::is_base_of_v<EIdOpenSSLError, EIdOSSLConnectError>);
  static_assert(std::is_base_of_v<EIdException, EIdOpenSSLError>);
}

// The server asks for a client certificate signed by the test CA; the
// client's key is encrypted.
TEST_F(TlsHandshakeTest, EncryptedKeyWithPasswordEvent) {
  // -Verify 1 makes the server ask for a client certificate and -verify_return_error ends the
  // handshake if that fails.
  StartGoodServer({"-Verify", "1", "-CAfile", Certs().CaFile(), "-verify_return_error"});
  struct Case {
    const char* Name;
    bool Assigned;
    std::string Password;
    bool Works;
  };
  const Case cases[] = {
      {"right password", true, TestCertificates::ClientKeyPassword, true},
      {"wrong password", true, "not-the-password", false},
      {"no event", false, "", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Name);
    auto handler = NewTrustingHandler();
    handler->SSLOptions()->CertFile = Certs().ClientCertFile();
    handler->SSLOptions()->KeyFile = Certs().ClientKeyFile();
    int asked = 0;
    if (test.Assigned) {
      // The event starts with an empty Password and fills it in.
      handler->OnGetPassword = [&](std::string& Password) {
        ++asked;
        EXPECT_EQ(Password, "");
        Password = test.Password;
      };
    }
    if (test.Works) {
      ConnectHandler(*handler, "localhost", FServer.Port());
      ExpectEcho(*handler, "client certificate\n");
    } else {
      ExpectError<EIdOSSLLoadingKeyError>(
          [&] { ConnectHandler(*handler, "localhost", FServer.Port()); },
          "Could not load key, check password.");
    }
    // Exactly one call even for a wrong password: the key is not retried with a second request.
    EXPECT_EQ(asked, test.Assigned ? 1 : 0);
  }
}

TEST_F(TlsHandshakeTest, VerifyPeerEventAndDepth) {
  struct Case {
    const char* Name;
    std::string Cert, Key;
    int Depth;
    bool Answer;
    bool Works;
    // Expected calls of OnVerifyPeer; only the accepted chain fixes a count.
    int Calls;  // -1: not checked
  };
  const TestCertificates& c = Certs();
  // The accepted chain gives 2 calls, one for the CA and one for the server certificate; with
  // VerifyDepth 0 the CA above the server certificate is already too deep.
  const Case cases[] = {
      {"accepted chain", c.ServerCertFile(), c.ServerKeyFile(), 5, true, true, 2},
      {"event refuses", c.ServerCertFile(), c.ServerKeyFile(), 5, false, false, -1},
      {"depth 0 refuses the CA", c.ServerCertFile(), c.ServerKeyFile(), 0, true, false, -1},
      {"event cannot rescue self-signed", c.SelfSignedCertFile(), c.SelfSignedKeyFile(), 5, true,
       false, -1},
      {"event cannot rescue a wrong name", c.OtherCertFile(), c.OtherKeyFile(), 5, true, false, -1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Name);
    OpensslServer server;
    ASSERT_TRUE(server.Start(test.Cert, test.Key)) << server.Error();
    auto handler = NewTrustingHandler();
    handler->SSLOptions()->VerifyMode = {sslvrfPeer};
    handler->SSLOptions()->VerifyDepth = test.Depth;
    int calls = 0;
    handler->OnVerifyPeer = [&](TIdX509* Certificate) {
      ++calls;
      EXPECT_NE(Certificate->Certificate(), nullptr);
      return test.Answer;
    };
    if (test.Works) {
      ConnectHandler(*handler, "localhost", server.Port());
      ExpectEcho(*handler, "verified\n");
    } else {
      ExpectError<EIdOSSLConnectError>(
          [&] { ConnectHandler(*handler, "localhost", server.Port()); },
          "Error connecting with SSL.");
    }
    if (test.Calls >= 0) {
      EXPECT_EQ(calls, test.Calls);
    }
    // The event runs in every case, yet a true answer cannot rescue a self-signed certificate or a
    // wrong name.
    EXPECT_GT(calls, 0);
  }
}

// An event that raises cannot pass a certificate: the exception stays out
// of OpenSSL and the handshake fails.
TEST_F(TlsHandshakeTest, RaisingVerifyEventRefuses) {
  StartGoodServer();
  auto handler = NewTrustingHandler();
  handler->SSLOptions()->VerifyMode = {sslvrfPeer};
  handler->SSLOptions()->VerifyDepth = 5;
  // The exception must not pass through OpenSSL's callback; the connect fails with its own error
  // instead.
  handler->OnVerifyPeer = [](TIdX509*) -> bool { throw std::runtime_error("event failed"); };
  ExpectError<EIdOSSLConnectError>([&] { ConnectHandler(*handler, "localhost", FServer.Port()); },
                                   "Error connecting with SSL.");
}

// An empty CipherList must not admit NULL-encryption or anonymous suites;
// an explicit list still reaches OpenSSL as written.
TEST_F(TlsHandshakeTest, DefaultCipherListRefusesWeakSuites) {
  // @SECLEVEL=0 lets the server offer these suites; -no_tls1_3 forces TLS 1.2, since -cipher does
  // not govern TLS 1.3 suites.
  const std::string nullCipher = "ECDHE-ECDSA-NULL-SHA:@SECLEVEL=0";
  // One NULL-encryption suite and one anonymous suite; with the default list the client must
  // refuse both.
  for (const std::string& serverList : {nullCipher, std::string("AECDH-AES128-SHA:@SECLEVEL=0")}) {
    SCOPED_TRACE(serverList);
    OpensslServer server;
    ASSERT_TRUE(server.Start(Certs().ServerCertFile(), Certs().ServerKeyFile(),
                             {"-no_tls1_3", "-cipher", serverList}))
        << server.Error();
    auto handler = NewTrustingHandler();
    ExpectError<EIdOSSLConnectError>([&] { ConnectHandler(*handler, "localhost", server.Port()); },
                                     "Error connecting with SSL.");
  }
  OpensslServer server;
  ASSERT_TRUE(server.Start(Certs().ServerCertFile(), Certs().ServerKeyFile(),
                           {"-no_tls1_3", "-cipher", nullCipher}))
      << server.Error();
  auto handler = NewTrustingHandler();
  // Written out explicitly, the same NULL suite is passed to OpenSSL and negotiated.
  handler->SSLOptions()->CipherList = nullCipher;
  ConnectHandler(*handler, "localhost", server.Port());
  EXPECT_EQ(handler->SSLSocket()->CipherInfo()->CipherName(), "ECDHE-ECDSA-NULL-SHA");
}

// Decrypted bytes that a short read left inside OpenSSL must count as
// readable, though the socket itself has nothing more.
TEST_F(TlsHandshakeTest, BufferedPlaintextIsReadable) {
  StartGoodServer();
  auto handler = NewTrustingHandler();
  ConnectHandler(*handler, "localhost", FServer.Port());
  // 101 bytes, all within one record.
  const std::string line = std::string(100, 'x') + "\n";
  ASSERT_TRUE(SendText(*handler, line));
  ASSERT_TRUE(handler->WaitReadable(5000));
  char buffer[200];
  // Reads 10 of the 101 bytes; the other 91 stay decrypted inside OpenSSL while the socket has
  // nothing new.
  int received = handler->ReceiveBytes(buffer, 10);
  ASSERT_EQ(received, 10);
  // A zero wait must still report them.
  EXPECT_TRUE(handler->WaitReadable(0));
  // The rest may come in several reads; a read of 0 or less ends the loop, and the free space
  // shrinks as received grows (buffer of 200 for 101 bytes).
  while (received < int(line.size()) && handler->WaitReadable(5000)) {
    const int count = handler->ReceiveBytes(buffer + received, int(sizeof buffer) - received);
    if (count <= 0) break;
    received += count;
  }
  EXPECT_EQ(std::string(buffer, received), line);
}

TEST_F(TlsHandshakeTest, OneHandlerReconnects) {
  StartGoodServer();
  auto handler = NewTrustingHandler();
  int before = 0;
  // Runs before each handshake, while no SSL socket exists yet.
  handler->OnBeforeTlsConnect = [&](TObject* ASender) {
    EXPECT_EQ(ASender, handler.get());
    EXPECT_EQ(handler->SSLSocket(), nullptr);
    ++before;
  };
  for (int i = 0; i < 3; ++i) {
    ConnectHandler(*handler, "localhost", FServer.Port());
    ExpectEcho(*handler, "again " + std::to_string(i) + "\n");
    handler->CloseHandler();
    // Closing drops both the SSL socket and the context, so every connect builds them anew.
    EXPECT_EQ(handler->SSLSocket(), nullptr);
    EXPECT_EQ(handler->SSLContext(), nullptr);
    // After the close even a zero-length read raises the closed-socket error.
    ExpectError<EIdClosedSocket>([&] { handler->ReceiveBytes(nullptr, 0); }, "Disconnected.");
  }
  // Once per connect: 3 connects, 3 calls.
  EXPECT_EQ(before, 3);
}

}  // namespace
