// TIdSSLSocket: one TLS connection (OpenSSL's SSL object) over a connected
// socket: the handshake in either role, then reads and writes.
#pragma once

#include <memory>
#include <string>

#include "base/Persistent.h"
#include "tls/IdSSLCipher.h"

struct ssl_st;
class TIdSSLContext;

class TIdSSLSocket : public TObject {
 public:
  // AParent receives the status texts when it is a TIdSSLIOHandlerSocket;
  // it is not owned and may be null.
  explicit TIdSSLSocket(TObject* AParent);
  // Shuts a finished connection down (close_notify) and frees it.
  ~TIdSSLSocket() override;
  TIdSSLSocket(const TIdSSLSocket&) = delete;
  TIdSSLSocket& operator=(const TIdSSLSocket&) = delete;

  // The client handshake on ASocket. The server must present a certificate
  // chain that verifies against AContext's trusted roots and that is issued
  // for HostName, which is also sent as the server name (SNI) unless it is
  // an IP address. Raises EIdOSSLConnectError when that fails, with
  // OpenSSL's reason.
  void TlsConnect(int ASocket, TIdSSLContext* AContext);
  // The server handshake; raises EIdOSSLAcceptError.
  void TlsAccept(int ASocket, TIdSSLContext* AContext);

  // SSL_read / SSL_write, repeated once when OpenSSL asks to; the result
  // (count, 0 or negative) is OpenSSL's, unchanged. After a failure that
  // ended the connection (see LastCallFailed), -1 again without a call.
  int Receive(void* ABuffer, int ALength);
  int Send(const void* ABuffer, int ALength);
  // SSL_get_error's code for AResult: 0 none, 1 SSL, 2 want-read,
  // 3 want-write, 4 want-X509-lookup, 5 syscall, 6 zero-return.
  int TlsErrorKind(int AResult) const;
  // True when a read would return without waiting: decrypted bytes are
  // buffered, or the bytes on the socket complete a record (data, a close
  // or an error). Takes in what the socket holds without waiting for more,
  // so handshake messages and partial records do not count.
  bool ReadReady();

  // True when the last handshake, receive, send or readiness check failed
  // in a way that ends the connection (not a close by the peer, not a
  // retry). FailureReason then says why, in OpenSSL's words or the
  // system's; FailureErrno is the system's error number when the socket
  // itself failed, 0 otherwise. Both describe the first such failure.
  bool LastCallFailed() const { return FLastCallFailed; }
  const std::string& FailureReason() const { return FFailureReason; }
  int FailureErrno() const { return FFailureErrno; }

  // Created on first use while a connection exists; null otherwise.
  TIdSSLCipher* CipherInfo();

  ssl_st* ConnectionHandle() const { return FConnectionHandle; }
  TObject* Parent() const { return FParent; }
  TIdSSLContext* Context() const { return FContext; }

  // The server name to verify (client side); empty fails the handshake.
  std::string HostName;
  // Milliseconds a handshake may take in all; 0 or less: no limit. A
  // handshake that runs out of time fails like any other.
  int HandshakeTimeout = 0;

 private:
  bool CreateConnection(int ASocket, TIdSSLContext* AContext);
  bool SetPeerName();
  void ReportCipher();
  void NoteFailure(int AResult);
  bool RepeatFailure();
  int Handshake(int (*AStep)(ssl_st*));
  template <class E>
  [[noreturn]] void RaiseHandshakeFailure();
  template <class Call>
  int Transfer(Call ACall);

  TObject* FParent;
  TIdSSLContext* FContext = nullptr;
  int FSocket = -1;
  ssl_st* FConnectionHandle = nullptr;
  std::unique_ptr<TIdSSLCipher> FCipherInfo;
  bool FHandshakeDone = false;
  bool FFatalError = false;
  bool FLastCallFailed = false;
  int FFailureErrno = 0;
  std::string FFailureReason;
};
