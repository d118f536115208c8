/*
 * Turns any bytes into a quoted JSON string. JsonString copies ASCII, escaping quotes, backslashes
 * and control bytes. At each byte from 0x80 up it asks Utf8Length for a valid sequence and copies
 * that sequence whole, or else escapes that one byte with AppendEscape and moves on by one.
 */
#include "app/cli/CliJson.h"

#include <cstdint>

namespace {

// The length of the valid UTF-8 sequence at AText[APos], 0 when there is
// none (overlong forms, surrogates and code points past U+10FFFF are not
// valid).
size_t Utf8Length(std::string_view AText, size_t APos) {
  const uint8_t lead = uint8_t(AText[APos]);
  size_t length;
  uint32_t min;
  uint32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, cp = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid.
  if (APos + length > AText.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const uint8_t next = uint8_t(AText[APos + i]);
    if ((next & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (next & 0x3F);
  }
  // E0 80 80, for example, decodes to 0, under the 0x800 floor, so the overlong form is refused.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

void AppendEscape(std::string& AOut, uint8_t AByte) {
  static constexpr char Hex[] = "0123456789abcdef";
  AOut += "\\u00";
  AOut += Hex[AByte >> 4];
  AOut += Hex[AByte & 0xF];
}

}  // namespace

std::string JsonString(std::string_view AText) {
  std::string out = "\"";
  for (size_t i = 0; i < AText.size();) {
    const uint8_t c = uint8_t(AText[i]);
    if (c >= 0x80) {
      const size_t length = Utf8Length(AText, i);
      if (length == 0) {
        AppendEscape(out, c);
        ++i;
      } else {
        out.append(AText.substr(i, length));
        i += length;
      }
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      AppendEscape(out, c);
    } else {
      out += char(c);
    }
    ++i;
  }
  return out + "\"";
}
