// Recursive-descent parser that emits the program while it parses.
//
// Group nesting bounds the recursion: ParseReg only recurses through a
// group, and a 15th group is an error, so the native stack stays small
// whatever the expression length.
#include "regex/RegExprCompiler.h"

#include <cstring>
#include <exception>
#include <limits>
#include <string_view>

#include "regex/RegExpr.h"

using namespace regexprogram;

namespace {

// Bytes that end a literal run.
constexpr const char* SpecialBytes = "^$.[()|?+*\\{";

bool IsQuantifier(uint8_t c) {
  return c != 0 && std::strchr("*+?{", c) != nullptr;
}
bool IsBlank(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}
size_t RunLength(const uint8_t* p) {
  return std::strcspn(reinterpret_cast<const char*>(p), SpecialBytes);
}

// Cyrillic letters of code page 1251 in alphabetical order: a plain byte
// range would miss the letter yo, which sits outside the block.
constexpr uint8_t CyrillicLower[] = {0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xB8, 0xE6, 0xE7,
                                     0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
                                     0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9,
                                     0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
constexpr uint8_t CyrillicUpper[] = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xA8, 0xC6, 0xC7,
                                     0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0,
                                     0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9,
                                     0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF};

}  // namespace

// A byte class under construction.
struct TRegExprCompiler::TClassBuilder {
  TClassBuilder(const uint8_t* invert, bool caseInsensitive)
      : Invert(invert), CaseInsensitive(caseInsensitive) {}

  const uint8_t* Invert;
  bool CaseInsensitive;
  TByteSet Set;
  int Count = 0;
  uint8_t Smallest = 0xFF;
  uint8_t Largest = 0;

  // Adds a byte and, case-insensitive, its other case. NUL is never a
  // member: no input byte before the end is NUL, so it could not match.
  void EmitRangeC(uint8_t b) {
    AddOne(b);
    if (CaseInsensitive) AddOne(Invert[b]);
  }
  void AddOne(uint8_t b) {
    if (b == 0 || Set.Has(b)) return;
    Set.Add(b);
    ++Count;
    if (b < Smallest) Smallest = b;
    if (b > Largest) Largest = b;
  }
  void AddBytes(std::string_view bytes) {
    for (char c : bytes)
      EmitRangeC(uint8_t(c));
  }
};

std::vector<uint8_t> TRegExprCompiler::CompileExpression(const char* expression,
                                                         uint32_t& topFlags) {
  FExprStart = reinterpret_cast<const uint8_t*>(expression);
  RunPass(nullptr, 0, topFlags);
  // Links are signed 32-bit offsets: a larger block could not be linked.
  if (FEmit > size_t(std::numeric_limits<int32_t>::max())) Error(reeCompRegexpTooBig);
  std::vector<uint8_t> program(FEmit);
  RunPass(program.data(), program.size(), topFlags);
  return program;
}

void TRegExprCompiler::RunPass(uint8_t* code, size_t capacity, uint32_t& topFlags) {
  FCompileModifiers = FSettings.Modifiers;
  FParse = FExprStart;
  FNextGroup = 1;
  FCode = code;
  FCapacity = capacity;
  FEmit = 0;
  AppendByte(ProgramMarker);
  ParseReg(false, topFlags);
}

void TRegExprCompiler::Error(int32_t code) {
  FSettings.Raise(code);
  // The object's RaiseError always raises, overrides too.
  std::terminate();
}

// --- Emission primitives ---

void TRegExprCompiler::Reserve(size_t bytes) {
  // Both passes parse the same text; a mismatch would be a compiler bug,
  // caught here before it could write outside the block.
  if (!Sizing() && FEmit + bytes > FCapacity) Error(reeInternalUrp);
}

size_t TRegExprCompiler::AppendNode(uint8_t op) {
  Reserve(NodeHeaderSize);
  size_t node = FEmit;
  if (!Sizing()) WriteNodeHeader(FCode, node, op);
  FEmit += NodeHeaderSize;
  return node;
}

