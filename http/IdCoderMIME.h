// Base64 with the standard alphabet and "=" as fill character (RFC 4648,
// section 4): no line breaks, no other characters.
#pragma once

#include <string_view>

#include "http/IdCoder3to4.h"

class TIdEncoderMIME : public TIdEncoder3to4 {
 public:
  explicit TIdEncoderMIME(TComponent* AOwner = nullptr);
};

class TIdDecoderMIME : public TIdDecoder4to3 {
 public:
  explicit TIdDecoderMIME(TComponent* AOwner = nullptr);
};

// The Base64 alphabet.
inline constexpr std::string_view Base64CodingTable =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
