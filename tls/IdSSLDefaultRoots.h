// The system's trusted roots for client contexts.
//
// OpenSSL's SSL_CTX_set_default_verify_paths parses the whole default CA
// bundle into every new context, which costs about 100 ms with OpenSSL 3:
// more than the handshake itself, on every connect. The bundle is parsed
// once per process instead and its certificates are added to each new
// context's store (adding shares the parsed certificates); the default
// certificate directory is looked up lazily by OpenSSL as before. The
// result is the trust of SSL_CTX_set_default_verify_paths.
#pragma once

#include <openssl/ssl.h>

// Adds the default bundle's certificates and the default directory to
// AContext's store. Only with OpenSSL loaded.
void AddDefaultVerifyPaths(SSL_CTX* AContext);
// Frees the parsed bundle; the next AddDefaultVerifyPaths parses it again
// (SSL_CERT_FILE is read at that time). Only while no context exists.
void ReleaseDefaultRoots();
