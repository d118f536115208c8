#include "tcp/IdTCPConnection.h"

#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

#include "base/Format.h"
#include "base/ScopeExit.h"
#include "tcp/IdAntiFreezeBase.h"
#include "tcp/IdIOHandlerSocket.h"
#include "tcp/IdSocketHandle.h"
#include "util/IdGlobal.h"

namespace {

// The most ReadIntoStream reserves in the target stream before the bytes
// arrive.
constexpr int64_t kMaxPresize = 16 * 1024 * 1024;

// FindBytes, with the usual one-byte terminator searched by memchr: line
// reading spends much of its time here.
int64_t FindTerminator(std::string_view ATerminator, const char* ABlock, int64_t ASize) {
  if (ATerminator.size() != 1) return FindBytes(ATerminator, ABlock, ASize);
  const void* at = std::memchr(ABlock, ATerminator[0], size_t(ASize));
  return at == nullptr ? 0 : static_cast<const char*>(at) - ABlock + 1;
}

// The socket's send time limit: AMs milliseconds, 0 for none.
void SetSendTimeLimit(TIdSocketHandle& ASocket, int AMs) {
  timeval limit{};
  limit.tv_sec = AMs / 1000;
  limit.tv_usec = (AMs % 1000) * 1000;
  ASocket.SetOption(Id_SOL_SOCKET, Id_SO_SNDTIMEO, &limit, int(sizeof limit));
}

// The work events carry an int; a larger count is reported as the largest
// int instead of wrapping to a negative size.
int WorkSize(int64_t ACount) {
  return int(std::min<int64_t>(ACount, std::numeric_limits<int>::max()));
}

}  // namespace

// ---- TIdTCPConnection: life and properties

TIdTCPConnection::TIdTCPConnection(TComponent* AOwner)
    : TIdComponent(AOwner),
      FGreetingReply(std::make_unique<TIdRFCReply>()),
      FLastReply(std::make_unique<TIdRFCReply>()) {
  // Read progress counts bytes as the reader takes them out of the buffer.
  FReceiveBuffer.BytesRemovedHook = [this](TIdSimpleBuffer&, int64_t ACount) {
    AdvanceWork(wkRead, int(ACount));
  };
}

TIdTCPConnection::~TIdTCPConnection() {
  CloseSocketOnly();
  SetIOHandler(nullptr);
  if (FIntercept != nullptr) FIntercept->RemoveFreeNotification(this);
}

void TIdTCPConnection::SetIOHandler(TIdIOHandler* AValue) {
  TIdIOHandler* old = FIOHandler;
  bool owned = FOwnsIOHandler;
  FIOHandler = nullptr;
  FSocketHandler = nullptr;
  FOwnsIOHandler = false;
  if (old != nullptr && old != AValue) {
    old->RemoveFreeNotification(this);
    // An owned handler is freed here; it leaves its owner's list itself.
    if (owned) std::unique_ptr<TIdIOHandler> release(old);
  }
  FIOHandler = AValue;
  FSocketHandler = dynamic_cast<TIdIOHandlerSocket*>(AValue);
  if (AValue != nullptr) {
    if (AValue == old) FOwnsIOHandler = owned;
    AValue->FreeNotification(this);
  }
}

void TIdTCPConnection::SetIntercept(TIdConnectionIntercept* AValue) {
  if (FIntercept != nullptr && FIntercept != AValue) FIntercept->RemoveFreeNotification(this);
  FIntercept = AValue;
  if (AValue != nullptr) AValue->FreeNotification(this);
}

void TIdTCPConnection::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove) {
    if (AComponent == FIntercept) FIntercept = nullptr;
    if (AComponent == FIOHandler) {
      FIOHandler = nullptr;
      FSocketHandler = nullptr;
      FOwnsIOHandler = false;
    }
  }
  TIdComponent::Notification(AComponent, Operation);
}

void TIdTCPConnection::NotifyDisconnected() {
  if (OnDisconnected) OnDisconnected(this);
}

