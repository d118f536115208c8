// TIdConnectionIntercept: a pluggable filter of a connection's bytes.
//
// A connection hands it every received block before buffering and every
// outgoing block before sending, and tells it when the connection is
// established and closed. Intercepts chain like stacked layers: received
// bytes pass the innermost (NextIntercept) first, outgoing bytes the
// outermost first.
#pragma once

#include <functional>

#include "base/Stream.h"
#include "tcp/IdComponent.h"

using TIdInterceptNotifyEvent = std::function<void(TObject* ASender)>;
// AStream holds the block, positioned at 0; the handler may change its bytes
// and its size.
using TIdInterceptStreamEvent = std::function<void(TObject* ASender, TStream& AStream)>;

class TIdConnectionIntercept : public TIdBaseComponent {
 public:
  explicit TIdConnectionIntercept(TComponent* AOwner = nullptr);

  // Pass the call on to NextIntercept, when set.
  virtual void ChainAttach(TIdComponent* AConnection);
  virtual void ChainDetach();
  virtual void ChainReceived(TStream& AStream);
  virtual void ChainOutgoing(TStream& AStream);

  // AttachedConnection becomes AConnection; OnConnect; then the chain.
  virtual void AttachConnection(TIdComponent* AConnection);
  // The chain first; then OnDisconnect; AttachedConnection becomes null.
  virtual void DetachConnection();
  // The chain first; then OnReceive, and the stream goes back to 0.
  virtual void FilterReceived(TStream& AStream);
  // OnSend, and the stream goes back to 0; then the chain.
  virtual void FilterOutgoing(TStream& AStream);

  TIdComponent* AttachedConnection() const { return FAttachedConnection; }
  TIdConnectionIntercept* NextIntercept() const { return FNextIntercept; }
  // Referenced, not owned: forgotten when it is destroyed.
  void SetNextIntercept(TIdConnectionIntercept* AValue);
  bool ClientSide() const { return FClientSide; }
  void SetClientSide(bool AValue) { FClientSide = AValue; }

  TIdInterceptNotifyEvent OnConnect;
  TIdInterceptNotifyEvent OnDisconnect;
  TIdInterceptStreamEvent OnReceive;
  TIdInterceptStreamEvent OnSend;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TIdComponent* FAttachedConnection = nullptr;
  TIdConnectionIntercept* FNextIntercept = nullptr;
  bool FClientSide = true;
};
