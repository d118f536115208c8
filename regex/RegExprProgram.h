// The compiled program: opcodes, node layout and the start analysis.
//
// A program is one block of bytes: the marker 0xD8, then nodes. Every node
// is a 5-byte header (opcode, then a signed little-endian 32-bit link to
// the next node, relative to this node; 0 = no next node) followed by its
// operands. Relative links make the block position-independent, so it can
// be copied or compared as plain bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace regexprogram {

constexpr uint8_t ProgramMarker = 0xD8;
constexpr size_t NodeHeaderSize = 5;            // opcode + link
constexpr int32_t MaxBracesCount = 2147483646;  // {n,} and the counted forms of * and +
constexpr int32_t MaxRepeatCount = 2147483647;  // the simple * and +
constexpr int NumSubExps = 15;                  // register 0 and groups 1..14
constexpr int LoopStackSize = 10;               // nesting levels of counted loops

enum TOpcode : uint8_t {
  opSucceed = 0,
  opInputStart = 1,
  opInputEnd = 2,
  opAnyByte = 3,
  opAlternative = 6,
  opLoopBack = 7,
  opLiteral = 8,
  opEmpty = 9,
  opStar = 10,
  opPlus = 11,
  opDigit = 12,
  opNonDigit = 13,
  opRepeatRange = 18,
  opNoOp = 19,
  opLiteralNoCase = 20,
  opLoopEntry = 23,
  opLoop = 24,
  opTinySet = 25,
  opTinySetNot = 26,
  opByteSet = 27,
  opBackRef = 28,
  opBackRefNoCase = 29,
  opStarLazy = 30,
  opPlusLazy = 31,
  opRepeatRangeLazy = 32,
  opLoopLazy = 33,
  opLineStart = 34,
  opLineEnd = 35,
  opAnyInLine = 36,
  opWordBoundary = 37,
  opNotWordBoundary = 38,
  opGroupOpenFirst = 40,  // opGroupOpen for group n is 39 + n
  opGroupOpenLast = 53,
  opGroupCloseFirst = 55,  // opGroupClose for group n is 54 + n
  opGroupCloseLast = 68,
};

constexpr uint8_t GroupOpenOp(int n) {
  return uint8_t(39 + n);
}
constexpr uint8_t GroupCloseOp(int n) {
  return uint8_t(54 + n);
}
constexpr bool IsGroupOpen(uint8_t op) {
  return op >= opGroupOpenFirst && op <= opGroupOpenLast;
}
constexpr bool IsGroupClose(uint8_t op) {
  return op >= opGroupCloseFirst && op <= opGroupCloseLast;
}

// Flags a parsed element reports to its parent.
enum TCompileFlags : uint32_t {
  HasWidth = 1,          // cannot match the empty string
  IsSimple = 2,          // one node matching exactly one byte
  StartsWithRepeat = 4,  // begins with a * or + style repeat
};

inline int32_t ReadInt32(const uint8_t* p) {
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return int32_t(v);
}

inline void WriteInt32(uint8_t* p, int32_t value) {
  uint32_t v = uint32_t(value);
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Node accessors over a program block; nodes are byte offsets into it and
// 0 (the marker) stands for "no node".
inline uint8_t OpOf(const uint8_t* program, size_t node) {
  return program[node];
}
inline int32_t LinkOf(const uint8_t* program, size_t node) {
  return ReadInt32(program + node + 1);
}
inline size_t NextNode(const uint8_t* program, size_t node) {
  int32_t link = LinkOf(program, node);
  return link == 0 ? 0 : size_t(ptrdiff_t(node) + link);
}
inline size_t Operand(size_t node) {
  return node + NodeHeaderSize;
}

// Bytes a node takes, operands included (a simple repeat holds its operand
// node). Lets a pass visit every node of a program in order.
inline size_t NodeSize(const uint8_t* program, size_t node) {
  const uint8_t* operand = program + Operand(node);
  switch (OpOf(program, node)) {
    case opLiteral:
    case opLiteralNoCase: {
      // The escape \x00 stores one NUL byte before the terminator; every
      // other literal holds at least one non-NUL byte.
      size_t length = std::strlen(reinterpret_cast<const char*>(operand));
      return NodeHeaderSize + (length == 0 ? 1 : length) + 1;
    }
    case opStar:
    case opPlus:
    case opStarLazy:
    case opPlusLazy:
      return NodeHeaderSize + NodeSize(program, Operand(node));
    case opRepeatRange:
    case opRepeatRangeLazy:
      return NodeHeaderSize + 8 + NodeSize(program, Operand(node) + 8);
    case opLoop:
    case opLoopLazy:
      return NodeHeaderSize + 12;
    case opTinySet:
    case opTinySetNot:
      return NodeHeaderSize + 3;
    case opByteSet:
      return NodeHeaderSize + 32;
    case opBackRef:
    case opBackRefNoCase:
      return NodeHeaderSize + 1;
    default:
      return NodeHeaderSize;
  }
}

// 256 bits, one per byte value.
struct TByteSet {
  std::array<uint8_t, 32> Bits{};

  bool Has(uint8_t b) const { return (Bits[b >> 3] >> (b & 7)) & 1; }
  void Add(uint8_t b) { Bits[b >> 3] |= uint8_t(1u << (b & 7)); }
  void AddAll() { Bits.fill(0xFF); }
  void Clear() { Bits.fill(0); }
  void Merge(const TByteSet& other) {
    for (size_t i = 0; i < Bits.size(); ++i)
      Bits[i] |= other.Bits[i];
  }
  bool All() const {
    for (uint8_t b : Bits)
      if (b != 0xFF) return false;
    return true;
  }
  size_t Count() const {
    size_t n = 0;
    for (int i = 0; i < 256; ++i)
      n += Has(uint8_t(i));
    return n;
  }
};

// What the search knows about where a match can start.
struct TStartAnalysis {
  uint8_t FirstLiteralByte = 0;  // every match begins with it; 0 = none
  bool AnchoredAtStart = false;  // only a match at the first byte of the input
  size_t RequiredLiteral = 0;    // offset of the bytes in the program; 0 = none
  int32_t RequiredLiteralLength = 0;
  TByteSet StartByteSet;  // NUL stands for a match at the input end
};

}  // namespace regexprogram