void TIdTCPConnection::ResetForConnect() {
  FReceiveBuffer.DiscardAll();
  FPeerHasClosed = false;
}

// ---- closing

void TIdTCPConnection::CheckPeerClosed(bool ARaiseIfClosed, bool AIgnoreBuffer) {
  if (FIOHandler == nullptr) return;
  bool closed = true;
  if (FPeerHasClosed) {
    if (FIOHandler->HandlerConnected()) {
      CloseSocketOnly();
      ReportClosed(crStatusFirst);
    }
  } else {
    closed = !FIOHandler->HandlerConnected();
  }
  if (closed && ARaiseIfClosed && (AIgnoreBuffer || FReceiveBuffer.Size() == 0)) {
    throw EIdConnClosedGracefully();
  }
}

bool TIdTCPConnection::IsConnected() {
  CheckPeerClosed(false, false);
  return FIOHandler != nullptr && FIOHandler->HandlerConnected();
}

void TIdTCPConnection::PollPeerClosed(bool ARaiseIfClosed) {
  PullFromSocket(ARaiseIfClosed, 1, false);
}

void TIdTCPConnection::CloseConnection() {
  bool wasConnected = IsConnected();
  if (wasConnected) {
    ReportStatus(stDisconnecting);
    CloseSocketOnly();
  }
  if (FOwnsIOHandler) SetIOHandler(nullptr);
  if (wasConnected) ReportClosed(crEventFirst);
}

// The status and the event of a closed connection, in the order callers
// have always seen: a close by the peer reports the status first; a close
// of our own fires OnDisconnected first, so that the disconnect hook (the
// HTTP client's) has run when the status says "Disconnected.".
void TIdTCPConnection::ReportClosed(TCloseReportOrder AOrder) {
  if (AOrder == crEventFirst) NotifyDisconnected();
  ReportStatus(stDisconnected);
  if (AOrder == crStatusFirst) NotifyDisconnected();
}

void TIdTCPConnection::CloseSocketOnly() {
  if (FIOHandler == nullptr) return;
  if (FIntercept != nullptr) FIntercept->DetachConnection();
  FIOHandler->CloseHandler();
}

// ---- receiving

int TIdTCPConnection::TranslateTimeout(int ATimeout) const {
  if (ATimeout != WaitDefault) return ATimeout;
  return ReadTimeout == 0 ? WaitForever : ReadTimeout;
}

// ---- deadline

void TIdTCPConnection::StartDeadline(int AMs) {
  FDeadlineMs = std::max(AMs, 0);
  FDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FDeadlineMs);
}

void TIdTCPConnection::ClearDeadline() {
  FDeadlineMs = 0;
}

int TIdTCPConnection::DeadlineRemaining() const {
  if (!HasDeadline()) return WaitForever;
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(FDeadline - std::chrono::steady_clock::now());
  return int(std::clamp<int64_t>(left.count(), 0, FDeadlineMs));
}

void TIdTCPConnection::CheckDeadline() const {
  if (DeadlineRemaining() == 0) {
    throw EIdTotalTimeout(Format("Total timeout of %d ms exceeded.", FDeadlineMs));
  }
}

// A wait of ATimeout cut down to what is left before the deadline.
int TIdTCPConnection::BoundByDeadline(int ATimeout) const {
  if (!HasDeadline()) return ATimeout;
  CheckDeadline();
  int left = DeadlineRemaining();
  return ATimeout == WaitForever || ATimeout > left ? left : ATimeout;
}

// Bytes that pass unfiltered are received straight into the free end of
// the input buffer, saving a copy; the chunk serves when an intercept or
// the ASCII filter must see them first.
bool TIdTCPConnection::ReceivesDirectly() const {
  return FIntercept == nullptr && !ASCIIFilter;
}

