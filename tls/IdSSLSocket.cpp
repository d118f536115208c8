// TIdSSLSocket keeps the socket's descriptor in its own hands while
// OpenSSL holds it (SSL_set_fd): OpenSSL reads and writes the descriptor
// directly, not through the socket stack, so the blocking mode it sees
// during a handshake or a close, and the waits for readiness between
// handshake steps, belong to this layer and last only for that step. The
// server name check likewise takes addresses in the strict forms OpenSSL's
// own check accepts (inet_pton, IPv4 and IPv6), not the stack's IPv4
// reading of host texts.
#include "tls/IdSSLSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/Format.h"
#include "tls/IdSSLContext.h"
#include "tls/IdSSLErrorQueue.h"
#include "tls/IdSSLExceptions.h"
#include "tls/IdSSLOpenSSL.h"
#include "tls/IdSSLOpenSSLHeaders.h"
#include "tls/IdSigPipeGuard.h"

namespace {

bool IsIPAddress(const std::string& AHost) {
  unsigned char address[sizeof(in6_addr)];
  return inet_pton(AF_INET, AHost.c_str(), address) == 1 ||
         inet_pton(AF_INET6, AHost.c_str(), address) == 1;
}

// The error queue is per thread and SSL_get_error reads it, so it must be
// empty before each call whose result is classified.
void ClearErrors() {
  OpenSSLApi().ERR_clear_error();
}

// Makes a blocking socket non-blocking for one scope: OpenSSL then reads
// only what has arrived and writes only what fits.
class TNonBlockingScope {
 public:
  explicit TNonBlockingScope(int ASocket) : FSocket(ASocket), FFlags(fcntl(ASocket, F_GETFL)) {
    if (Changes()) fcntl(FSocket, F_SETFL, FFlags | O_NONBLOCK);
  }
  ~TNonBlockingScope() {
    if (Changes()) fcntl(FSocket, F_SETFL, FFlags);
  }
  TNonBlockingScope(const TNonBlockingScope&) = delete;
  TNonBlockingScope& operator=(const TNonBlockingScope&) = delete;

 private:
  bool Changes() const { return FFlags != -1 && (FFlags & O_NONBLOCK) == 0; }
  int FSocket;
  int FFlags;
};

// strerror_r, not strerror: connections run in several threads at once.
std::string SystemErrorText(int AErrno) {
  char buffer[256] = {};
  return strerror_r(AErrno, buffer, sizeof buffer);
}

}  // namespace

TIdSSLSocket::TIdSSLSocket(TObject* AParent) : FParent(AParent) {}

TIdSSLSocket::~TIdSSLSocket() {
  if (FConnectionHandle != nullptr) {
    // A close_notify only on a connection that finished its handshake and
    // saw no fatal error (OpenSSL forbids a shutdown after one), and only
    // when it fits: a peer that stopped reading must not hold the close up.
    if (FHandshakeDone && !FFatalError) {
      TIdSigPipeGuard guard;
      TNonBlockingScope noWait(FSocket);
      ClearErrors();
      OpenSSLApi().SSL_shutdown(FConnectionHandle);
    }
    OpenSSLApi().SSL_free(FConnectionHandle);
    ClearErrors();
  }
  FCipherInfo.reset();
}

// False when OpenSSL could not make the connection object or attach the
// socket to it.
bool TIdSSLSocket::CreateConnection(int ASocket, TIdSSLContext* AContext) {
  const TIdOpenSSLFunctions& api = OpenSSLApi();
  if (FConnectionHandle != nullptr) api.SSL_free(FConnectionHandle);
  FHandshakeDone = false;
  FFatalError = false;
  FLastCallFailed = false;
  FFailureErrno = 0;
  FFailureReason.clear();
  FContext = AContext;
  FSocket = ASocket;
  FConnectionHandle = api.SSL_new(AContext->ContextHandle());
  if (FConnectionHandle == nullptr) return false;
  // Index 0 is OpenSSL's application-data slot; the callbacks find this
  // object there.
  if (api.SSL_set_ex_data(FConnectionHandle, 0, this) <= 0) throw EIdOSSLDataBindingError();
  return api.SSL_set_fd(FConnectionHandle, ASocket) == 1;
}

