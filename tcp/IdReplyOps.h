// Numeric replies of line-and-code protocols: the error a connection
// raises for a reply code it does not accept. The operations themselves
// are members of TIdTCPConnection (ReadReply, CheckReplyCode, SendCommand,
// RaiseReplyError, ReadReplyLines) and live in IdReplyOps.cpp.
#pragma once

#include <string>

#include "util/IdException.h"

// A reply code outside the accepted ones; the message is the reply's text
// lines, each followed by CR LF.
class EIdProtocolReplyError : public EIdException {
 public:
  EIdProtocolReplyError(int AReplyCode, std::string AMessage)
      : EIdException(std::move(AMessage)), FReplyCode(AReplyCode) {}
  int ReplyCode() const { return FReplyCode; }

 private:
  int FReplyCode;
};
