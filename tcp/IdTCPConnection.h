// TIdTCPConnection: the buffered, blocking byte-stream connection every
// protocol client is built on.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Stream.h"
#include "stack/IdStack.h"
#include "tcp/IdBuffers.h"
#include "tcp/IdComponent.h"
#include "tcp/IdIOHandler.h"
#include "tcp/IdIntercept.h"
#include "tcp/IdRFCReply.h"
#include "util/IdException.h"

class TIdIOHandlerSocket;

// "IOHandler value is not valid"
class EIdIOHandlerPropInvalid : public EIdTCPConnectionError {
 public:
  using EIdTCPConnectionError::EIdTCPConnectionError;
  EIdIOHandlerPropInvalid() : EIdTCPConnectionError("IOHandler value is not valid") {}
};
// "No data to read."
class EIdNoDataToRead : public EIdTCPConnectionError {
 public:
  using EIdTCPConnectionError::EIdTCPConnectionError;
  EIdNoDataToRead() : EIdTCPConnectionError("No data to read.") {}
};
class EIdNotConnected : public EIdTCPConnectionError {
 public:
  using EIdTCPConnectionError::EIdTCPConnectionError;
  EIdNotConnected() : EIdTCPConnectionError("Not Connected") {}
};
// "File \"%s\" not found"
class EIdFileNotFound : public EIdTCPConnectionError {
 public:
  using EIdTCPConnectionError::EIdTCPConnectionError;
};
// "Read Timeout"
class EIdReadTimeout : public EIdException {
 public:
  using EIdException::EIdException;
  EIdReadTimeout() : EIdException("Read Timeout") {}
};
// "Total timeout of %d ms exceeded.": a read started or waited past the
// connection's deadline. A kind of read timeout.
class EIdTotalTimeout : public EIdReadTimeout {
 public:
  using EIdReadTimeout::EIdReadTimeout;
};
// "Max line length exceeded."
class EIdReadLnMaxLineLengthExceeded : public EIdException {
 public:
  using EIdException::EIdException;
  EIdReadLnMaxLineLengthExceeded() : EIdException("Max line length exceeded.") {}
};

enum TIdMaxLineAction { maException, maSplit };

// Every read and write goes through the I/O handler, and every received or
// sent block through the optional intercept. Time-outs are milliseconds:
// WaitDefault stands for ReadTimeout (0 there: no limit), WaitForever for
// no limit.
class TIdTCPConnection : public TIdComponent {
 public:
  explicit TIdTCPConnection(TComponent* AOwner = nullptr);
  ~TIdTCPConnection() override;

  // ---- published properties
  bool ASCIIFilter = false;
  TIdConnectionIntercept* Intercept() const { return FIntercept; }
  void SetIntercept(TIdConnectionIntercept* AValue);
  TIdIOHandler* IOHandler() const { return FIOHandler; }
  void SetIOHandler(TIdIOHandler* AValue);
  int MaxLineLength = 16384;
  TIdMaxLineAction MaxLineAction = maException;
  int ReadTimeout = 0;
  int RecvBufferSize = 32768;
  int SendBufferSize = 32768;
  std::function<void(TObject* ASender)> OnDisconnected;

  // ---- further state
  TIdManagedBuffer& ReceiveBuffer() { return FReceiveBuffer; }
  bool PeerHasClosed() const { return FPeerHasClosed; }
  bool OwnsIOHandler() const { return FOwnsIOHandler; }
  void SetOwnsIOHandler(bool AValue) { FOwnsIOHandler = AValue; }
  TIdIOHandlerSocket* SocketHandler() const { return FSocketHandler; }
  bool LineWasSplit() const { return FLineWasSplit; }
  bool LineTimedOut() const { return FLineTimedOut; }
  TIdSimpleBuffer* WriteBatch() const { return FWriteBatch.get(); }
  TIdRFCReply& GreetingReply() { return *FGreetingReply; }
  TIdRFCReply& LastReply() { return *FLastReply; }

