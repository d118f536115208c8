// Start analysis over the program graph.
//
// The start byte set is a union over the paths of the graph, collected by
// the shared walk of RegExprProgramWalk.h: the order of the visits does
// not change the union, and a loop whose body can match empty cannot make
// it go round forever.
#include "regex/RegExprAnalysis.h"

#include "regex/RegExprProgramWalk.h"

using namespace regexprogram;

bool AnalyseStart(const std::vector<uint8_t>& program, uint32_t topFlags,
                  const TAnalysisContext& context, TStartAnalysis& result) {
  result = TStartAnalysis();
  const uint8_t* code = program.data();
  const size_t first = 1;
  TStartWalker walker(program);
  bool known = walker.Walk(first, [&](size_t node) {
    return StartBytesStep(code, node, context.Invert, result.StartByteSet);
  });
  if (!known) return false;

  // The rest needs a single top-level alternative.
  size_t next = NextNode(code, first);
  if (next == 0 || OpOf(code, next) != opSucceed) return true;
  size_t inner = BranchOf(first);
  if (OpOf(code, inner) == opLiteral) {
    result.FirstLiteralByte = LiteralBytes(code, inner)[0];
  } else if (OpOf(code, inner) == opInputStart) {
    result.AnchoredAtStart = true;
  }
  if (!(topFlags & StartsWithRepeat)) return true;
  // A leading repeat defeats the first-byte shortcuts; a literal on the
  // main chain still lets the search give up early.
  // An empty literal (\x00) occurs everywhere and so proves nothing.
  size_t steps = 0;
  for (size_t node = inner; node != 0 && steps < program.size(); node = NextNode(code, node)) {
    ++steps;
    if (OpOf(code, node) != opLiteral) continue;
    int32_t length = int32_t(LiteralLength(code, node));
    if (length > 0 && length >= result.RequiredLiteralLength) {
      result.RequiredLiteral = Operand(node);
      result.RequiredLiteralLength = length;
    }
  }
  return true;
}
