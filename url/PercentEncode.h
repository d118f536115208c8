// The URL Standard's percent-encode sets and UTF-8 percent-encoding.
//
// Input bytes are taken as UTF-8: a well-formed non-ASCII sequence is
// encoded byte by byte, a malformed one as the bytes of U+FFFD, exactly as
// if the text had first gone through a UTF-8 decoder. Every set holds all
// non-ASCII code points, so no other byte above 0x7E survives unencoded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Each set includes the ones above it, except that the query set does not
// include the fragment set's "`".
enum class TEncodeSet : uint8_t {
  C0Control,     // C0 controls and everything above "~"
  Fragment,      // + space " < > `
  Query,         // C0 control + space " # < >
  SpecialQuery,  // query + '
  Path,          // query + ? ^ ` { }
  Userinfo,      // path + / : ; = @ [ \ ] |
  Component,     // userinfo + $ % & + ,
};

constexpr bool EncodeSetHolds(TEncodeSet ASet, uint8_t AByte) {
  if (AByte < 0x20 || AByte > 0x7E) return true;
  std::string_view extra;
  switch (ASet) {
    case TEncodeSet::C0Control:
      return false;
    case TEncodeSet::Fragment:
      extra = " \"<>`";
      break;
    case TEncodeSet::Query:
      extra = " \"#<>";
      break;
    case TEncodeSet::SpecialQuery:
      extra = " \"#<>'";
      break;
    case TEncodeSet::Path:
      extra = " \"#<>?^`{}";
      break;
    case TEncodeSet::Userinfo:
      extra = " \"#<>?^`{}/:;=@[\\]|";
      break;
    case TEncodeSet::Component:
      extra = " \"#<>?^`{}/:;=@[\\]|$%&+,";
      break;
  }
  return extra.find(static_cast<char>(AByte)) != std::string_view::npos;
}

// What a scan over one URL component does with each byte: copy it,
// percent-encode it, or stop before it (the component ends there).
enum class TByteAction : uint8_t { Copy, Encode, Stop };
using TComponentScan = std::array<TByteAction, 256>;

// The scan that encodes ASet and stops at the bytes of AStops (ASCII only,
// so a stop never falls inside a UTF-8 sequence).
constexpr TComponentScan MakeComponentScan(TEncodeSet ASet, std::string_view AStops = {}) {
  TComponentScan scan{};
  for (int c = 0; c < 256; ++c) {
    if (EncodeSetHolds(ASet, static_cast<uint8_t>(c))) scan[c] = TByteAction::Encode;
  }
  for (const char c : AStops)
    scan[static_cast<uint8_t>(c)] = TByteAction::Stop;
  return scan;
}

// Appends AText to AOut with every byte of ASet percent-encoded as "%XX".
void AppendPercentEncoded(std::string& AOut, std::string_view AText, TEncodeSet ASet);

// Appends AText from APos up to its first stop byte as AScan says; returns
// the index of that byte, or AText.size(). One pass finds a component's end
// and encodes it.
size_t AppendPercentEncodedUntil(std::string& AOut, std::string_view AText, size_t APos,
                                 const TComponentScan& AScan);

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
