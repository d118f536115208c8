// Compiler from expression text to the byte program of RegExprProgram.h.
//
// Two passes over the same text: the first only counts the bytes each
// node would take (and raises every syntax error), the second writes the
// nodes into a block of exactly that size. Nodes are addressed by their
// offset in the block; offset 0 (the marker) stands for "no node".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "regex/RegExprProgram.h"

// What a compile reads of the regex object: its settings at this compile
// and the way its errors are raised.
struct TRegExprCompileSettings {
  uint32_t Modifiers = 0;
  std::string_view SpaceBytes;  // \s
  std::string_view WordBytes;   // \w
  // Line separators or a paired separator are set, so ^ and $ under
  // modifier m work on lines.
  bool LineBreaks = false;
  const uint8_t* Invert = nullptr;  // each byte's other case, 256 entries
  // Raises the error of a code; never returns.
  std::function<void(int32_t)> Raise;
};

class TRegExprCompiler {
 public:
  explicit TRegExprCompiler(TRegExprCompileSettings settings) : FSettings(std::move(settings)) {}

  // Compiles the NUL-terminated expression with the settings and returns
  // the program; topFlags receives the flags of the whole expression.
  std::vector<uint8_t> CompileExpression(const char* expression, uint32_t& topFlags);

  // Bytes from the expression start to the parse position.
  int32_t ParseOffset() const { return int32_t(FParse - FExprStart); }

 private:
  struct TClassBuilder;

  void RunPass(uint8_t* code, size_t capacity, uint32_t& topFlags);
  size_t ParseReg(bool inGroup, uint32_t& flags);
  size_t ParseSequence(uint32_t& flags);
  size_t ParseQuantified(uint32_t& flags);
  size_t ParseAtom(uint32_t& flags);
  size_t ParseGroupOrInline(uint32_t& flags);
  size_t ParseEscape(uint32_t& flags);
  size_t ParseLiteralRun(uint32_t& flags);
  size_t ParseClass(uint32_t& flags);
  bool ParseBraces(int32_t& min, int32_t& max);
  int32_t ParseCount(const uint8_t* from, const uint8_t* to);
  uint8_t DecodeEscape();
  uint8_t HexDigit(uint8_t c);
  void EmitSimpleRepeat(uint8_t op, size_t node, bool range, int32_t min, int32_t max);
  void EmitOptional(size_t node);
  void EmitStarLoop(size_t node);
  void EmitPlusLoop(size_t node);
  void EmitCountedLoop(size_t node, int32_t min, int32_t max, bool lazy);
  size_t EmitByteList(std::string_view bytes, bool negated);
  size_t EmitClass(const TClassBuilder& builder, bool negated);

  // Emission primitives; in the sizing pass (FCode null) they only count.
  size_t AppendNode(uint8_t op);
  void AppendByte(uint8_t b);
  void InsertNode(uint8_t op, size_t node, size_t size);
  void LinkTail(size_t chain, size_t target);
  void LinkAlternativeTail(size_t node, size_t target);
  size_t Next(size_t node) const;
  void Reserve(size_t bytes);

  bool Sizing() const { return FCode == nullptr; }
  bool Modifier(uint32_t bit) const { return (FCompileModifiers & bit) != 0; }
  [[noreturn]] void Error(int32_t code);

  TRegExprCompileSettings FSettings;
  const uint8_t* FExprStart = nullptr;
  const uint8_t* FParse = nullptr;
  int FNextGroup = 1;
  uint8_t* FCode = nullptr;
  size_t FCapacity = 0;
  size_t FEmit = 0;  // emit position, or the byte count while sizing
  uint32_t FCompileModifiers = 0;
};