int TIdTCPConnection::ReceiveOnce(bool ARaiseIfClosed) {
  if (FIOHandler == nullptr) {
    if (ARaiseIfClosed) throw EIdNotConnected();
    return 0;
  }
  if (ReceivesDirectly()) {
    return FIOHandler->ReceiveBytes(FReceiveBuffer.AppendSpace(RecvBufferSize), RecvBufferSize);
  }
  FReceiveChunk.SetSize(RecvBufferSize);
  return FIOHandler->ReceiveBytes(FReceiveChunk.Memory(), RecvBufferSize);
}

// Filters the ACount bytes just received and appends them to the input.
void TIdTCPConnection::AppendReceived(int64_t ACount) {
  if (ReceivesDirectly()) {
    FReceiveBuffer.CommitAppend(ACount);
    return;
  }
  FReceiveChunk.SetSize(ACount);
  if (FIntercept != nullptr) {
    FReceiveChunk.SetPosition(0);
    FIntercept->FilterReceived(FReceiveChunk);
    ACount = FReceiveChunk.Size();
  }
  char* bytes = FReceiveChunk.Memory();
  if (ASCIIFilter) {
    for (int64_t i = 0; i < ACount; ++i)
      bytes[i] = char(bytes[i] & 0x7F);
  }
  FReceiveBuffer.Append(bytes, ACount);
}

// Without a time limit and without an anti-freeze object to run between
// waits, the receive itself blocks until data or the close arrives, so the
// separate readability wait (one more system call per receive) is left out.
bool TIdTCPConnection::WaitBeforeReceive(int ATimeout) {
  if (ATimeout == WaitForever && !TIdAntiFreezeBase::AntiFreezeActive()) return true;
  return FIOHandler->WaitReadable(ATimeout);
}

int TIdTCPConnection::PullFromSocket(bool ARaiseIfClosed, int ATimeout, bool ARaiseOnTimeout) {
  ATimeout = TranslateTimeout(ATimeout);
  CheckPeerClosed(ARaiseIfClosed, false);
  if (!IsConnected()) {
    if (ARaiseIfClosed) throw EIdNotConnected();
    return 0;
  }
  int n = 0;
  do {
    const int wait = BoundByDeadline(ATimeout);
    if (!WaitBeforeReceive(wait)) {
      // A wait cut short by the deadline: the next round raises once it has
      // passed.
      if (wait != ATimeout) continue;
      if (ARaiseOnTimeout) throw EIdReadTimeout();
      return -1;
    }
    n = ReceiveOnce(ARaiseIfClosed);
    FPeerHasClosed = n == 0;
    // A receive after our own shutdown or an aborted connection ends the
    // connection; bytes that arrived before stay readable.
    if (n != 0 && GlobalStack->CheckSocketResult(n, {WSAESHUTDOWN, WSAECONNABORTED})) {
      n = 0;
      if (FIOHandler != nullptr) CloseSocketOnly();
      if (FReceiveBuffer.Size() == 0) GlobalStack->RaiseSocketFailure(GlobalStack->RecordedError());
    }
    if (n > 0) AppendReceived(n);
    CheckPeerClosed(ARaiseIfClosed, false);
  } while (n == 0 && IsConnected());
  return n;
}

std::string TIdTCPConnection::OverLongLine(int AMaxLength) {
  if (MaxLineAction == maException) {
    throw EIdReadLnMaxLineLengthExceeded();
  }
  FLineWasSplit = true;
  return FReceiveBuffer.ExtractText(AMaxLength);
}

