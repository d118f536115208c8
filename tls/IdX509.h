// TIdX509: a certificate handed to OnVerifyPeer during verification.
#pragma once

#include "base/Persistent.h"

struct x509_st;

// Refers to OpenSSL's certificate (not owned), valid only during the
// verification callback that made the wrapper. The subject and issuer
// names are not filled in by this system.
class TIdX509 : public TObject {
 public:
  explicit TIdX509(x509_st* ACertificate) : FCertificate(ACertificate) {}

  x509_st* Certificate() const { return FCertificate; }

 private:
  x509_st* FCertificate;
};
