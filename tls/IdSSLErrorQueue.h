// OpenSSL's error queue as text, for the reason of a TLS exception.
#pragma once

#include <string>

#include "tls/IdSSLExceptions.h"

// Every entry of the calling thread's queue, oldest first, in OpenSSL's
// own form ("error:0A000086:SSL routines::certificate verify failed"),
// joined by "; ", and the queue emptied. Empty when OpenSSL recorded
// nothing. Only with OpenSSL loaded.
std::string TakeErrorQueueText();

// Raises E with its fixed message and the queue's text as its reason.
template <class E>
[[noreturn]] void RaiseWithErrorQueue() {
  E error;
  error.SetReason(TakeErrorQueueText());
  throw error;
}
