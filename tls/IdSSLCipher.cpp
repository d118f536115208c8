/*
 * Answers each query about the cipher suite by asking OpenSSL for the cipher currently in use on
 * the socket's connection. A missing connection handle or cipher gives an empty string, or 0 bits.
 */
#include "tls/IdSSLCipher.h"

#include "tls/IdSSLOpenSSLHeaders.h"
#include "tls/IdSSLSocket.h"

namespace {

// A socket without a connection handle yields no cipher, so each query below falls back to its
// empty result.
const SSL_CIPHER* CurrentCipher(const TIdSSLSocket* ASocket) {
  SSL* connection = ASocket->ConnectionHandle();
  return connection == nullptr ? nullptr : OpenSSLApi().SSL_get_current_cipher(connection);
}

// Guards the std::string construction, which must not be given a null pointer.
std::string TextOrEmpty(const char* AText) {
  return AText == nullptr ? std::string() : AText;
}

}  // namespace

std::string TIdSSLCipher::CipherName() const {
  const SSL_CIPHER* cipher = CurrentCipher(FSocket);
  return cipher == nullptr ? std::string() : TextOrEmpty(OpenSSLApi().SSL_CIPHER_get_name(cipher));
}

std::string TIdSSLCipher::CipherDescription() const {
  const SSL_CIPHER* cipher = CurrentCipher(FSocket);
  if (cipher == nullptr) return std::string();
  // The description is written into this stack buffer, so TextOrEmpty copies it before the buffer
  // goes out of scope.
  char buffer[1024] = {};
  return TextOrEmpty(OpenSSLApi().SSL_CIPHER_description(cipher, buffer, sizeof buffer));
}

int TIdSSLCipher::CipherBits() const {
  const SSL_CIPHER* cipher = CurrentCipher(FSocket);
  if (cipher == nullptr) return 0;
  int algorithmBits = 0;
  // The return value counts the secret bits; the algorithm's size is the
  // second argument.
  (void)OpenSSLApi().SSL_CIPHER_get_bits(cipher, &algorithmBits);
  return algorithmBits;
}

std::string TIdSSLCipher::CipherVersion() const {
  const SSL_CIPHER* cipher = CurrentCipher(FSocket);
  return cipher == nullptr ? std::string()
                           : TextOrEmpty(OpenSSLApi().SSL_CIPHER_get_version(cipher));
}
