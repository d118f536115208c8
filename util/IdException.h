// Root of the network layers' exceptions.
#pragma once

#include "base/Exception.h"

class EIdException : public Exception {
 public:
  using Exception::Exception;
};

// Exceptions that signal an expected end rather than an error (a peer that
// closed gracefully); callers may catch them to stop quietly.
class EIdSilentException : public EIdException {
 public:
  using EIdException::EIdException;
};