void TRegExprCompiler::AppendByte(uint8_t b) {
  Reserve(1);
  if (!Sizing()) FCode[FEmit] = b;
  ++FEmit;
}

void TRegExprCompiler::InsertNode(uint8_t op, size_t node, size_t size) {
  Reserve(size);
  if (!Sizing()) {
    std::memmove(FCode + node + size, FCode + node, FEmit - node);
    WriteNodeHeader(FCode, node, op);
    std::memset(FCode + Operand(node), 0, size - NodeHeaderSize);
  }
  FEmit += size;
}

size_t TRegExprCompiler::Next(size_t node) const {
  return Sizing() ? 0 : NextNode(FCode, node);
}

void TRegExprCompiler::LinkTail(size_t chain, size_t target) {
  if (Sizing()) return;
  size_t scan = chain;
  for (size_t next = Next(scan); next != 0; next = Next(scan))
    scan = next;
  SetNextNode(FCode, scan, target);
}

void TRegExprCompiler::LinkAlternativeTail(size_t node, size_t target) {
  if (Sizing() || OpOf(FCode, node) != opAlternative) return;
  LinkTail(Operand(node), target);
}

// --- Structure ---

size_t TRegExprCompiler::ParseReg(bool inGroup, uint32_t& flags) {
  flags = HasWidth;
  uint32_t savedModifiers = FCompileModifiers;
  size_t result = 0;
  int group = 0;
  if (inGroup) {
    if (FNextGroup >= NumSubExps) Error(reeCompParseRegTooManyBrackets);
    group = FNextGroup++;
    result = AppendNode(GroupOpenOp(group));
  }

  uint32_t branchFlags = 0;
  size_t branch = ParseSequence(branchFlags);
  if (inGroup) {
    LinkTail(result, branch);
  } else {
    result = branch;
  }
  // The last alternative so far: the next one is linked to it directly,
  // so a long alternation compiles in linear time.
  size_t last = branch;
  for (;;) {
    if (!(branchFlags & HasWidth)) flags &= ~uint32_t(HasWidth);
    flags |= branchFlags & StartsWithRepeat;
    if (*FParse != '|') break;
    ++FParse;
    branch = ParseSequence(branchFlags);
    LinkTail(last, branch);
    last = branch;
  }

  // Every alternative ends at the closing node.
  size_t ender = AppendNode(inGroup ? GroupCloseOp(group) : uint8_t(opSucceed));
  LinkTail(result, ender);
  for (size_t node = result; node != 0; node = Next(node))
    LinkAlternativeTail(node, ender);

  if (inGroup) {
    if (*FParse != ')') Error(reeCompParseRegUnmatchedBrackets);
    ++FParse;
  } else if (*FParse != 0) {
    Error(*FParse == ')' ? reeCompParseRegUnmatchedBrackets2 : reeCompParseRegJunkOnEnd);
  }
  // An inline modifier group lasts to the end of the enclosing group.
  FCompileModifiers = savedModifiers;
  return result;
}

size_t TRegExprCompiler::ParseSequence(uint32_t& flags) {
  flags = 0;
  size_t result = AppendNode(opAlternative);
  size_t chain = 0;
  while (*FParse != 0 && *FParse != '|' && *FParse != ')') {
    uint32_t pieceFlags = 0;
    size_t latest = ParseQuantified(pieceFlags);
    flags |= pieceFlags & HasWidth;
    if (chain == 0) {
      flags |= pieceFlags & StartsWithRepeat;
    } else {
      LinkTail(chain, latest);
    }
    chain = latest;
  }
  if (chain == 0) AppendNode(opEmpty);
  return result;
}

// --- Quantifiers ---

