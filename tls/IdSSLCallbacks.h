// The functions OpenSSL calls back during a context's life: the key
// password, handshake state changes and certificate verification. Each
// finds the handler to report to through the context or connection object
// it is given, runs under a process-wide lock of its own kind (so at most
// one of each kind runs at a time, user events included) and lets no C++
// exception escape into OpenSSL.
#pragma once

#include <openssl/ssl.h>

// pem_password_cb: AUserData is the TIdSSLContext. Copies the handler's
// password (at most ASize - 1 bytes, zero-terminated) and returns its length.
int PasswordCallback(char* ABuffer, int ASize, int ARWFlag, void* AUserData);
// Info callback: reports SSL status: "<state>" to the connection's handler.
void StateCallback(const SSL* AConnection, int AWhere, int ARet);
// Verify callback: lets OnVerifyPeer and VerifyDepth refuse a certificate
// that OpenSSL accepted; never accepts one that OpenSSL refused.
int VerifyCallback(int AOk, X509_STORE_CTX* AStoreContext);
