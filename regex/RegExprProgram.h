// The compiled program: opcodes, node layout and the start analysis.
//
// A program is one block of bytes: the marker 0xD8, then nodes. Every node
// is a 5-byte header (opcode, then a signed little-endian 32-bit link to
// the next node, relative to this node; 0 = no next node) followed by its
// operands. Relative links make the block position-independent, so it can
// be copied or compared as plain bytes.
//
// Every reading and writing of a node's fields goes through the accessors
// below, the writers beside the readers; the readers of operands check the
// opcode in debug builds, so a pass that takes one node for another stops
// there instead of reading stray bytes.
#pragma once

#include <array>
#include <cassert>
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
  return uint8_t(opGroupOpenFirst - 1 + n);
}
constexpr uint8_t GroupCloseOp(int n) {
  return uint8_t(opGroupCloseFirst - 1 + n);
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
// 0 (the marker) stands for "no node". Every reading of a node's operands
// goes through these, so the layout is written down here only.
constexpr size_t LinkOffset = 1;  // the link follows the opcode

inline uint8_t OpOf(const uint8_t* program, size_t node) {
  return program[node];
}
inline int32_t LinkOf(const uint8_t* program, size_t node) {
  return ReadInt32(program + node + LinkOffset);
}
inline size_t NextNode(const uint8_t* program, size_t node) {
  int32_t link = LinkOf(program, node);
  return link == 0 ? 0 : size_t(ptrdiff_t(node) + link);
}
inline size_t Operand(size_t node) {
  return node + NodeHeaderSize;
}

// A node's header: the opcode and no next node yet.
inline void WriteNodeHeader(uint8_t* program, size_t node, uint8_t op) {
  program[node] = op;
  WriteInt32(program + node + LinkOffset, 0);
}
// Links node to target (0: no next node).
inline void SetNextNode(uint8_t* program, size_t node, size_t target) {
  WriteInt32(program + node + LinkOffset,
             target == 0 ? 0 : int32_t(ptrdiff_t(target) - ptrdiff_t(node)));
}

// Operand layouts.
//  opRepeatRange(Lazy): minimum, maximum, then the simple operand node.
//  opLoop(Lazy): minimum, maximum, back offset to the first body node.
constexpr size_t CountMinOffset = 0;
constexpr size_t CountMaxOffset = 4;
constexpr size_t LoopBackOffset = 8;
constexpr size_t RangeCountsSize = 8;
constexpr size_t LoopOperandSize = 12;
constexpr size_t TinySetSize = 3;
constexpr size_t ByteSetSize = 32;

// Group number 1..14 of an opGroupOpen or opGroupClose opcode.
constexpr int GroupNumberOf(uint8_t op) {
  return op >= opGroupCloseFirst ? op - (opGroupCloseFirst - 1) : op - (opGroupOpenFirst - 1);
}

constexpr bool IsSimpleRepeat(uint8_t op) {
  return op == opStar || op == opPlus || op == opRepeatRange || op == opStarLazy ||
         op == opPlusLazy || op == opRepeatRangeLazy;
}
constexpr bool IsGreedyOp(uint8_t op) {
  return op == opStar || op == opPlus || op == opRepeatRange;
}
constexpr bool IsBackRefOp(uint8_t op) {
  return op == opBackRef || op == opBackRefNoCase;
}
constexpr bool IsLiteralOp(uint8_t op) {
  return op == opLiteral || op == opLiteralNoCase;
}
constexpr bool IsClassOp(uint8_t op) {
  return op == opByteSet || op == opTinySet || op == opTinySetNot || op == opDigit ||
         op == opNonDigit;
}
constexpr bool IsLoopOp(uint8_t op) {
  return op == opLoop || op == opLoopLazy;
}

// Literal bytes, NUL-terminated; length 0 for the escape \x00, which
// stores a NUL and so matches only at the input end.
inline const uint8_t* LiteralBytes(const uint8_t* program, size_t node) {
  assert(IsLiteralOp(OpOf(program, node)));
  return program + Operand(node);
}
inline size_t LiteralLength(const uint8_t* program, size_t node) {
  return std::strlen(reinterpret_cast<const char*>(LiteralBytes(program, node)));
}

// The three bytes of opTinySet(Not), or the bitmap of opByteSet.
inline const uint8_t* ClassBytes(const uint8_t* program, size_t node) {
  assert(OpOf(program, node) == opTinySet || OpOf(program, node) == opTinySetNot ||
         OpOf(program, node) == opByteSet);
  return program + Operand(node);
}
inline bool BitmapHas(const uint8_t* bitmap, uint8_t b) {
  return (bitmap[b >> 3] >> (b & 7)) & 1;
}

inline int BackRefGroup(const uint8_t* program, size_t node) {
  assert(IsBackRefOp(OpOf(program, node)));
  return program[Operand(node)];
}

// A simple repeat: its counts and the node it repeats.
struct TSimpleRepeat {
  int32_t Min;
  int32_t Max;
  size_t Operand;
};
inline TSimpleRepeat SimpleRepeatOf(const uint8_t* program, size_t node) {
  assert(IsSimpleRepeat(OpOf(program, node)));
  const uint8_t* operand = program + Operand(node);
  switch (OpOf(program, node)) {
    case opStar:
    case opStarLazy:
      return {0, MaxRepeatCount, Operand(node)};
    case opPlus:
    case opPlusLazy:
      return {1, MaxRepeatCount, Operand(node)};
    default:
      return {ReadInt32(operand + CountMinOffset), ReadInt32(operand + CountMaxOffset),
              Operand(node) + RangeCountsSize};
  }
}

// An opLoop or opLoopLazy node: its counts and the first node of its body.
struct TCountedLoop {
  int32_t Min;
  int32_t Max;
  size_t Body;
};
inline TCountedLoop CountedLoopOf(const uint8_t* program, size_t node) {
  assert(IsLoopOp(OpOf(program, node)));
  const uint8_t* operand = program + Operand(node);
  return {ReadInt32(operand + CountMinOffset), ReadInt32(operand + CountMaxOffset),
          size_t(ptrdiff_t(node) + ReadInt32(operand + LoopBackOffset))};
}

// The writers of the two counted forms, for a node whose header is written
// and whose operand bytes are reserved.
inline void SetRangeCounts(uint8_t* program, size_t node, int32_t min, int32_t max) {
  assert(OpOf(program, node) == opRepeatRange || OpOf(program, node) == opRepeatRangeLazy);
  WriteInt32(program + Operand(node) + CountMinOffset, min);
  WriteInt32(program + Operand(node) + CountMaxOffset, max);
}
inline void SetCountedLoop(uint8_t* program, size_t node, const TCountedLoop& loop) {
  assert(IsLoopOp(OpOf(program, node)));
  WriteInt32(program + Operand(node) + CountMinOffset, loop.Min);
  WriteInt32(program + Operand(node) + CountMaxOffset, loop.Max);
  WriteInt32(program + Operand(node) + LoopBackOffset,
             int32_t(ptrdiff_t(loop.Body) - ptrdiff_t(node)));
}

// An opAlternative followed by another one: a choice between branches.
// A lone opAlternative just goes on with the node inside it.
inline bool IsChoice(const uint8_t* program, size_t node) {
  size_t next = NextNode(program, node);
  return next != 0 && OpOf(program, next) == opAlternative;
}
// The first node of an alternative's branch.
inline size_t BranchOf(size_t alternative) {
  return Operand(alternative);
}

// Bytes a node takes, operands included (a simple repeat holds its operand
// node). Lets a pass visit every node of a program in order.
inline size_t NodeSize(const uint8_t* program, size_t node) {
  switch (OpOf(program, node)) {
    case opLiteral:
    case opLiteralNoCase: {
      // The escape \x00 stores one NUL byte before the terminator; every
      // other literal holds at least one non-NUL byte.
      size_t length = LiteralLength(program, node);
      return NodeHeaderSize + (length == 0 ? 1 : length) + 1;
    }
    case opStar:
    case opPlus:
    case opStarLazy:
    case opPlusLazy:
    case opRepeatRange:
    case opRepeatRangeLazy: {
      size_t operand = SimpleRepeatOf(program, node).Operand;
      return operand - node + NodeSize(program, operand);
    }
    case opLoop:
    case opLoopLazy:
      return NodeHeaderSize + LoopOperandSize;
    case opTinySet:
    case opTinySetNot:
      return NodeHeaderSize + TinySetSize;
    case opByteSet:
      return NodeHeaderSize + ByteSetSize;
    case opBackRef:
    case opBackRefNoCase:
      return NodeHeaderSize + 1;
    default:
      return NodeHeaderSize;
  }
}

// Calls visit(node) for every node of the program in order of its bytes.
template <class Visit>
void ForEachNode(const uint8_t* program, size_t size, Visit&& visit) {
  for (size_t node = 1; node < size; node += NodeSize(program, node))
    visit(node);
}

// Whether op is one of the opcodes a program may hold.
constexpr bool IsKnownOpcode(uint8_t op) {
  switch (op) {
    case 4:
    case 5:
    case 14:
    case 15:
    case 16:
    case 17:
    case 21:
    case 22:
    case 39:
    case 54:
      return false;
    default:
      return op <= opGroupCloseLast;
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