size_t TRegExprCompiler::ParseQuantified(uint32_t& flags) {
  uint32_t atomFlags = 0;
  size_t node = ParseAtom(atomFlags);
  uint8_t op = *FParse;
  if (!IsQuantifier(op)) {
    flags = atomFlags;
    return node;
  }
  if (!(atomFlags & HasWidth) && op != '?') Error(reePlusStarOperandCouldBeEmpty);

  int32_t min = 0;
  int32_t max = 0;
  if (op == '{') {
    const uint8_t* brace = FParse;
    if (!ParseBraces(min, max)) {
      // Not a quantifier: the brace starts the next atom as a literal.
      FParse = brace;
      flags = atomFlags;
      return node;
    }
  }
  // FParse is on the last byte of the quantifier.
  const uint8_t* after = FParse + 1;
  bool lazyMark = *after == '?';
  bool lazy = lazyMark || !Modifier(ModifierG);
  bool simple = (atomFlags & IsSimple) != 0;

  switch (op) {
    case '*':
      flags = StartsWithRepeat;
      if (simple) {
        EmitSimpleRepeat(lazy ? opStarLazy : opStar, node, false, 0, 0);
      } else if (!lazy) {
        EmitStarLoop(node);
      } else {
        EmitCountedLoop(node, 0, MaxBracesCount, true);
      }
      break;
    case '+':
      flags = HasWidth | StartsWithRepeat;
      if (simple) {
        EmitSimpleRepeat(lazy ? opPlusLazy : opPlus, node, false, 0, 0);
      } else if (!lazy) {
        EmitPlusLoop(node);
      } else {
        EmitCountedLoop(node, 1, MaxBracesCount, true);
      }
      break;
    case '?':
      flags = 0;
      if (!lazy) {
        EmitOptional(node);
      } else if (simple) {
        EmitSimpleRepeat(opRepeatRangeLazy, node, true, 0, 1);
      } else {
        EmitCountedLoop(node, 0, 1, true);
      }
      break;
    default:  // braces
      // With minimum 0 the piece may be empty, so it must not claim
      // HasWidth: that flag is what keeps *, + and braces off operands
      // that could match the empty string.
      if (min > 0) {
        flags = HasWidth | StartsWithRepeat;
      } else {
        flags = max > 0 ? uint32_t(StartsWithRepeat) : 0u;
      }
      if (simple) {
        EmitSimpleRepeat(lazy ? opRepeatRangeLazy : opRepeatRange, node, true, min, max);
      } else {
        EmitCountedLoop(node, min, max, lazy);
      }
      break;
  }

  FParse = after + (lazyMark ? 1 : 0);
  if (IsQuantifier(*FParse)) Error(reeNestedSQP);
  return node;
}

// Reads {n}, {n,} or {n,m} with FParse on the '{'. Returns false, with
// FParse anywhere, when the text is no quantifier; on true FParse is on
// the '}'.
bool TRegExprCompiler::ParseBraces(int32_t& min, int32_t& max) {
  const uint8_t* digits = FParse + 1;
  const uint8_t* p = digits;
  while (IsDigit(*p))
    ++p;
  if (p == digits || (*p != '}' && *p != ',')) return false;
  FParse = p;
  min = ParseCount(digits, p);
  max = min;
  if (*p == ',') {
    const uint8_t* maxDigits = p + 1;
    p = maxDigits;
    while (IsDigit(*p))
      ++p;
    if (*p != '}') return false;
    FParse = p;
    max = p == maxDigits ? MaxBracesCount : ParseCount(maxDigits, p);
  }
  if (max < min) Error(reeBracesMinParamGreaterMax);
  return true;
}

int32_t TRegExprCompiler::ParseCount(const uint8_t* from, const uint8_t* to) {
  if (to - from > 8) Error(reeBRACESArgTooBig);
  int32_t value = 0;
  for (const uint8_t* p = from; p < to; ++p)
    value = value * 10 + (*p - '0');
  return value;
}

void TRegExprCompiler::EmitSimpleRepeat(uint8_t op, size_t node, bool range, int32_t min,
                                        int32_t max) {
  InsertNode(op, node, range ? NodeHeaderSize + RangeCountsSize : NodeHeaderSize);
  if (range && !Sizing()) SetRangeCounts(FCode, node, min, max);
}

// X? greedy: a choice between X and the empty alternative.
void TRegExprCompiler::EmitOptional(size_t node) {
  InsertNode(opAlternative, node, NodeHeaderSize);
  size_t second = AppendNode(opAlternative);
  LinkTail(node, second);
  size_t empty = AppendNode(opEmpty);
  LinkTail(node, empty);
  LinkAlternativeTail(node, empty);
}

