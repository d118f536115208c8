// Certificates and keys for TLS tests, made at run time with the openssl
// command line into a temporary directory that is removed at process end
// (no private key is ever kept in the repository).
//
//   const TestCertificates& certs = TestCertificates::Get();
//   if (!certs.Ok()) GTEST_SKIP() << certs.Error();
//   nginx.EnableTls(certs.ServerCertFile(), certs.ServerKeyFile());
//   handler->SSLOptions->RootCertFile = certs.CaFile();
//
// All keys are EC P-256 (quick to make); certificates are valid for three
// days from now. The set:
//   CaFile                 a test CA, the root a client trusts
//   ServerCert/KeyFile     "localhost" and 127.0.0.1 (subjectAltName), by the CA
//   OtherCert/KeyFile      "other.invalid" only, by the CA (host-name mismatch)
//   SelfSignedCert/KeyFile "localhost" and 127.0.0.1, signed by itself
//   UntrustedCert/KeyFile  "localhost" and 127.0.0.1, by a second CA that no
//                          client trusts (UntrustedCaFile)
//   ClientCert/KeyFile     a client certificate by the CA whose key is
//                          encrypted with ClientKeyPassword
#pragma once

#include <string>
#include <vector>

class TestCertificates {
 public:
  // The process's set, made on first use (thread-safe).
  static const TestCertificates& Get();

  static constexpr const char* ClientKeyPassword = "linkgrab-test-password";

  // False when the openssl program is missing or failed; Error says why.
  bool Ok() const { return FError.empty(); }
  const std::string& Error() const { return FError; }
  const std::string& Dir() const { return FDir; }

  std::string CaFile() const { return FDir + "/ca.pem"; }
  std::string ServerCertFile() const { return FDir + "/server.pem"; }
  std::string ServerKeyFile() const { return FDir + "/server.key"; }
  std::string OtherCertFile() const { return FDir + "/other.pem"; }
  std::string OtherKeyFile() const { return FDir + "/other.key"; }
  std::string SelfSignedCertFile() const { return FDir + "/selfsigned.pem"; }
  std::string SelfSignedKeyFile() const { return FDir + "/selfsigned.key"; }
  std::string UntrustedCaFile() const { return FDir + "/untrusted-ca.pem"; }
  std::string UntrustedCertFile() const { return FDir + "/untrusted.pem"; }
  std::string UntrustedKeyFile() const { return FDir + "/untrusted.key"; }
  std::string ClientCertFile() const { return FDir + "/client.pem"; }
  std::string ClientKeyFile() const { return FDir + "/client.key"; }

  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

 private:
  TestCertificates();
  ~TestCertificates();
  bool Generate();
  bool Openssl(const std::vector<std::string>& AArgs);
  bool MakeKey(const std::string& AName, const std::string& APassword = "");
  bool MakeSelfSigned(const std::string& AName, const std::string& ASubject,
                      const std::string& AExtensions);
  bool MakeSigned(const std::string& AName, const std::string& ASubject,
                  const std::string& AExtensions, const std::string& ACaName, int ASerial,
                  const std::string& APassword = "");

  std::string FDir;
  std::string FError;
};
