// The TLS layer's exceptions. Each leaf has one fixed message; the classes
// give the message as their default so that every raise site agrees.
#pragma once

#include <string>
#include <utility>

#include "util/IdException.h"

// Reason() holds OpenSSL's own account of a failure (its error queue, and
// the verdict of the certificate check) where it gave one; the message
// stays the fixed text of the class.
class EIdOpenSSLError : public EIdException {
 public:
  using EIdException::EIdException;
  const std::string& Reason() const { return FReason; }
  void SetReason(std::string AReason) { FReason = std::move(AReason); }

 private:
  std::string FReason;
};

// Failures to load the library or the files a context is configured with.
class EIdOpenSSLLoadError : public EIdOpenSSLError {
 public:
  using EIdOpenSSLError::EIdOpenSSLError;
};

#define LINKGRAB_TLS_ERROR(Name, Base, Text)                           \
  class Name : public Base {                                           \
   public:                                                             \
    Name() : Base(Text) {}                                             \
    explicit Name(std::string AMessage) : Base(std::move(AMessage)) {} \
  };

LINKGRAB_TLS_ERROR(EIdOSSLCouldNotLoadSSLLibrary, EIdOpenSSLLoadError,
                   "Could not load SSL library.")
LINKGRAB_TLS_ERROR(EIdOSSLLoadingRootCertError, EIdOpenSSLLoadError,
                   "Could not load root certificate.")
LINKGRAB_TLS_ERROR(EIdOSSLLoadingCertError, EIdOpenSSLLoadError, "Could not load certificate.")
LINKGRAB_TLS_ERROR(EIdOSSLLoadingKeyError, EIdOpenSSLLoadError,
                   "Could not load key, check password.")
LINKGRAB_TLS_ERROR(EIdOSSLModeNotSet, EIdOpenSSLError, "Mode has not been set.")
LINKGRAB_TLS_ERROR(EIdOSSLGetMethodError, EIdOpenSSLError, "Error geting SSL method.")
LINKGRAB_TLS_ERROR(EIdOSSLCreatingContextError, EIdOpenSSLError, "Error creating SSL context.")
LINKGRAB_TLS_ERROR(EIdOSSLSettingCipherError, EIdOpenSSLError, "SetCipher failed.")
LINKGRAB_TLS_ERROR(EIdOSSLDataBindingError, EIdOpenSSLError, "Error binding data to SSL socket.")
LINKGRAB_TLS_ERROR(EIdOSSLAcceptError, EIdOpenSSLError, "Error accepting connection with SSL.")
LINKGRAB_TLS_ERROR(EIdOSSLConnectError, EIdOpenSSLError, "Error connecting with SSL.")

#undef LINKGRAB_TLS_ERROR

// A read or write on a TLS connection failed in OpenSSL rather than on the
// socket (a damaged or forged record, an alert from the peer, no session).
// The message names the direction and OpenSSL's reason, as in
// "SSL read failed: error:0A000119:SSL routines::decryption failed or bad
// record mac"; Reason() holds the reason alone.
class EIdOSSLTransferError : public EIdOpenSSLError {
 public:
  EIdOSSLTransferError(const std::string& AOperation, const std::string& AReason)
      : EIdOpenSSLError(AOperation + " failed: " + AReason) {
    SetReason(AReason);
  }
};