// X* greedy over a complex X: choose X and loop back, or leave.
void TRegExprCompiler::EmitStarLoop(size_t node) {
  InsertNode(opAlternative, node, NodeHeaderSize);
  size_t back = AppendNode(opLoopBack);
  LinkAlternativeTail(node, back);
  LinkAlternativeTail(node, node);
  size_t second = AppendNode(opAlternative);
  LinkTail(node, second);
  size_t empty = AppendNode(opEmpty);
  LinkTail(node, empty);
}

// X+ greedy over a complex X: X, then choose to go back to X or leave.
void TRegExprCompiler::EmitPlusLoop(size_t node) {
  size_t first = AppendNode(opAlternative);
  LinkTail(node, first);
  size_t back = AppendNode(opLoopBack);
  LinkTail(back, node);
  size_t second = AppendNode(opAlternative);
  LinkTail(first, second);
  size_t empty = AppendNode(opEmpty);
  LinkTail(node, empty);
}

void TRegExprCompiler::EmitCountedLoop(size_t node, int32_t min, int32_t max, bool lazy) {
  InsertNode(opLoopEntry, node, NodeHeaderSize);
  size_t loop = AppendNode(lazy ? opLoopLazy : opLoop);
  Reserve(LoopOperandSize);
  if (!Sizing()) SetCountedLoop(FCode, loop, {min, max, Operand(node)});
  FEmit += LoopOperandSize;
  LinkTail(node, loop);
  LinkTail(Operand(node), loop);
}

// --- Atoms ---

size_t TRegExprCompiler::ParseAtom(uint32_t& flags) {
  flags = 0;
  uint8_t c = *FParse;
  // ParseSequence stops at these, so they never reach an atom.
  if (c == 0 || c == '|' || c == ')') Error(reeInternalUrp);
  ++FParse;
  bool lineMode = Modifier(ModifierM) && FSettings.LineBreaks;
  switch (c) {
    case '*':
    case '+':
    case '?':
      Error(reeQPSBFollowsNothing);
    case '^':
      return AppendNode(lineMode ? opLineStart : opInputStart);
    case '$':
      return AppendNode(lineMode ? opLineEnd : opInputEnd);
    case '.':
      if (Modifier(ModifierS)) {
        flags = HasWidth | IsSimple;
        return AppendNode(opAnyByte);
      }
      flags = HasWidth;
      return AppendNode(opAnyInLine);
    case '[':
      return ParseClass(flags);
    case '(':
      return ParseGroupOrInline(flags);
    case '\\':
      return ParseEscape(flags);
    default:
      --FParse;
      return ParseLiteralRun(flags);
  }
}

// After '(': a comment, an inline modifier group or a capturing group.
size_t TRegExprCompiler::ParseGroupOrInline(uint32_t& flags) {
  if (FParse[0] == '?' && FParse[1] == '#') {
    FParse += 2;
    while (*FParse != 0 && *FParse != ')')
      ++FParse;
    if (*FParse == 0) Error(reeUnclosedComment);
    ++FParse;
    return AppendNode(opNoOp);
  }
  if (FParse[0] == '?') {
    ++FParse;
    const uint8_t* letters = FParse;
    while (*FParse != 0 && *FParse != ')')
      ++FParse;
    if (*FParse == 0) Error(reeUrecognizedModifier);
    std::string_view text(reinterpret_cast<const char*>(letters), size_t(FParse - letters));
    if (!TRegExpr::ApplyModifierLetters(text, FCompileModifiers)) Error(reeUrecognizedModifier);
    ++FParse;
    return AppendNode(opNoOp);
  }
  uint32_t groupFlags = 0;
  size_t node = ParseReg(true, groupFlags);
  flags = groupFlags & (HasWidth | StartsWithRepeat);
  return node;
}

