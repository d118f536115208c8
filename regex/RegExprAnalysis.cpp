// Start analysis over the program graph.
//
// CollectStartBytes is a union over the paths of the graph, so it runs as
// a work list with a visited mark per node: the order of the visits does
// not change the union, the native stack does not grow with the program,
// a node shared by many paths is examined once, and a loop whose body can
// match empty (X?? over an empty group) cannot make it go round forever.
#include "regex/RegExprAnalysis.h"

#include <cstring>

#include "regex/RegExpr.h"

using namespace regexprogram;

namespace {

class TStartByteCollector {
 public:
  TStartByteCollector(const std::vector<uint8_t>& program, TRegExpr& owner, TByteSet& set)
      : FProgram(program.data()), FVisited(program.size(), false), FOwner(owner), FSet(set) {}

  void CollectStartBytes(size_t first) {
    FPending.push_back(first);
    while (!FPending.empty()) {
      size_t node = FPending.back();
      FPending.pop_back();
      Walk(node);
    }
  }

 private:
  // Follows next links from node until a rule stops.
  void Walk(size_t node) {
    while (node != 0 && !FVisited[node]) {
      FVisited[node] = true;
      uint8_t op = OpOf(FProgram, node);
      const uint8_t* operand = FProgram + Operand(node);
      if (IsGroupOpen(op) || IsGroupClose(op) || op == opLoopEntry) {
        FPending.push_back(NextNode(FProgram, node));
        return;
      }
      switch (op) {
        case opSucceed:
        case opAnyByte:
        case opAnyInLine:
        case opBackRef:
        case opBackRefNoCase:
          FSet.AddAll();
          return;
        case opInputEnd:
        case opLineEnd:
          FSet.Add(0);
          if (FOwner.Modifiers() & ModifierM)
            for (char c : FOwner.LineSeparatorBytes())
              FSet.Add(uint8_t(c));
          return;
        case opLiteral:
          FSet.Add(operand[0]);
          return;
        case opLiteralNoCase:
          FSet.Add(operand[0]);
          FSet.Add(FOwner.InvertCase(operand[0]));
          return;
        case opDigit:
        case opNonDigit:
          for (int b = 0; b < 256; ++b)
            if ((b >= '0' && b <= '9') == (op == opDigit)) FSet.Add(uint8_t(b));
          return;
        case opTinySet:
        case opTinySetNot:
          for (int b = 0; b < 256; ++b) {
            bool member = b == operand[0] || b == operand[1] || b == operand[2];
            if (member == (op == opTinySet)) FSet.Add(uint8_t(b));
          }
          return;
        case opByteSet:
          for (size_t i = 0; i < 32; ++i)
            FSet.Bits[i] |= operand[i];
          return;
        case opAlternative: {
          size_t next = NextNode(FProgram, node);
          if (next == 0 || OpOf(FProgram, next) != opAlternative) {
            node = Operand(node);
            continue;
          }
          for (size_t alt = node; alt != 0 && OpOf(FProgram, alt) == opAlternative;
               alt = NextNode(FProgram, alt))
            FPending.push_back(Operand(alt));
          return;
        }
        case opStar:
        case opStarLazy:
          FPending.push_back(Operand(node));
          node = NextNode(FProgram, node);
          continue;
        case opPlus:
        case opPlusLazy:
          FPending.push_back(Operand(node));
          return;
        case opRepeatRange:
        case opRepeatRangeLazy:
          FPending.push_back(Operand(node) + 8);
          if (ReadInt32(operand) > 0) return;
          node = NextNode(FProgram, node);
          continue;
        case opLoop:
        case opLoopLazy:
          FPending.push_back(size_t(ptrdiff_t(node) + ReadInt32(operand + 8)));
          if (ReadInt32(operand) == 0) FPending.push_back(NextNode(FProgram, node));
          return;
        case opInputStart:
        case opLoopBack:
        case opEmpty:
        case opNoOp:
        case opLineStart:
        case opWordBoundary:
        case opNotWordBoundary:
          node = NextNode(FProgram, node);
          continue;
        default:
          FOwner.RaiseError(reeMatchPrimMemoryCorruption);
      }
    }
  }

  const uint8_t* FProgram;
  std::vector<bool> FVisited;
  std::vector<size_t> FPending;
  TRegExpr& FOwner;
  TByteSet& FSet;
};

}  // namespace

TStartAnalysis AnalyseStart(const std::vector<uint8_t>& program, uint32_t topFlags,
                            TRegExpr& owner) {
  TStartAnalysis result;
  const uint8_t* code = program.data();
  const size_t first = 1;
  TStartByteCollector(program, owner, result.StartByteSet).CollectStartBytes(first);

  // The rest needs a single top-level alternative.
  size_t next = NextNode(code, first);
  if (next == 0 || OpOf(code, next) != opSucceed) return result;
  size_t inner = Operand(first);
  if (OpOf(code, inner) == opLiteral) {
    result.FirstLiteralByte = code[Operand(inner)];
  } else if (OpOf(code, inner) == opInputStart) {
    result.AnchoredAtStart = true;
  }
  if (!(topFlags & StartsWithRepeat)) return result;
  // A leading repeat defeats the first-byte shortcuts; a literal on the
  // main chain still lets the search give up early.
  // An empty literal (\x00) occurs everywhere and so proves nothing.
  size_t steps = 0;
  for (size_t node = inner; node != 0 && steps < program.size(); node = NextNode(code, node)) {
    ++steps;
    if (OpOf(code, node) != opLiteral) continue;
    size_t bytes = Operand(node);
    int32_t length = int32_t(std::strlen(reinterpret_cast<const char*>(code + bytes)));
    if (length > 0 && length >= result.RequiredLiteralLength) {
      result.RequiredLiteral = bytes;
      result.RequiredLiteralLength = length;
    }
  }
  return result;
}
