// The start-set rule shared by every walk that asks what can come first.
#include "regex/RegExprProgramWalk.h"

namespace regexprogram {

TVisit StartBytesStep(const uint8_t* program, size_t node, const uint8_t invert[256],
                      TByteSet& set) {
  uint8_t op = OpOf(program, node);
  switch (op) {
    case opSucceed:
    case opAnyByte:
    case opAnyInLine:
    case opBackRef:
    case opBackRefNoCase:
    case opLineEnd:
      set.AddAll();
      return TVisit::Stop;
    case opInputEnd:
      set.Add(0);
      return TVisit::Stop;
    case opLiteral:
      set.Add(LiteralBytes(program, node)[0]);
      return TVisit::Stop;
    case opLiteralNoCase: {
      const uint8_t first = LiteralBytes(program, node)[0];
      set.Add(first);
      set.Add(invert[first]);
      return TVisit::Stop;
    }
    case opDigit:
    case opNonDigit:
      // A digit class tests each of the 256 bytes against '0'..'9', so opDigit adds those 10 bytes
      // and opNonDigit adds the other 246.
      for (int b = 0; b < 256; ++b)
        if ((b >= '0' && b <= '9') == (op == opDigit)) set.Add(uint8_t(b));
      return TVisit::Stop;
    case opTinySet:
    case opTinySetNot: {
      const uint8_t* bytes = ClassBytes(program, node);
      // opTinySetNot adds every byte other than its three listed bytes.
      for (int b = 0; b < 256; ++b) {
        bool member = b == bytes[0] || b == bytes[1] || b == bytes[2];
        if (member == (op == opTinySet)) set.Add(uint8_t(b));
      }
      return TVisit::Stop;
    }
    case opByteSet: {
      const uint8_t* bitmap = ClassBytes(program, node);
      // The bitmap uses the same bit order as TByteSet::Bits, so OR-ing its 32 bytes adds exactly
      // its members.
      for (size_t i = 0; i < ByteSetSize; ++i)
        set.Bits[i] |= bitmap[i];
      return TVisit::Stop;
    }
    default:
      // Known opcodes that reach this point, such as group marks, anchors and repeats, let the
      // walk follow on to their successors.
      return IsKnownOpcode(op) ? TVisit::Follow : TVisit::Abort;
  }
}

}  // namespace regexprogram
