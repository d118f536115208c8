// The TLS layer's exceptions. Each leaf has one fixed message; the classes
// give the message as their default so that every raise site agrees.
#pragma once

#include <string>
#include <utility>

#include "util/IdException.h"

class EIdOpenSSLError : public EIdException {
 public:
  using EIdException::EIdException;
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
