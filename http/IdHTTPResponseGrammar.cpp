#include "http/IdHTTPResponseGrammar.h"

#include "base/Format.h"

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Blanks, tabs, visible bytes and obs-text: what a reason phrase or a
// field value may hold.
bool IsTextChar(char c) {
  auto b = static_cast<unsigned char>(c);
  return b == '\t' || (b >= 0x20 && b != 0x7f);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

[[noreturn]] void RaiseMalformed(const char* ARule, std::string_view ALine) {
  throw EIdHTTPMalformedResponse(Format("%s: %s", ARule, std::string(ALine)));
}

// Reads a text from its start; each step moves past what it accepts.
class Cursor {
 public:
  explicit Cursor(std::string_view AText) : FText(AText) {}

  bool AtEnd() const { return FPos >= FText.size(); }
  bool Take(char c) {
    if (AtEnd() || FText[FPos] != c) return false;
    ++FPos;
    return true;
  }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(FText[FPos]))
      ++FPos;
  }
  bool TakeToken() {
    size_t start = FPos;
    while (!AtEnd() && IsTokenChar(FText[FPos]))
      ++FPos;
    return FPos > start;
  }
  // DQUOTE *( qdtext / quoted-pair ) DQUOTE
  bool TakeQuotedString() {
    if (!Take('"')) return false;
    while (!AtEnd()) {
      char c = FText[FPos++];
      if (c == '"') return true;
      if (c == '\\') {
        if (AtEnd() || !IsTextChar(FText[FPos])) return false;
        ++FPos;
      } else if (!IsTextChar(c)) {
        return false;
      }
    }
    return false;
  }

 private:
  std::string_view FText;
  size_t FPos = 0;
};

}  // namespace

bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c)) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

void CheckStatusLine(std::string_view ALine) {
  constexpr const char* kRule = "Invalid status line";
  // "HTTP/1.x 200" is 12 bytes.
  if (ALine.size() < 12 || ALine.substr(0, 7) != "HTTP/1." || !IsDigit(ALine[7]) ||
      ALine[8] != ' ' || !IsDigit(ALine[9]) || !IsDigit(ALine[10]) || !IsDigit(ALine[11])) {
    RaiseMalformed(kRule, ALine);
  }
  std::string_view rest = ALine.substr(12);
  if (rest.empty()) return;
  if (rest[0] != ' ') RaiseMalformed(kRule, ALine);
  for (char c : rest) {
    if (!IsTextChar(c)) RaiseMalformed(kRule, ALine);
  }
}

void CheckHeaderLine(std::string_view ALine, bool AFirst) {
  constexpr const char* kRule = "Invalid header line";
  if (!ALine.empty() && IsBlank(ALine[0])) {
    // A folded continuation of the line before; before the first header
    // line there is nothing it could continue.
    if (AFirst) RaiseMalformed(kRule, ALine);
  } else {
    size_t colon = ALine.find(':');
    if (colon == 0 || colon == std::string_view::npos) RaiseMalformed(kRule, ALine);
    for (char c : ALine.substr(0, colon)) {
      if (!IsTokenChar(c)) RaiseMalformed(kRule, ALine);
    }
  }
  // A NUL or a bare CR would end the value early for one reader and not for
  // another (RFC 9110 5.5).
  if (ALine.find_first_of(std::string_view("\0\r", 2)) != std::string_view::npos) {
    RaiseMalformed(kRule, ALine);
  }
}

bool IsChunkExtensionList(std::string_view AText) {
  Cursor at(AText);
  for (;;) {
    at.SkipBlanks();
    if (at.AtEnd()) return AText.empty();
    if (!at.Take(';')) return false;
    at.SkipBlanks();
    if (!at.TakeToken()) return false;
    at.SkipBlanks();
    if (at.Take('=')) {
      at.SkipBlanks();
      if (!at.TakeToken() && !at.TakeQuotedString()) return false;
      at.SkipBlanks();
    }
    if (at.AtEnd()) return true;
  }
}
