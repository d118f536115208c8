// The coder families: encoders that turn bytes into text of a 64-character
// alphabet (3 bytes to 4 characters) and decoders that turn it back.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "base/Stream.h"
#include "tcp/IdComponent.h"

// Abstract encoder.
class TIdEncoder : public TIdBaseComponent {
 public:
  // A count of EncodeToEnd means "up to the end of the stream".
  static constexpr int32_t EncodeToEnd = std::numeric_limits<int32_t>::max();

  explicit TIdEncoder(TComponent* AOwner = nullptr);

  // Encodes ABytes bytes (a multiple of 3, or EncodeToEnd) read from the
  // stream's current position.
  virtual std::string Encode(TStream& ASrcStream, int32_t ABytes = EncodeToEnd) = 0;
  // Encodes the bytes of AText, read in place.
  std::string EncodeText(std::string_view AText);
};

// Creates an encoder of class T without owner, encodes AText with it and
// frees it.
template <class T>
std::string EncodeWithClass(std::string_view AText) {
  T encoder(nullptr);
  return encoder.EncodeText(AText);
}

// Abstract decoder.
class TIdDecoder : public TIdBaseComponent {
 public:
  explicit TIdDecoder(TComponent* AOwner = nullptr);

  // Decodes AText and writes the bytes to ADestStream.
  virtual void DecodeToStream(std::string_view AText, TStream& ADestStream) = 0;
};

// Encodes groups of 3 bytes as 4 characters of CodingTable, completing the
// last group with FillChar.
class TIdEncoder3to4 : public TIdEncoder {
 public:
  std::string Encode(TStream& ASrcStream, int32_t ABytes = EncodeToEnd) override;

  const std::string& CodingTable() const { return FCodingTable; }
  char FillChar = '\0';

 protected:
  // Only descendants exist: each sets a 64-character coding table.
  explicit TIdEncoder3to4(TComponent* AOwner);

  // Character i of the table stands for the 6-bit value i.
  std::string FCodingTable;

 private:
  void EncodeGroup(uint8_t b1, uint8_t b2, uint8_t b3, char* AOut) const;
};

// Decodes groups of 4 characters into 3 bytes through a decode table.
class TIdDecoder4to3 : public TIdDecoder {
 public:
  // Entry c - 1 is the 6-bit value of character code c (1..127); 255 for
  // characters outside the coding table.
  using TDecodeTable = uint8_t[127];

  explicit TIdDecoder4to3(TComponent* AOwner = nullptr);

  void DecodeToStream(std::string_view AText, TStream& ADestStream) override;

  static void BuildDecodeTable(std::string_view ACodingTable, TDecodeTable& ADecodeTable);

  char FillChar = '\0';

 protected:
  TDecodeTable FDecodeTable;

 private:
  uint8_t Lookup(char c) const;
};
