// The failure of a response that passes one of the client's limits on
// what a server may send: the size and line count of a head, the number of
// interim responses, the cookies one response stores. The message names
// the limit and the setting that holds it.
#pragma once

#include "util/IdException.h"

class EIdHTTPLimitExceeded : public EIdException {
 public:
  using EIdException::EIdException;
};
