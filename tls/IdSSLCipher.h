// TIdSSLCipher: the cipher suite in use on a TLS connection.
#pragma once

#include <string>

#include "base/Persistent.h"

class TIdSSLSocket;

// Reads the connection's current cipher on each query, so it follows a
// renegotiation. Empty texts and 0 bits while no cipher is in use.
class TIdSSLCipher : public TObject {
 public:
  explicit TIdSSLCipher(TIdSSLSocket* ASocket) : FSocket(ASocket) {}

  std::string CipherName() const;
  // OpenSSL's one-line description (it ends with a line feed).
  std::string CipherDescription() const;
  // The bits of the cipher algorithm itself.
  int CipherBits() const;
  std::string CipherVersion() const;

 private:
  TIdSSLSocket* FSocket;
};