// After a '\' outside a class.
size_t TRegExprCompiler::ParseEscape(uint32_t& flags) {
  uint8_t c = *FParse;
  if (c == 0) Error(reeTrailingBackSlash);
  flags = HasWidth | IsSimple;
  switch (c) {
    case 'd':
    case 'D':
      ++FParse;
      return AppendNode(c == 'd' ? opDigit : opNonDigit);
    case 's':
    case 'S':
      ++FParse;
      return EmitByteList(FSettings.SpaceBytes, c == 'S');
    case 'w':
    case 'W':
      ++FParse;
      return EmitByteList(FSettings.WordBytes, c == 'W');
    case 'b':
    case 'B':
      ++FParse;
      flags = 0;
      return AppendNode(c == 'b' ? opWordBoundary : opNotWordBoundary);
    case 'A':
    case 'Z':
      ++FParse;
      flags = 0;
      return AppendNode(c == 'A' ? opInputStart : opInputEnd);
    default:
      break;
  }
  if (c >= '1' && c <= '9') {
    ++FParse;
    size_t node = AppendNode(Modifier(ModifierI) ? opBackRefNoCase : opBackRef);
    AppendByte(uint8_t(c - '0'));
    return node;
  }
  uint8_t value = DecodeEscape();
  size_t node = AppendNode(Modifier(ModifierI) ? opLiteralNoCase : opLiteral);
  AppendByte(value);
  AppendByte(0);
  return node;
}

// FParse on the byte after a '\' (not the end). Consumes the escape.
uint8_t TRegExprCompiler::DecodeEscape() {
  uint8_t c = *FParse++;
  switch (c) {
    case 't':
      return 9;
    case 'n':
      return 10;
    case 'r':
      return 13;
    case 'f':
      return 12;
    case 'a':
      return 7;
    case 'e':
      return 27;
    case 'x':
      break;
    default:
      return c;
  }
  if (*FParse == 0) Error(reeNoHexCodeAfterBSlashX);
  if (*FParse == '{') {
    ++FParse;
    uint32_t value = 0;
    for (;;) {
      if (*FParse == 0) Error(reeNoHexCodeAfterBSlashX);
      if (*FParse == '}') break;
      if (value >= 16) Error(reeHexCodeAfterBSlashXTooBig);
      value = value * 16 + HexDigit(*FParse);
      ++FParse;
    }
    ++FParse;
    return uint8_t(value);
  }
  uint8_t high = HexDigit(*FParse);
  ++FParse;
  if (*FParse == 0) Error(reeNoHexCodeAfterBSlashX);
  uint8_t low = HexDigit(*FParse);
  ++FParse;
  return uint8_t(high * 16 + low);
}

uint8_t TRegExprCompiler::HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return uint8_t(c - '0');
  if (c >= 'a' && c <= 'f') return uint8_t(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return uint8_t(c - 'A' + 10);
  Error(reeBadHexDigit);
}

// A run of ordinary bytes; with x on also skipped white space and comments.
size_t TRegExprCompiler::ParseLiteralRun(uint32_t& flags) {
  bool extended = Modifier(ModifierX);
  if (extended && IsBlank(*FParse)) {
    while (IsBlank(*FParse))
      ++FParse;
    return AppendNode(opNoOp);
  }
  if (extended && *FParse == '#') {
    while (*FParse != 0 && *FParse != '\r' && *FParse != '\n')
      ++FParse;
    while (*FParse == '\r' || *FParse == '\n')
      ++FParse;
    return AppendNode(opNoOp);
  }

  size_t length = RunLength(FParse);
  if (length == 0) {
    // Only a '{' that is no quantifier gets here: it starts a run.
    if (*FParse != '{') Error(reeRarseAtomInternalDisaster);
    length = 1 + RunLength(FParse + 1);
  }
  // A quantifier after a run applies to its last byte alone.
  if (length > 1 && IsQuantifier(FParse[length])) --length;
  flags = HasWidth | (length == 1 ? uint32_t(IsSimple) : 0u);

  size_t node = AppendNode(Modifier(ModifierI) ? opLiteralNoCase : opLiteral);
  const uint8_t* end = FParse + length;
  while (FParse < end) {
    if (extended && IsBlank(*FParse)) {
      ++FParse;
      continue;
    }
    if (extended && *FParse == '#') break;
    AppendByte(*FParse++);
  }
  AppendByte(0);
  return node;
}