std::string TIdTCPConnection::ReadLine(std::string_view ATerminator, int ATimeout, int AMaxLength) {
  if (AMaxLength == -1) AMaxLength = MaxLineLength;
  if (ATerminator.empty()) ATerminator = "\n";
  const int64_t termLength = int64_t(ATerminator.size());
  FLineWasSplit = false;
  FLineTimedOut = false;
  int64_t found = 0;
  int64_t scanned = 0;
  for (;;) {
    int64_t size = FReceiveBuffer.Size();
    if (size > scanned) {
      // Only the bytes that arrived since the last search are new; the
      // search steps back by the terminator's length less one so that a
      // terminator split across two receives is found too.
      int64_t from = std::max<int64_t>(0, scanned - (termLength - 1));
      int64_t at = FindTerminator(ATerminator, FReceiveBuffer.UnreadData() + from, size - from);
      found = at > 0 ? from + at : 0;
      scanned = size;
    }
    if (found > 0 && found - 1 > AMaxLength && AMaxLength != 0) return OverLongLine(AMaxLength);
    if (found > 0) break;
    // Without a terminator the line holds at least the searched bytes, less
    // the start of a terminator that may still be arriving.
    if (scanned - (termLength - 1) > AMaxLength && AMaxLength != 0) {
      return OverLongLine(AMaxLength);
    }
    // A closed connection ends the line even with unterminated bytes
    // buffered; they stay in the buffer.
    CheckPeerClosed(true, true);
    if (PullFromSocket(true, ATimeout, ATimeout == WaitDefault) == -1) {
      FLineTimedOut = true;
      return {};
    }
  }
  int64_t length = found - 1;
  const char* line = FReceiveBuffer.UnreadData();
  // Only an LF terminator strips a CR before it.
  int64_t keep = length;
  if (ATerminator == "\n" && length > 0 && line[length - 1] == '\r') --keep;
  std::string result(line, size_t(keep));
  FReceiveBuffer.RemoveBytes(length + termLength);
  return result;
}

std::string TIdTCPConnection::ReadNonEmptyLine(int AFailCount) {
  std::string result;
  for (int lines = 0; result.empty() && lines < AFailCount; ++lines) {
    result = TrimText(ReadLine("\n", WaitDefault, -1));
  }
  return result;
}

void TIdTCPConnection::WaitForBuffered(int64_t ACount) {
  while (FReceiveBuffer.Size() < ACount) {
    PullFromSocket(true, WaitDefault, true);
    CheckPeerClosed(true, true);
  }
}

void TIdTCPConnection::ReadExact(void* ABuffer, int64_t ACount) {
  if (ACount <= 0 || ABuffer == nullptr) return;
  WaitForBuffered(ACount);
  std::memcpy(ABuffer, FReceiveBuffer.UnreadData(), size_t(ACount));
  FReceiveBuffer.RemoveBytes(ACount);
}

int32_t TIdTCPConnection::ReadInt32(bool AConvert) {
  uint32_t value = 0;
  ReadExact(&value, sizeof value);
  if (AConvert) value = GlobalStack->NetToHost32(value);
  return int32_t(value);
}

void TIdTCPConnection::ReadIntoStream(TStream& AStream, int64_t ACount, bool AReadUntilClosed) {
  if (ACount == -1 && !AReadUntilClosed) ACount = ReadInt32(true);
  if (ACount > -1) {
    // The count comes from the peer: sizing the stream for all of it up
    // front would let a peer that announces gigabytes and sends nothing make
    // us allocate and fill them. Larger bodies grow as they arrive.
    int64_t position = AStream.Position();
    AStream.SetSize(position + std::min(ACount, kMaxPresize));
    AStream.SetPosition(position);
  }
  // Counts are 64-bit: a body past 2 GiB is read whole, not cut short.
  int64_t remaining = AReadUntilClosed ? std::numeric_limits<int64_t>::max() : ACount;
  // The stream ends where the bytes did, however the read ends; the work
  // finishes before that.
  TScopeExit trim([&AStream] {
    if (AStream.Position() < AStream.Size()) AStream.SetSize(AStream.Position());
  });
  TIdWorkBracket work(*this, wkRead, AReadUntilClosed ? 0 : WorkSize(ACount));
  int64_t n = std::min(FReceiveBuffer.Size(), remaining);
  if (n > 0) {
    AStream.WriteBuffer(FReceiveBuffer.UnreadData(), n);
    FReceiveBuffer.RemoveBytes(n);
    remaining -= n;
  }
  // Each receive goes to the stream whole, straight from the input
  // buffer, which is then empty again: no copy through a scratch block,
  // no moving of leftovers, and no waiting for a piece to fill up.
  while (IsConnected() && remaining > 0) {
    try {
      WaitForBuffered(1);
    } catch (const EIdConnClosedGracefully&) {
      if (!AReadUntilClosed) throw;
      break;
    }
    n = std::min(FReceiveBuffer.Size(), remaining);
    AStream.WriteBuffer(FReceiveBuffer.UnreadData(), n);
    FReceiveBuffer.RemoveBytes(n);
    remaining -= n;
  }
}

