#include "tls/IdSSLOptions.h"

int VerifyModeFlags(TIdSSLVerifyModeSet AMode) {
  int flags = 0;
  if (AMode.Contains(sslvrfPeer)) flags |= 1;
  if (AMode.Contains(sslvrfFailIfNoPeerCert)) flags |= 2;
  if (AMode.Contains(sslvrfClientOnce)) flags |= 4;
  return flags;
}

void TIdSSLOptions::Assign(const TPersistent* ASource) {
  const auto* source = dynamic_cast<const TIdSSLOptions*>(ASource);
  if (source == nullptr) {
    TPersistent::Assign(ASource);
    return;
  }
  RootCertFile = source->RootCertFile;
  CertFile = source->CertFile;
  KeyFile = source->KeyFile;
  Method = source->Method;
  Mode = source->Mode;
  VerifyMode = source->VerifyMode;
  VerifyDepth = source->VerifyDepth;
  VerifyDirs = source->VerifyDirs;
  CipherList = source->CipherList;
}