  // ---- virtual operations
  virtual void NotifyDisconnected();
  // Empties the input and forgets an earlier close by the peer.
  virtual void ResetForConnect();
  // Everything until the peer closes.
  virtual std::string ReadUntilClosed();
  // Closes the socket once the peer has closed (stDisconnected,
  // OnDisconnected); raises EIdConnClosedGracefully when asked and nothing
  // (or, with AIgnoreBuffer, whatever) is buffered.
  virtual void CheckPeerClosed(bool ARaiseIfClosed, bool AIgnoreBuffer);
  // A wait of at most 1 ms that notices a close or buffers waiting bytes.
  virtual void PollPeerClosed(bool ARaiseIfClosed);
  // Returns ACode; raises EIdProtocolReplyError when a non-empty AAllowed
  // does not hold it.
  virtual int16_t CheckReplyCode(int16_t ACode, const std::vector<int16_t>& AAllowed);
  // May process a close by the peer, firing its events.
  virtual bool IsConnected();
  // Orderly close with stDisconnecting, OnDisconnected and stDisconnected;
  // frees a handler the connection created itself.
  virtual void CloseConnection();
  // Closes the handler without events.
  virtual void CloseSocketOnly();
  virtual int16_t ReadReply(const std::vector<int16_t>& AAllowed);
  [[noreturn]] virtual void RaiseReplyError();
  // Raises the reply error as another exception class: AThrow receives the
  // message and throws (RaiseReplyErrorAs<EMyError>() builds one).
  [[noreturn]] virtual void RaiseReplyErrorAs(
      const std::function<void(const std::string& AMessage)>& AThrow);
  template <class E>
  void RaiseReplyErrorAs() {
    RaiseReplyErrorAs([](const std::string& AMessage) { throw E(AMessage); });
  }
  // One receive into the ReceiveBuffer: the count appended, 0 when the
  // connection is closed, -1 after a time-out that does not raise.
  virtual int PullFromSocket(bool ARaiseIfClosed, int ATimeout, bool ARaiseOnTimeout);
  // One line without its terminator (and, for LF, without a CR before
  // it). AMaxLength -1 means MaxLineLength, 0 no limit; a longer line
  // raises or is split by MaxLineAction. An explicit time-out that passes
  // returns empty text with LineTimedOut; WaitDefault raises EIdReadTimeout.
  virtual std::string ReadLine(std::string_view ATerminator = "\n", int ATimeout = WaitDefault,
                               int AMaxLength = -1);
  virtual int16_t SendCommand(std::string_view AText, const std::vector<int16_t>& AAllowed);
  // Empty text sends nothing and checks nothing.
  virtual void WriteText(std::string_view AText);
  // The text followed by CR LF.
  virtual void WriteLine(std::string_view AText);
  // From the start (AAll) or the position, ASize bytes (0: to the end), in
  // pieces of SendBufferSize; AWriteCount sends the count first.
  virtual void WriteFromStream(TStream& AStream, bool AAll = true, bool AWriteCount = false,
                               int64_t ASize = 0);
  virtual uint64_t WriteFileContents(const std::string& AFileName, bool AAllowTransmit = true);

  // ---- other operations
  // Lines until one is not blank after trimming, at most AFailCount.
  std::string ReadNonEmptyLine(int AFailCount);
  void ReadExact(void* ABuffer, int64_t ACount);
  // AConvert: network byte order.
  int32_t ReadInt32(bool AConvert = true);
  void WriteInt32(int32_t AValue, bool AConvert = true);
  // ACount bytes, or with -1 a 4-byte count read first, or everything until
  // the peer closes (AReadUntilClosed: the close is no error). The stream
  // holds what arrived even when the read fails.
  void ReadIntoStream(TStream& AStream, int64_t ACount = -1, bool AReadUntilClosed = false);
  // One receive, then every buffered byte.
  std::string TakeBufferedInput();
  // Sends now, or adds to an open write batch unless ASendNow.
  void WriteRaw(const void* ABuffer, int64_t ACount, bool ASendNow = false);
  // Collects writes until EndWriteBatch; a threshold above 0 sends that
  // many bytes whenever the batch reaches it.
  void StartWriteBatch(int AThreshold = -1);
  void EndWriteBatch();
  // Sends the first ACount collected bytes (-1: all) and keeps collecting.
  void FlushWriteBatch(int64_t ACount = -1);
  void DiscardWriteBatch();
  // The lines of one numeric reply, parsed into LastReply.
  void ReadReplyLines();

  // A time limit over many reads and sends: from now on, for AMs
  // milliseconds (0 or less: none), no wait for input and no send lasts
  // past the deadline, and a read or send that starts or would wait beyond
  // it raises EIdTotalTimeout.
  void StartDeadline(int AMs);
  void ClearDeadline();
  bool HasDeadline() const { return FDeadlineMs > 0; }
  // Milliseconds left before the deadline, 0 once it has passed;
  // WaitForever without a deadline.
  int DeadlineRemaining() const;
  // Raises EIdTotalTimeout once the deadline has passed.
  void CheckDeadline() const;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  // stDisconnected and NotifyDisconnected: the end of every close.
  enum TCloseReportOrder { crStatusFirst, crEventFirst };
  void ReportClosed(TCloseReportOrder AOrder);
  int TranslateTimeout(int ATimeout) const;
  int BoundByDeadline(int ATimeout) const;
  bool WaitBeforeReceive(int ATimeout);
  bool ReceivesDirectly() const;
  int ReceiveOnce(bool ARaiseIfClosed);
  void WaitForBuffered(int64_t ACount);
  void AppendReceived(int64_t ACount);
  std::string OverLongLine(int AMaxLength);
  void SendNow(const void* ABuffer, int64_t ACount);
  int SendWithinDeadline(const void* ABuffer, int ACount);
  void CheckSendResult(int ASent);

  TIdConnectionIntercept* FIntercept = nullptr;
  TIdIOHandler* FIOHandler = nullptr;
  TIdIOHandlerSocket* FSocketHandler = nullptr;
  TIdManagedBuffer FReceiveBuffer;
  TIdSimpleBuffer FReceiveChunk;
  std::unique_ptr<TIdSimpleBuffer> FWriteBatch;
  int FWriteBatchThreshold = 0;
  bool FPeerHasClosed = false;
  bool FOwnsIOHandler = false;
  bool FLineWasSplit = false;
  bool FLineTimedOut = false;
  std::unique_ptr<TIdRFCReply> FGreetingReply;
  std::unique_ptr<TIdRFCReply> FLastReply;
  std::chrono::steady_clock::time_point FDeadline;
  int FDeadlineMs = 0;
};