bool TIdSSLSocket::SetPeerName() {
  if (HostName.empty()) return false;
  const TIdOpenSSLFunctions& api = OpenSSLApi();
  if (IsIPAddress(HostName)) {
    // An address is checked against the certificate's IP entries and is
    // never sent as a server name.
    X509_VERIFY_PARAM* param = api.SSL_get0_param(FConnectionHandle);
    return api.X509_VERIFY_PARAM_set1_ip_asc(param, HostName.c_str()) == 1;
  }
  return api.SSL_set1_host(FConnectionHandle, HostName.c_str()) == 1 &&
         api.SSL_ctrl(FConnectionHandle, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                      const_cast<char*>(HostName.c_str())) == 1;
}

void TIdSSLSocket::TlsConnect(int ASocket, TIdSSLContext* AContext) {
  // Without a connection object the handshake cannot start; that is
  // reported as the failed connect it amounts to.
  if (!CreateConnection(ASocket, AContext) || !SetPeerName()) {
    RaiseWithErrorQueue<EIdOSSLConnectError>();
  }
  const int result = Handshake(OpenSSLApi().SSL_connect);
  if (result <= 0) RaiseHandshakeFailure<EIdOSSLConnectError>();
  FHandshakeDone = true;
  ReportCipher();
}

void TIdSSLSocket::TlsAccept(int ASocket, TIdSSLContext* AContext) {
  if (!CreateConnection(ASocket, AContext)) RaiseWithErrorQueue<EIdOSSLAcceptError>();
  const int result = Handshake(OpenSSLApi().SSL_accept);
  if (result <= 0) RaiseHandshakeFailure<EIdOSSLAcceptError>();
  FHandshakeDone = true;
  ReportCipher();
}

// The fixed message of E, with what went wrong as its reason: OpenSSL's
// account and, when the peer's certificate was refused, the check's
// verdict ("hostname mismatch", "unable to get local issuer certificate").
template <class E>
void TIdSSLSocket::RaiseHandshakeFailure() {
  const TIdOpenSSLFunctions& api = OpenSSLApi();
  std::string reason = FFailureReason.empty() ? "the handshake failed" : FFailureReason;
  const long verdict = api.SSL_get_verify_result(FConnectionHandle);
  if (verdict != X509_V_OK) {
    const char* text = api.X509_verify_cert_error_string(verdict);
    reason += std::string(" (") + (text != nullptr ? text : "certificate refused") + ")";
  }
  E error;
  error.SetReason(reason);
  throw error;
}

