/*
 * Turns bytes into 64-character text and back. EncodeText wraps a string in a memory stream and
 * passes it to the virtual Encode. The 3-to-4 encoder reads the stream in blocks, writes four
 * table characters per 3-byte group, and pads the last group with FillChar. The 4-to-3 decoder
 * maps characters through a 127-entry table back to 6-bit values and drops the bytes that fill
 * characters mark. A descendant must supply the coding table or the decode table, plus FillChar,
 * before either coder is used.
 */
#include "http/IdCoder3to4.h"

#include <algorithm>

#include "base/Assert.h"
#include "base/Format.h"
#include "util/IdGlobal.h"

TIdEncoder::TIdEncoder(TComponent* AOwner) : TIdBaseComponent(AOwner) {}

std::string TIdEncoder::EncodeText(std::string_view AText) {
  TIdReadMemoryStream stream;
  stream.AttachBlock(AText.data(), int64_t(AText.size()));
  return Encode(stream, EncodeToEnd);
}

TIdDecoder::TIdDecoder(TComponent* AOwner) : TIdBaseComponent(AOwner) {}

TIdEncoder3to4::TIdEncoder3to4(TComponent* AOwner) : TIdEncoder(AOwner) {}

void TIdEncoder3to4::EncodeGroup(uint8_t b1, uint8_t b2, uint8_t b3, char* AOut) const {
  // Splits 24 bits into four 6-bit indices: 'a', ':', 'b' give 24, 19, 41, 34, which are "YTpi" in
  // the Base64 table.
  AOut[0] = FCodingTable[b1 >> 2];
  AOut[1] = FCodingTable[((b1 & 3) << 4) | (b2 >> 4)];
  AOut[2] = FCodingTable[((b2 & 15) << 2) | (b3 >> 6)];
  AOut[3] = FCodingTable[b3 & 63];
}

// The input is read in blocks of whole groups, so a string wrapped by
// EncodeText is never copied as a whole.
std::string TIdEncoder3to4::Encode(TStream& ASrcStream, int32_t ABytes) {
  // Only EncodeToEnd may leave a short final group; any explicit count must be a multiple of 3.
  if (ABytes != EncodeToEnd && ABytes % 3 != 0) throw EIdException("Uneven size in Encode.");
  // A position past the end counts as nothing left, not as a negative count.
  int64_t left = std::max<int64_t>(0, ASrcStream.Size() - ASrcStream.Position());
  int64_t n = std::min<int64_t>(ABytes, left);
  // An empty input, or a zero count, gives an empty string.
  if (n <= 0) return {};

  // Every started group takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  int64_t expected = (n + 2) / 3 * 4;
  std::string result(size_t(expected), '\0');
  // 3072 is a multiple of 3, so no group spans two reads; only the last chunk can end with a short
  // group.
  uint8_t block[3 * 1024];
  int64_t in = 0;
  int64_t out = 0;
  while (in < n) {
    int64_t chunk = std::min<int64_t>(sizeof(block), n - in);
    ASrcStream.ReadBuffer(block, chunk);
    for (int64_t k = 0; k < chunk; k += 3) {
      // The group's real byte count is 3, except possibly in the final group, where it can be 1 or
      // 2.
      int64_t real = std::min<int64_t>(3, chunk - k);
      uint8_t b1 = block[k];
      uint8_t b2 = real > 1 ? block[k + 1] : 0;
      // Missing bytes read as 0, so the unused low bits of the last real character are zero.
      uint8_t b3 = real > 2 ? block[k + 2] : 0;
      in += 3;
      CheckAssert(out + 4 <= expected,
                  Format("TIdEncoder3to4.Encode: Calculated length exceeded (expected %d, about "
                         "to go %d at offset %d of %d",
                         expected, out + 4, in, n),
                  "IdCoder3to4", 211);
      EncodeGroup(b1, b2, b3, &result[size_t(out)]);
      if (real == 2) result[size_t(out + 3)] = FillChar;
      // One real byte leaves two fill characters, and two leave one: "ab" gives "YWI=".
      if (real == 1) result[size_t(out + 2)] = result[size_t(out + 3)] = FillChar;
      out += 4;
    }
  }
  CheckAssert(out == expected,
              Format("TIdEncoder3to4.Encode: Calculated length not met (expected %d, finished at "
                     "%d, Bufsize = %d",
                     expected, out, n),
              "IdCoder3to4", 221);
  return result;
}

TIdDecoder4to3::TIdDecoder4to3(TComponent* AOwner) : TIdDecoder(AOwner) {
  // Every entry starts as 255 until a descendant builds its table.
  std::fill(std::begin(FDecodeTable), std::end(FDecodeTable), uint8_t(255));
}

void TIdDecoder4to3::BuildDecodeTable(std::string_view ACodingTable, TDecodeTable& ADecodeTable) {
  // Cleared first, so codes from an earlier table do not linger.
  std::fill(std::begin(ADecodeTable), std::end(ADecodeTable), uint8_t(255));
  // Entry code - 1 holds the character's position: 'A' (65) sets entry 64 to 0.
  for (size_t i = 0; i < ACodingTable.size(); ++i) {
    auto code = static_cast<unsigned char>(ACodingTable[i]);
    // Only the codes 1..127 have an entry.
    if (code >= 1 && code <= 127) ADecodeTable[code - 1] = uint8_t(i);
  }
}

uint8_t TIdDecoder4to3::Lookup(char c) const {
  auto code = static_cast<unsigned char>(c);
  // Code 0 and the codes 128 to 255 map to 255.
  return code >= 1 && code <= 127 ? FDecodeTable[code - 1] : uint8_t(255);
}

void TIdDecoder4to3::DecodeToStream(std::string_view AText, TStream& ADestStream) {
  // An empty text passes and writes nothing.
  if (AText.size() % 4 != 0) throw EIdException("Uneven size in DecodeToStream.");
  std::string bytes;
  bytes.reserve(AText.size() / 4 * 3);
  for (size_t i = 0; i < AText.size(); i += 4) {
    // With the MIME table, a fill character looks up as 255, and its bits land only in the bytes
    // dropped below.
    uint32_t v = (uint32_t(Lookup(AText[i])) << 18) | (uint32_t(Lookup(AText[i + 1])) << 12) |
                 (uint32_t(Lookup(AText[i + 2])) << 6) | uint32_t(Lookup(AText[i + 3]));
    bytes += char((v >> 16) & 255);
    // A fill in the third place keeps one byte, and a fill in the fourth place keeps two: "YWI="
    // gives "ab".
    if (AText[i + 2] == FillChar) continue;
    bytes += char((v >> 8) & 255);
    if (AText[i + 3] == FillChar) continue;
    bytes += char(v & 255);
  }
  // All bytes are written in one call, and only if there are any.
  if (!bytes.empty()) ADestStream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}
