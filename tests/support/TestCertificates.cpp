/*
 * Builds, once per process, a temporary directory of EC keys and X.509 certificates by running the
 * openssl command line, and deletes it at process exit. Get returns a function-local static, so
 * the first call constructs it: the constructor makes the directory with mkdtemp and writes the
 * extension config. Generate then creates each key and certificate in turn, and every signed one
 * reads CA files written earlier in the chain. Each openssl run appends to openssl.log in that
 * directory, and any failure stops the chain and sets FError, which Ok and Error report.
 */
#include "tests/support/TestCertificates.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/PeerProcess.h"

namespace {

// Extensions for the certificates; the request section only satisfies
// "openssl req", the subjects come from -subj.
constexpr const char* OpensslConfig = R"([ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = unused
[ ca_ext ]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[ server_ext ]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost,IP:127.0.0.1
[ other_ext ]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:other.invalid
[ client_ext ]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = clientAuth
)";

// Passed as -days to self-signed and CA-signed certificates alike, so every certificate expires
// three days after it is made.
constexpr const char* Days = "3";

// Runs a program with its output appended to ALog; true when it exited 0.
bool RunProgram(const std::vector<std::string>& AArgs, const std::string& ALog) {
  // The same log path goes to every call, so openssl's output from all steps collects in one file.
  return ProcessSucceeded(SpawnProcess(AArgs, ALog));
}

}  // namespace

// C++ guarantees this local static is initialized once, even when threads race on the first call.
// It is destroyed at process exit, and that destructor deletes the directory.
const TestCertificates& TestCertificates::Get() {
  static const TestCertificates certificates;
  return certificates;
}

TestCertificates::TestCertificates() {
  // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable buffer ending
  // in exactly those six characters, which pattern.data() provides.
  std::string pattern = (std::filesystem::temp_directory_path() / "linkgrab-certs-XXXXXX").string();
  // FDir stays empty on this path, so the destructor removes nothing and Ok is false from here on.
  if (mkdtemp(pattern.data()) == nullptr) {
    FError = "cannot make a temporary directory for test certificates";
    return;
  }
  FDir = pattern;
  // The config must exist before Generate, because every req and x509 call reads its sections from
  // this file.
  std::ofstream(FDir + "/openssl.cnf") << OpensslConfig;
  // An earlier message is kept. The log path points the reader at openssl's own output.
  if (!Generate() && FError.empty()) FError = "openssl failed; see " + FDir + "/openssl.log";
}

// The error_code overload of remove_all reports failures instead of throwing, so teardown at exit
// never throws.
TestCertificates::~TestCertificates() {
  std::error_code ignored;
  if (!FDir.empty()) std::filesystem::remove_all(FDir, ignored);
}

// Order matters because each MakeSigned reads <ca>.pem and <ca>.key. So ca must come before
// server, other and client, and untrusted-ca before untrusted. && stops at the first failing step
// and leaves later files unmade.
bool TestCertificates::Generate() {
  return MakeSelfSigned("ca", "/CN=linkgrab test CA", "ca_ext") &&
         MakeSigned("server", "/CN=localhost", "server_ext", "ca", 2) &&
         MakeSigned("other", "/CN=other.invalid", "other_ext", "ca", 3) &&
         MakeSelfSigned("selfsigned", "/CN=localhost", "server_ext") &&
         MakeSelfSigned("untrusted-ca", "/CN=linkgrab untrusted CA", "ca_ext") &&
         MakeSigned("untrusted", "/CN=localhost", "server_ext", "untrusted-ca", 4) &&
         MakeSigned("client", "/CN=linkgrab test client", "client_ext", "ca", 5, ClientKeyPassword);
}

// Prefixes the program name, so callers pass only the subcommand and its options.
bool TestCertificates::Openssl(const std::vector<std::string>& AArgs) {
  std::vector<std::string> args{"openssl"};
  args.insert(args.end(), AArgs.begin(), AArgs.end());
  return RunProgram(args, FDir + "/openssl.log");
}

// Writes <name>.key as a P-256 EC key. With a password the file is encrypted with AES-128-CBC;
// with the default empty one it is left unencrypted, and only the client key is given a password.
bool TestCertificates::MakeKey(const std::string& AName, const std::string& APassword) {
  std::vector<std::string> args{"genpkey",
                                "-algorithm",
                                "EC",
                                "-pkeyopt",
                                "ec_paramgen_curve:P-256",
                                "-out",
                                FDir + "/" + AName + ".key"};
  if (!APassword.empty()) {
    args.insert(args.end(), {"-aes-128-cbc", "-pass", "pass:" + APassword});
  }
  return Openssl(args);
}

bool TestCertificates::MakeSelfSigned(const std::string& AName, const std::string& ASubject,
                                      const std::string& AExtensions) {
  // One req -x509 run both makes and self-signs the certificate. -subj supplies the subject, so
  // the [dn] CN is never used, and -extensions picks the CA or server section of openssl.cnf.
  return MakeKey(AName) &&
         Openssl({"req", "-new", "-x509", "-config", FDir + "/openssl.cnf", "-key",
                  FDir + "/" + AName + ".key", "-subj", ASubject, "-extensions", AExtensions,
                  "-days", Days, "-out", FDir + "/" + AName + ".pem"});
}

bool TestCertificates::MakeSigned(const std::string& AName, const std::string& ASubject,
                                  const std::string& AExtensions, const std::string& ACaName,
                                  int ASerial, const std::string& APassword) {
  // Three steps: make the key, make a certificate request, then have the CA sign it into
  // <name>.pem. The .csr stays in the directory and goes with it.
  const std::string base = FDir + "/" + AName;
  std::vector<std::string> request{"req",  "-new",        "-config", FDir + "/openssl.cnf",
                                   "-key", base + ".key", "-subj",   ASubject,
                                   "-out", base + ".csr"};
  // An encrypted key cannot be read without its passphrase, so the request step gets the same
  // password MakeKey used.
  if (!APassword.empty()) request.insert(request.end(), {"-passin", "pass:" + APassword});
  const std::string ca = FDir + "/" + ACaName;
  // x509 -req takes its extensions from -extfile because the request carries none. For example,
  // the client gets serial 5, clientAuth usage and the CA's signature.
  return MakeKey(AName, APassword) && Openssl(request) &&
         Openssl({"x509", "-req", "-in", base + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                  "-set_serial", std::to_string(ASerial), "-days", Days, "-extfile",
                  FDir + "/openssl.cnf", "-extensions", AExtensions, "-out", base + ".pem"});
}