// The handshake runs on the non-blocking socket and waits for it in
// between, so that HandshakeTimeout can end a peer's silence; without a
// limit the waits have none either. A time-out gives -1.
int TIdSSLSocket::Handshake(int (*AStep)(SSL*)) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(HandshakeTimeout);
  TIdSigPipeGuard guard;
  TNonBlockingScope noWait(FSocket);
  for (;;) {
    ClearErrors();
    const int result = AStep(FConnectionHandle);
    const int kind = result > 0 ? SSL_ERROR_NONE : TlsErrorKind(result);
    if (kind != SSL_ERROR_WANT_READ && kind != SSL_ERROR_WANT_WRITE) {
      NoteFailure(result);
      return result;
    }
    int left = -1;
    if (HandshakeTimeout > 0) {
      const auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      left = int(std::max<int64_t>(rest.count(), 0));
    }
    pollfd wait{FSocket, short(kind == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
    const int ready = poll(&wait, 1, left);
    if (ready == 0) FFailureReason = "the handshake timed out";
    if (ready < 0 && errno != EINTR) FFailureReason = SystemErrorText(errno);
    if (ready == 0 || (ready < 0 && errno != EINTR)) return -1;
  }
}

void TIdSSLSocket::ReportCipher() {
  auto* handler = dynamic_cast<TIdSSLIOHandlerSocket*>(FParent);
  if (handler == nullptr) return;
  TIdSSLCipher* cipher = CipherInfo();
  handler->ReportStatusInfo("Cipher: name = " + cipher->CipherName() + "; " +
                            "description = " + cipher->CipherDescription() + "; " +
                            "bits = " + Format("%d", cipher->CipherBits()) + "; " +
                            "version = " + cipher->CipherVersion() + "; ");
}

// After a fatal failure OpenSSL must not be asked again, and asking the
// socket again could find a plain end where the failure was (a reset is
// reported once, and a readiness check may have taken that report).
bool TIdSSLSocket::RepeatFailure() {
  if (!FFatalError) return false;
  FLastCallFailed = true;
  errno = FFailureErrno;
  return true;
}

int TIdSSLSocket::Receive(void* ABuffer, int ALength) {
  return Transfer([&] { return OpenSSLApi().SSL_read(FConnectionHandle, ABuffer, ALength); });
}

int TIdSSLSocket::Send(const void* ABuffer, int ALength) {
  return Transfer([&] { return OpenSSLApi().SSL_write(FConnectionHandle, ABuffer, ALength); });
}

// A read or a write on the blocking socket: OpenSSL may still ask for one
// more round (a record it had to finish first), and gets it once.
template <class Call>
int TIdSSLSocket::Transfer(Call ACall) {
  if (FConnectionHandle == nullptr || RepeatFailure()) return -1;
  TIdSigPipeGuard guard;
  auto once = [&] {
    ClearErrors();
    return ACall();
  };
  int result = once();
  const int kind = TlsErrorKind(result);
  if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) result = once();
  NoteFailure(result);
  return result;
}

int TIdSSLSocket::TlsErrorKind(int AResult) const {
  if (FConnectionHandle == nullptr) return SSL_ERROR_SSL;
  return OpenSSLApi().SSL_get_error(FConnectionHandle, AResult);
}

bool TIdSSLSocket::ReadReady() {
  if (FConnectionHandle == nullptr) return true;
  const TIdOpenSSLFunctions& api = OpenSSLApi();
  if (api.SSL_pending(FConnectionHandle) > 0) return true;
  TIdSigPipeGuard guard;
  TNonBlockingScope noWait(FSocket);
  ClearErrors();
  char byte = 0;
  const int result = api.SSL_peek(FConnectionHandle, &byte, 1);
  NoteFailure(result);
  return result > 0 || TlsErrorKind(result) != SSL_ERROR_WANT_READ;
}

// The first fatal failure is the cause of every later one (OpenSSL then
// only reports that the connection is unusable), so its account is kept.
// errno is read before any other call can change it, and left as it was.
void TIdSSLSocket::NoteFailure(int AResult) {
  const int savedErrno = errno;
  FLastCallFailed = false;
  if (AResult > 0) return;
  const int kind = TlsErrorKind(AResult);
  if (kind != SSL_ERROR_SSL && kind != SSL_ERROR_SYSCALL) return;
  FLastCallFailed = true;
  if (!FFatalError) {
    FFatalError = true;
    FFailureReason = TakeErrorQueueText();
    if (FFailureReason.empty() && kind == SSL_ERROR_SYSCALL) {
      FFailureErrno = savedErrno;
      FFailureReason = savedErrno != 0 ? SystemErrorText(savedErrno) : "the connection ended early";
    }
  }
  ClearErrors();
  errno = savedErrno;
}

TIdSSLCipher* TIdSSLSocket::CipherInfo() {
  if (FCipherInfo == nullptr && FConnectionHandle != nullptr) {
    FCipherInfo = std::make_unique<TIdSSLCipher>(this);
  }
  return FCipherInfo.get();
}
