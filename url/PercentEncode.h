// The URL Standard's percent-encode sets and UTF-8 percent-encoding.
//
// Input bytes are taken as UTF-8: a well-formed non-ASCII sequence is
// encoded byte by byte, a malformed one as the bytes of U+FFFD, exactly as
// if the text had first gone through a UTF-8 decoder. Every set holds all
// non-ASCII code points, so no other byte above 0x7E survives unencoded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Each set includes the ones above it, except that the query set does not
// include the fragment set's "`".
enum class TEncodeSet : uint8_t {
  C0Control = 1 << 0,     // C0 controls and everything above "~"
  Fragment = 1 << 1,      // + space " < > `
  Query = 1 << 2,         // C0 control + space " # < >
  SpecialQuery = 1 << 3,  // query + '
  Path = 1 << 4,          // query + ? ^ ` { }
  Userinfo = 1 << 5,      // path + / : ; = @ [ \ ] |
  Component = 1 << 6,     // userinfo + $ % & + ,
};

// True when the ASCII byte AByte is in ASet (bytes above 0x7E always are).
bool InEncodeSet(uint8_t AByte, TEncodeSet ASet);

// Appends AText to AOut with every byte of ASet percent-encoded as "%XX".
void AppendPercentEncoded(std::string& AOut, std::string_view AText, TEncodeSet ASet);

// Appends the bytes of the UTF-8 sequence at APos of AText (AText[APos] >=
// 0x80) percent-encoded, or those of U+FFFD when it is malformed; returns
// how many bytes of AText it took.
size_t AppendEncodedUtf8Sequence(std::string& AOut, std::string_view AText, size_t APos);

// "%XX" with upper-case hex digits.
void AppendPercentEncodedByte(std::string& AOut, uint8_t AByte);

// The bytes of AText with each "%" followed by two hex digits replaced by
// the byte they name; other "%" stay as they are.
std::string PercentDecode(std::string_view AText);

bool IsAsciiHexDigit(char c);
// The value of an ASCII hex digit.
uint8_t HexDigitValue(char c);
