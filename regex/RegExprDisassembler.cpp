/*
 * Renders a compiled byte program as one line of text. Disassemble walks the nodes with
 * ForEachNode and joins the NodeText of each with spaces. Each token is the node's offset, a
 * colon, the mnemonic from OpcodeName, an operand whose form depends on the opcode, and '>' with
 * the next node's offset when there is one.
 */
#include "regex/RegExprDisassembler.h"

#include <cstddef>
#include <cstring>

#include "regex/RegExprProgram.h"

namespace regexprogram {

namespace {

// A counted repeat's or loop's "min,max".
std::string Counts(int32_t AMin, int32_t AMax) {
  // Joined with a comma and no spaces: Counts(2, 5) gives "2,5", so a range repeat prints as
  // RANGE2,5[...].
  return std::to_string(AMin) + "," + std::to_string(AMax);
}

}  // namespace

const char* OpcodeName(uint8_t AOpcode) {
  switch (AOpcode) {
    case opSucceed:
      return "END";
    case opInputStart:
      return "BOI";
    case opInputEnd:
      return "EOI";
    case opAnyByte:
      return "ANY";
    case opAlternative:
      return "ALT";
    case opLoopBack:
      return "BACK";
    case opLiteral:
      return "LIT";
    case opEmpty:
      return "EMPTY";
    case opStar:
      return "STAR";
    case opPlus:
      return "PLUS";
    case opDigit:
      return "DIGIT";
    case opNonDigit:
      return "NONDIGIT";
    case opRepeatRange:
      return "RANGE";
    case opNoOp:
      return "NOP";
    case opLiteralNoCase:
      return "LITI";
    case opLoopEntry:
      return "LOOPENTRY";
    case opLoop:
      return "LOOP";
    case opTinySet:
      return "TINY";
    case opTinySetNot:
      return "TINYNOT";
    case opByteSet:
      return "SET";
    case opBackRef:
      return "BREF";
    case opBackRefNoCase:
      return "BREFI";
    case opStarLazy:
      return "STAR?";
    case opPlusLazy:
      return "PLUS?";
    case opRepeatRangeLazy:
      return "RANGE?";
    case opLoopLazy:
      return "LOOP?";
    case opLineStart:
      return "BOL";
    case opLineEnd:
      return "EOL";
    case opAnyInLine:
      return "ANYNL";
    case opWordBoundary:
      return "BOUND";
    case opNotWordBoundary:
      return "NOTBOUND";
    default:
      // Group opcodes are computed by GroupOpenOp and GroupCloseOp rather than being single
      // constants, so they cannot be case labels and are told apart here; NodeText then appends
      // the group number.
      return IsGroupOpen(AOpcode) ? "OPEN" : IsGroupClose(AOpcode) ? "CLOSE" : "?";
  }
}

std::string NodeText(const std::vector<uint8_t>& AProgram, size_t ANode) {
  uint8_t op = AProgram[ANode];
  std::string text = std::to_string(ANode) + ":" + OpcodeName(op);
  if (IsGroupOpen(op)) text += std::to_string(op - GroupOpenOp(0));
  if (IsGroupClose(op)) text += std::to_string(op - GroupCloseOp(0));
  const uint8_t* code = AProgram.data();
  switch (op) {
    case opLiteral:
    case opLiteralNoCase:
      // The literal's bytes run up to the NUL that the compiler appends after them.
      text += "'" + std::string(reinterpret_cast<const char*>(LiteralBytes(code, ANode))) + "'";
      break;
    case opTinySet:
    case opTinySetNot:
      // A tiny set always has exactly three operand bytes, because the compiler pads short sets
      // with the largest member, so all three are printed.
      text += "'" + std::string(reinterpret_cast<const char*>(ClassBytes(code, ANode)), 3) + "'";
      break;
    case opByteSet: {
      TByteSet set;
      std::memcpy(set.Bits.data(), ClassBytes(code, ANode), ByteSetSize);
      // Only the member count is shown, after '#'; for a negated class the compiler has already
      // inverted the bitmap.
      text += "#" + std::to_string(set.Count());
      break;
    }
    case opBackRef:
    case opBackRefNoCase:
      text += std::to_string(BackRefGroup(code, ANode));
      break;
    case opStar:
    case opPlus:
    case opStarLazy:
    case opPlusLazy:
      text += "[" + NodeText(AProgram, SimpleRepeatOf(code, ANode).Operand) + "]";
      break;
    case opRepeatRange:
    case opRepeatRangeLazy: {
      const TSimpleRepeat repeat = SimpleRepeatOf(code, ANode);
      text += Counts(repeat.Min, repeat.Max) + "[" + NodeText(AProgram, repeat.Operand) + "]";
      break;
    }
    case opLoop:
    case opLoopLazy: {
      const TCountedLoop loop = CountedLoopOf(code, ANode);
      // The loop body is given by its offset after '@' and is not printed inline.
      text += Counts(loop.Min, loop.Max) + "@" + std::to_string(loop.Body);
      break;
    }
    default:
      break;
  }
  // Offset 0 is the marker and means no next node, so the last node of a chain gets no '>'.
  size_t next = NextNode(AProgram.data(), ANode);
  if (next != 0) text += ">" + std::to_string(next);
  return text;
}

std::string Disassemble(const std::vector<uint8_t>& AProgram) {
  std::string text;
  ForEachNode(AProgram.data(), AProgram.size(), [&](size_t node) {
    if (!text.empty()) text += " ";
    text += NodeText(AProgram, node);
  });
  return text;
}

}  // namespace regexprogram