std::string TIdTCPConnection::TakeBufferedInput() {
  if (IsConnected()) PullFromSocket(false, WaitDefault, true);
  return FReceiveBuffer.ExtractText(FReceiveBuffer.Size());
}

std::string TIdTCPConnection::ReadUntilClosed() {
  TIdWorkBracket work(*this, wkRead, 0);
  std::string result;
  while (IsConnected())
    result += TakeBufferedInput();
  return result;
}

// ---- sending

void TIdTCPConnection::CheckSendResult(int ASent) {
  // A peer that reset or aborted the connection, or our own shutdown:
  // close the socket and report the failure. The number is the send's own:
  // asked after the close, the platform would report the close's
  // "not connected" instead of the cause.
  if (GlobalStack->CheckSocketResult(ASent, {WSAESHUTDOWN, WSAECONNABORTED, WSAECONNRESET})) {
    const int error = GlobalStack->RecordedError();
    CloseSocketOnly();
    GlobalStack->RaiseSocketFailure(error);
  }
}

void TIdTCPConnection::SendNow(const void* ABuffer, int64_t ACount) {
  const char* bytes = static_cast<const char*>(ABuffer);
  // The intercept may rewrite the bytes, so it gets a copy.
  TIdSimpleBuffer copy;
  if (FIntercept != nullptr) {
    copy.Write(ABuffer, ACount);
    copy.SetPosition(0);
    FIntercept->FilterOutgoing(copy);
    ACount = copy.Size();
    bytes = copy.Memory();
  }
  for (int64_t pos = 0; pos < ACount;) {
    int64_t left = std::min<int64_t>(ACount - pos, 0x7FFFFFFF);
    if (FIOHandler == nullptr) throw EIdNotConnected();
    int sent = SendWithinDeadline(bytes + pos, int(left));
    TIdAntiFreezeBase::YieldToApplication(false, false);
    FPeerHasClosed = sent == 0;
    CheckPeerClosed(true, false);
    // A send cut short by the deadline fails for that reason.
    if (sent < 0 && HasDeadline()) CheckDeadline();
    CheckSendResult(sent);
    AdvanceWork(wkWrite, sent);
    pos += sent;
  }
}

// While a deadline runs, a peer that takes no more bytes holds a send no
// longer than what is left of it: the socket's send time limit is set for
// the send and taken off afterwards (the connection may outlive the
// deadline).
int TIdTCPConnection::SendWithinDeadline(const void* ABuffer, int ACount) {
  TIdSocketHandle* socket = FSocketHandler != nullptr ? FSocketHandler->SocketBinding() : nullptr;
  if (!HasDeadline() || socket == nullptr || !socket->IsAllocated()) {
    return FIOHandler->SendBytes(ABuffer, ACount);
  }
  CheckDeadline();
  SetSendTimeLimit(*socket, DeadlineRemaining());
  int sent = 0;
  try {
    sent = FIOHandler->SendBytes(ABuffer, ACount);
  } catch (const EIdException&) {
    // The send's own failure is the one to report, unless the deadline
    // has passed.
    try {
      if (socket->IsAllocated()) SetSendTimeLimit(*socket, 0);
    } catch (const EIdException&) {
    }
    CheckDeadline();
    throw;
  }
  SetSendTimeLimit(*socket, 0);
  return sent;
}

