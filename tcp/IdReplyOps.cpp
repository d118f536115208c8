// The numeric-reply operations of TIdTCPConnection.
#include <algorithm>

#include "tcp/IdReplyOps.h"
#include "tcp/IdTCPConnection.h"
#include "util/IdGlobal.h"

namespace {

// ReadNonEmptyLine's limit of blank lines: in effect none.
constexpr int kAnyNumberOfLines = 2147483647;

}  // namespace

void TIdTCPConnection::ReadReplyLines() {
  TStringList lines;
  std::string line = ReadNonEmptyLine(kAnyNumberOfLines);
  lines.Add(line);
  // "250-first" opens a reply that ends with a line starting "250 ".
  if (line.size() > 3 && line[3] == '-') {
    const std::string endMarker = line.substr(0, 3) + " ";
    do {
      line = ReadNonEmptyLine(kAnyNumberOfLines);
      lines.Add(line);
    } while (line.size() >= 4 && !SameTextLocale(std::string_view(line).substr(0, 4), endMarker));
  }
  LastReply().ParseReplyLines(lines);
}

int16_t TIdTCPConnection::ReadReply(const std::vector<int16_t>& AAllowed) {
  ReadReplyLines();
  return CheckReplyCode(int16_t(LastReply().NumericCode()), AAllowed);
}

int16_t TIdTCPConnection::CheckReplyCode(int16_t ACode, const std::vector<int16_t>& AAllowed) {
  if (!AAllowed.empty() && std::find(AAllowed.begin(), AAllowed.end(), ACode) == AAllowed.end()) {
    RaiseReplyError();
  }
  return ACode;
}

void TIdTCPConnection::RaiseReplyError() {
  throw EIdProtocolReplyError(LastReply().NumericCode(), LastReply().Text().Text());
}

void TIdTCPConnection::RaiseReplyErrorAs(
    const std::function<void(const std::string& AMessage)>& AThrow) {
  AThrow(LastReply().Text().Text());
  // A thrower that did not throw still ends the operation with an error.
  throw EIdProtocolReplyError(LastReply().NumericCode(), LastReply().Text().Text());
}

int16_t TIdTCPConnection::SendCommand(std::string_view AText,
                                      const std::vector<int16_t>& AAllowed) {
  WriteLine(AText);
  return ReadReply(AAllowed);
}
