// Exceptions of the socket stack.
#pragma once

#include <string>

#include "util/IdException.h"

// A socket call failed. SocketErrorCode is the Winsock-style error number
// (10061 for a refused connect, 11001 for an unknown host, ...); the message
// is the stack's description of it ("Socket Error # %d\r\n%s").
class EIdSocketError : public EIdException {
 public:
  EIdSocketError(int AErrorCode, std::string AMessage)
      : EIdException(std::move(AMessage)), FSocketErrorCode(AErrorCode) {}
  int SocketErrorCode() const { return FSocketErrorCode; }

 private:
  int FSocketErrorCode;
};

// "Cannot allocate socket."
class EIdInvalidSocket : public EIdException {
 public:
  using EIdException::EIdException;
  EIdInvalidSocket() : EIdException("Cannot allocate socket.") {}
};

// "%s is not a valid service."
class EIdInvalidServiceName : public EIdException {
 public:
  using EIdException::EIdException;
};

// Failure to reach the sockets library. This back end calls the platform
// directly and never raises it; the class exists so that handlers written
// for other back ends still compile.
class EIdWS2StubError : public EIdException {
 public:
  // The message is ATitle, followed by ": " and the system's text for
  // ASystemErrorCode when that code is not 0.
  EIdWS2StubError(std::string ATitle, int ASystemErrorCode);
  const std::string& ErrorTitle() const { return FErrorTitle; }
  int SystemErrorCode() const { return FSystemErrorCode; }
  const std::string& SystemErrorText() const { return FSystemErrorText; }

 private:
  std::string FErrorTitle;
  int FSystemErrorCode;
  std::string FSystemErrorText;
};

class EIdStackError : public EIdException {
 public:
  using EIdException::EIdException;
};

// "Winsock Initialization Error."
class EIdStackInitializationFailed : public EIdStackError {
 public:
  using EIdStackError::EIdStackError;
  EIdStackInitializationFailed() : EIdStackError("Winsock Initialization Error.") {}
};

// "Set Size Exceeded."
class EIdStackSetSizeExceeded : public EIdStackError {
 public:
  using EIdStackError::EIdStackError;
  EIdStackSetSizeExceeded() : EIdStackError("Set Size Exceeded.") {}
};

// "%s is not a valid IP address."
class EIdInvalidIPAddress : public EIdStackError {
 public:
  using EIdStackError::EIdStackError;
  // The exception for AText, with the message formatted.
  static EIdInvalidIPAddress ForText(const std::string& AText);
};
