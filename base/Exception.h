// Root of every exception the system raises, and the platform's own errors.
#pragma once

#include <exception>
#include <string>
#include <utility>

// The general exception with a message text. Every exception class of the
// system derives from it; catch (const Exception&) sees them all.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  ~Exception() override = default;

  const std::string& Message() const { return FMessage; }
  void SetMessage(std::string message) { FMessage = std::move(message); }
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  std::string FMessage;
};

// Conversion failures: an invalid integer text, or a copy between classes
// that do not know each other ("Cannot assign a %s to a %s").
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A failed internal consistency check (see base/Assert.h).
class EAssertionFailed : public Exception {
 public:
  using Exception::Exception;
};

// Misuse of a string list: index out of range, duplicates refused.
class EStringListError : public Exception {
 public:
  using Exception::Exception;
};

// Misuse of a collection: index out of range.
class EListError : public Exception {
 public:
  using Exception::Exception;
};

// A stream operation that could not be carried out (short read, file open).
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
