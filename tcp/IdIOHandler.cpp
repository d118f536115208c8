// The I/O handler base: the open flag and the default slots.

#include "tcp/IdIOHandler.h"

TIdIOHandler::TIdIOHandler(TComponent* AOwner) : TIdComponent(AOwner) {}

TIdIOHandler::~TIdIOHandler() {
  TIdIOHandler::CloseHandler();
}

void TIdIOHandler::PrepareAccepted() {}

void TIdIOHandler::CloseHandler() {
  FIsOpen = false;
}

void TIdIOHandler::ConnectTo(const std::string& /*AHost*/, int /*APort*/,
                             const std::string& /*ABoundIP*/, int /*ABoundPort*/,
                             int /*ABoundPortMin*/, int /*ABoundPortMax*/, int /*ATimeout*/) {}

bool TIdIOHandler::HandlerConnected() {
  return FIsOpen;
}

void TIdIOHandler::OpenHandler() {
  FIsOpen = true;
}
