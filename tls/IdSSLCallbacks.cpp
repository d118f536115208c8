/*
 * Provides the C callbacks given to OpenSSL for key passwords, handshake state changes and
 * certificate checks, and routes each one to the TIdSSLIOHandlerSocket that owns the connection.
 * The connection's ex data slot 0 leads to the TIdSSLSocket, and that socket's Parent leads to the
 * handler; the password callback instead receives the TIdSSLContext as its user data. Each
 * callback holds its own mutex and catches every exception, so none reaches OpenSSL's C code.
 */
#include "tls/IdSSLCallbacks.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "base/Format.h"
#include "tls/IdSSLContext.h"
#include "tls/IdSSLOpenSSL.h"
#include "tls/IdSSLOpenSSLHeaders.h"
#include "tls/IdSSLSocket.h"
#include "tls/IdX509.h"

namespace {

// Re-entrant, so that a user event that starts another handshake on the
// same thread does not deadlock.
std::recursive_mutex GStateLock;
std::recursive_mutex GPasswordLock;
std::recursive_mutex GVerifyLock;

TIdSSLSocket* SocketOf(const SSL* AConnection) {
  return static_cast<TIdSSLSocket*>(OpenSSLApi().SSL_get_ex_data(AConnection, 0));
}

TIdSSLIOHandlerSocket* HandlerOf(const TIdSSLSocket* ASocket) {
  // dynamic_cast yields null when the parent is not an SSL I/O handler, and callers treat that as
  // having no handler.
  return ASocket == nullptr ? nullptr : dynamic_cast<TIdSSLIOHandlerSocket*>(ASocket->Parent());
}

std::string AskHandlerPassword(void* AUserData) {
  std::string password;
  auto* context = static_cast<TIdSSLContext*>(AUserData);
  auto* handler =
      context == nullptr ? nullptr : dynamic_cast<TIdSSLIOHandlerSocket*>(context->OwnerHandler);
  if (handler != nullptr) handler->AskPassword(password);
  return password;
}

bool CheckPeerAllowed(TIdSSLIOHandlerSocket* AHandler, X509_STORE_CTX* AStoreContext) {
  TIdX509 certificate(OpenSSLApi().X509_STORE_CTX_get_current_cert(AStoreContext));
  // With no handler the certificate passes this check, and OpenSSL's own verdict still decides the
  // result.
  return AHandler == nullptr || AHandler->CheckPeer(&certificate);
}

}  // namespace

int PasswordCallback(char* ABuffer, int ASize, int, void* AUserData) {
  std::lock_guard<std::recursive_mutex> guard(GPasswordLock);
  // Returns before touching the buffer, so the terminator write below always has at least one byte
  // to use.
  if (ABuffer == nullptr || ASize <= 0) return 0;
  try {
    const std::string password = AskHandlerPassword(AUserData);
    // One byte is reserved for the terminator: with ASize 8, a 12-byte password is cut to 7 bytes,
    // and 7 is returned.
    const size_t length = std::min(password.size(), size_t(ASize - 1));
    std::memcpy(ABuffer, password.data(), length);
    ABuffer[length] = '\0';
    return int(length);
  } catch (...) {
    // An event that raised supplies no password; the key load then fails
    // with its own message.
    ABuffer[0] = '\0';
    return 0;
  }
}

void StateCallback(const SSL* AConnection, int, int) {
  std::lock_guard<std::recursive_mutex> guard(GStateLock);
  try {
    TIdSSLIOHandlerSocket* handler = HandlerOf(SocketOf(AConnection));
    if (handler == nullptr) return;
    const char* state = OpenSSLApi().SSL_state_string_long(AConnection);
    handler->ReportStatusInfo(Format("SSL status: \"%s\"", state == nullptr ? "" : state));
  } catch (...) {
    // A status report must not break the handshake.
  }
}

int VerifyCallback(int AOk, X509_STORE_CTX* AStoreContext) {
  std::lock_guard<std::recursive_mutex> guard(GVerifyLock);
  bool allowed = true;
  try {
    const TIdOpenSSLFunctions& api = OpenSSLApi();
    const int index = api.SSL_get_ex_data_X509_STORE_CTX_idx();
    const auto* connection =
        static_cast<const SSL*>(api.X509_STORE_CTX_get_ex_data(AStoreContext, index));
    // A store context that is not tied to an SSL connection gets OpenSSL's verdict back unchanged.
    if (connection == nullptr) return AOk;
    TIdSSLSocket* socket = SocketOf(connection);
    const int depth = api.X509_STORE_CTX_get_error_depth(AStoreContext);
    allowed = CheckPeerAllowed(HandlerOf(socket), AStoreContext);
    const TIdSSLContext* context = socket == nullptr ? nullptr : socket->Context();
    // A certificate deeper in the chain than the context's VerifyDepth fails even when OpenSSL
    // accepted it: a limit of 2 refuses depth 3.
    if (AOk <= 0 || (context != nullptr && depth > context->VerifyDepth)) AOk = 0;
  } catch (...) {
    // A failing event refuses the certificate rather than passing it.
    allowed = false;
  }
  // The certificate passes only when both the handler's check and the chain result agree.
  return allowed && AOk > 0 ? 1 : 0;
}
