// Connection intercepts and their chain.

#include "tcp/IdIntercept.h"

TIdConnectionIntercept::TIdConnectionIntercept(TComponent* AOwner) : TIdBaseComponent(AOwner) {}

void TIdConnectionIntercept::ChainAttach(TIdComponent* AConnection) {
  if (FNextIntercept != nullptr) {
    FNextIntercept->AttachConnection(AConnection);
  }
}

void TIdConnectionIntercept::ChainDetach() {
  if (FNextIntercept != nullptr) {
    FNextIntercept->DetachConnection();
  }
}

void TIdConnectionIntercept::ChainReceived(TStream& AStream) {
  if (FNextIntercept != nullptr) {
    FNextIntercept->FilterReceived(AStream);
  }
}

void TIdConnectionIntercept::ChainOutgoing(TStream& AStream) {
  if (FNextIntercept != nullptr) {
    FNextIntercept->FilterOutgoing(AStream);
  }
}

// Attaching runs this layer before its NextIntercept, while DetachConnection runs the chain before
// this layer. So in a chain A then B, A attaches before B and B detaches before A.
void TIdConnectionIntercept::AttachConnection(TIdComponent* AConnection) {
  FAttachedConnection = AConnection;
  if (OnConnect) {
    OnConnect(this);
  }
  ChainAttach(AConnection);
}

void TIdConnectionIntercept::DetachConnection() {
  ChainDetach();
  if (OnDisconnect) {
    OnDisconnect(this);
  }
  FAttachedConnection = nullptr;
}

// Because the chain runs before OnReceive, in a chain A then B, B's handler sees the received
// block first and A's handler sees what B left. The rewind lets the caller read the result from
// its start.
void TIdConnectionIntercept::FilterReceived(TStream& AStream) {
  ChainReceived(AStream);
  if (OnReceive) {
    OnReceive(this, AStream);
    AStream.SetPosition(0);
  }
}

// This mirrors FilterReceived: A's OnSend changes the block first, and B gets A's result.
void TIdConnectionIntercept::FilterOutgoing(TStream& AStream) {
  if (OnSend) {
    OnSend(this, AStream);
    AStream.SetPosition(0);
  }
  ChainOutgoing(AStream);
}

// The free notification moves from the old next intercept to the new one, so only the current
// one's destruction clears the pointer in Notification.
void TIdConnectionIntercept::SetNextIntercept(TIdConnectionIntercept* AValue) {
  if (FNextIntercept == AValue) {
    return;
  }
  if (FNextIntercept != nullptr) {
    FNextIntercept->RemoveFreeNotification(this);
  }
  FNextIntercept = AValue;
  if (FNextIntercept != nullptr) {
    FNextIntercept->FreeNotification(this);
  }
}

void TIdConnectionIntercept::Notification(TComponent* AComponent, TOperation Operation) {
  TIdBaseComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FNextIntercept) {
    FNextIntercept = nullptr;
  }
}