// After '['.
size_t TRegExprCompiler::ParseClass(uint32_t& flags) {
  TClassBuilder builder(FSettings.Invert, Modifier(ModifierI));
  bool negated = false;
  if (*FParse == '^') {
    negated = true;
    ++FParse;
  }
  bool canRange = false;
  uint8_t rangeStart = 0;
  auto single = [&](uint8_t b) {
    builder.EmitRangeC(b);
    rangeStart = b;
    canRange = true;
  };
  auto addRange = [&](uint8_t end) {
    bool cyrillic = Modifier(ModifierR) &&
                    ((rangeStart == 0xE0 && end == 0xFF) || (rangeStart == 0xC0 && end == 0xDF) ||
                     (rangeStart == 0xE0 && end == 0xDF));
    if (cyrillic) {
      if (rangeStart == 0xE0)
        for (uint8_t b : CyrillicLower)
          builder.EmitRangeC(b);
      if (end == 0xDF)
        for (uint8_t b : CyrillicUpper)
          builder.EmitRangeC(b);
    } else {
      if (end < rangeStart) Error(reeInvalidRange);
      for (int b = rangeStart; b <= end; ++b)
        builder.EmitRangeC(uint8_t(b));
    }
    canRange = false;
  };

  if (*FParse == ']') {
    single(']');
    ++FParse;
  }
  while (*FParse != 0 && *FParse != ']') {
    if (*FParse == '-' && FParse[1] != 0 && FParse[1] != ']' && canRange) {
      ++FParse;
      if (*FParse == '\\' && FParse[1] != 0 && std::strchr("dDsSwW", FParse[1]) != nullptr) {
        builder.EmitRangeC('-');
        canRange = false;
        continue;
      }
      if (*FParse == '\\') {
        ++FParse;
        if (*FParse == 0) Error(reeParseAtomTrailingBackSlash);
        addRange(DecodeEscape());
      } else {
        addRange(*FParse);
        ++FParse;
      }
      continue;
    }
    if (*FParse == '\\') {
      ++FParse;
      switch (*FParse) {
        case 0:
          Error(reeParseAtomTrailingBackSlash);
        case 'd':
          builder.AddBytes("0123456789");
          break;
        case 's':
          builder.AddBytes(FSettings.SpaceBytes);
          break;
        case 'w':
          builder.AddBytes(FSettings.WordBytes);
          break;
        default:
          single(DecodeEscape());
          continue;
      }
      ++FParse;
      canRange = false;
      continue;
    }
    single(*FParse);
    ++FParse;
  }
  if (*FParse == 0) Error(reeUnmatchedSqBrackets);
  ++FParse;
  flags = HasWidth | IsSimple;
  return EmitClass(builder, negated);
}

// \s, \S, \w, \W: a class of the object's byte list, never case-folded.
size_t TRegExprCompiler::EmitByteList(std::string_view bytes, bool negated) {
  TClassBuilder builder(FSettings.Invert, false);
  builder.AddBytes(bytes);
  return EmitClass(builder, negated);
}

// Up to three bytes take a 3-byte operand, more a 32-byte bitmap.
size_t TRegExprCompiler::EmitClass(const TClassBuilder& builder, bool negated) {
  if (builder.Count <= 3) {
    size_t node = AppendNode(negated ? opTinySetNot : opTinySet);
    int written = 0;
    for (int b = 1; b < 256; ++b) {
      if (!builder.Set.Has(uint8_t(b))) continue;
      AppendByte(uint8_t(b));
      ++written;
    }
    for (; written < 3; ++written)
      AppendByte(builder.Largest);
    return node;
  }
  size_t node = AppendNode(opByteSet);
  for (uint8_t bits : builder.Set.Bits)
    AppendByte(negated ? uint8_t(~bits) : bits);
  return node;
}