void TIdTCPConnection::WriteRaw(const void* ABuffer, int64_t ACount, bool ASendNow) {
  if (ACount <= 0 || ABuffer == nullptr) return;
  CheckPeerClosed(true, true);
  if (!IsConnected()) throw EIdNotConnected();
  if (!FWriteBatch || ASendNow) {
    SendNow(ABuffer, ACount);
    return;
  }
  FWriteBatch->Append(ABuffer, ACount);
  if (FWriteBatchThreshold > 0 && FWriteBatch->Size() >= FWriteBatchThreshold) {
    FlushWriteBatch(FWriteBatchThreshold);
  }
}

void TIdTCPConnection::WriteText(std::string_view AText) {
  if (!AText.empty()) WriteRaw(AText.data(), int64_t(AText.size()), false);
}

void TIdTCPConnection::WriteLine(std::string_view AText) {
  std::string line;
  line.reserve(AText.size() + 2);
  line.append(AText).append("\r\n");
  WriteText(line);
}

void TIdTCPConnection::WriteInt32(int32_t AValue, bool AConvert) {
  uint32_t value = uint32_t(AValue);
  if (AConvert) value = GlobalStack->HostToNet32(value);
  WriteRaw(&value, sizeof value, false);
}

void TIdTCPConnection::WriteFromStream(TStream& AStream, bool AAll, bool AWriteCount,
                                       int64_t ASize) {
  if (AAll) AStream.SetPosition(0);
  int64_t end = ASize == 0 ? AStream.Size() : AStream.Position() + ASize;
  int64_t total = end - AStream.Position();
  if (AWriteCount) WriteInt32(int32_t(total), true);
  TIdWorkBracket work(*this, wkWrite, WorkSize(total));
  auto scratch = std::make_unique_for_overwrite<char[]>(size_t(std::max(SendBufferSize, 1)));
  for (;;) {
    int64_t n = std::min<int64_t>(end - AStream.Position(), SendBufferSize);
    if (n <= 0) break;
    n = AStream.Read(scratch.get(), n);
    if (n == 0) throw EIdNoDataToRead();
    WriteRaw(scratch.get(), n, false);
  }
}

uint64_t TIdTCPConnection::WriteFileContents(const std::string& AFileName, bool AAllowTransmit) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(AFileName, error)) {
    throw EIdFileNotFound(Format("File \"%s\" not found", AFileName));
  }
  if (ServeFileHook != nullptr && FIntercept == nullptr && AAllowTransmit &&
      FSocketHandler != nullptr && FSocketHandler->SocketBinding() != nullptr) {
    return ServeFileHook(FSocketHandler->SocketBinding()->SocketId(), AFileName);
  }
  TFileStream file(AFileName, fmOpenRead);
  WriteFromStream(file, true, false, 0);
  return uint64_t(file.Size());
}

// ---- write batches

void TIdTCPConnection::StartWriteBatch(int AThreshold) {
  FWriteBatch = std::make_unique<TIdSimpleBuffer>();
  FWriteBatchThreshold = AThreshold;
}

void TIdTCPConnection::FlushWriteBatch(int64_t ACount) {
  if (!FWriteBatch || FWriteBatch->Size() == 0) return;
  if (ACount != -1 && ACount <= FWriteBatch->Size()) {
    WriteRaw(FWriteBatch->Memory(), ACount, true);
    FWriteBatch->RemoveBytes(ACount);
  } else {
    WriteRaw(FWriteBatch->Memory(), FWriteBatch->Size(), true);
    FWriteBatch->SetSize(0);
  }
}

void TIdTCPConnection::EndWriteBatch() {
  TScopeExit release([this] { FWriteBatch.reset(); });
  FlushWriteBatch(-1);
}

void TIdTCPConnection::DiscardWriteBatch() {
  if (FWriteBatch) FWriteBatch->SetSize(0);
}
