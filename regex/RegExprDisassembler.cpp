#include "regex/RegExprDisassembler.h"

#include <cstddef>
#include <cstring>

#include "regex/RegExprProgram.h"

namespace regexprogram {

namespace {

// A counted repeat's or loop's "min,max".
std::string Counts(const uint8_t* AOperand) {
  return std::to_string(ReadInt32(AOperand + CountMinOffset)) + "," +
         std::to_string(ReadInt32(AOperand + CountMaxOffset));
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
      return IsGroupOpen(AOpcode) ? "OPEN" : IsGroupClose(AOpcode) ? "CLOSE" : "?";
  }
}

std::string NodeText(const std::vector<uint8_t>& AProgram, size_t ANode) {
  uint8_t op = AProgram[ANode];
  std::string text = std::to_string(ANode) + ":" + OpcodeName(op);
  if (IsGroupOpen(op)) text += std::to_string(op - GroupOpenOp(0));
  if (IsGroupClose(op)) text += std::to_string(op - GroupCloseOp(0));
  const uint8_t* operand = AProgram.data() + Operand(ANode);
  switch (op) {
    case opLiteral:
    case opLiteralNoCase:
      text += "'" + std::string(reinterpret_cast<const char*>(operand)) + "'";
      break;
    case opTinySet:
    case opTinySetNot:
      text += "'" + std::string(reinterpret_cast<const char*>(operand), 3) + "'";
      break;
    case opByteSet: {
      TByteSet set;
      std::memcpy(set.Bits.data(), operand, 32);
      text += "#" + std::to_string(set.Count());
      break;
    }
    case opBackRef:
    case opBackRefNoCase:
      text += std::to_string(operand[0]);
      break;
    case opStar:
    case opPlus:
    case opStarLazy:
    case opPlusLazy:
      text += "[" + NodeText(AProgram, Operand(ANode)) + "]";
      break;
    case opRepeatRange:
    case opRepeatRangeLazy:
      text += Counts(operand) + "[" + NodeText(AProgram, Operand(ANode) + RangeCountsSize) + "]";
      break;
    case opLoop:
    case opLoopLazy:
      text += Counts(operand) + "@" +
              std::to_string(ptrdiff_t(ANode) + ReadInt32(operand + LoopBackOffset));
      break;
    default:
      break;
  }
  size_t next = NextNode(AProgram.data(), ANode);
  if (next != 0) text += ">" + std::to_string(next);
  return text;
}

std::string Disassemble(const std::vector<uint8_t>& AProgram) {
  std::string text;
  for (size_t node = 1; node < AProgram.size(); node += NodeSize(AProgram.data(), node)) {
    if (!text.empty()) text += " ";
    text += NodeText(AProgram, node);
  }
  return text;
}

}  // namespace regexprogram
