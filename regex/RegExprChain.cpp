// Recognising a chain program and matching it.
#include "regex/RegExprChain.h"

#include <algorithm>
#include <cstring>

#include "regex/RegExprProgram.h"

using namespace regexprogram;

namespace {

bool IsSingleByteLiteral(const uint8_t* code, size_t node) {
  return OpOf(code, node) == opLiteral && LiteralLength(code, node) == 1;
}

// Packs a literal of up to eight bytes into Word, with Mask holding 0xFF for each literal byte and
// 0 elsewhere, so MatchFrom can test it with one masked load; for "ab", Word holds 'a','b' then
// zeros and Mask is FF FF 00 00 00 00 00 00.
TRegExprChain::TElement LiteralElement(const uint8_t* code, size_t node) {
  TRegExprChain::TElement element{
      TRegExprChain::TElement::ekLiteral, false, 0, Operand(node), 0, 0, 0};
  element.Length = LiteralLength(code, node);
  if (element.Length <= sizeof element.Word) {
    uint8_t bytes[sizeof element.Word] = {};
    uint8_t mask[sizeof element.Word] = {};
    std::memcpy(bytes, LiteralBytes(code, node), element.Length);
    std::memset(mask, 0xFF, element.Length);
    std::memcpy(&element.Word, bytes, sizeof bytes);
    std::memcpy(&element.Mask, mask, sizeof mask);
  }
  return element;
}

}  // namespace

bool TRegExprChain::Add(const TElement& element) {
  // Refuses a ninth optional byte, which makes Build fail; this caps the recursion depth of
  // MatchFrom at MaxOptionals.
  if (element.Kind == TElement::ekOptional &&
      std::count_if(FElements.begin(), FElements.end(), [](const TElement& e) {
        return e.Kind == TElement::ekOptional;
      }) >= MaxOptionals)
    return false;
  FElements.push_back(element);
  return true;
}

// A simple repeat in the chain: a byte that may be left out ({0,1} of a
// one-byte literal), or a repeat of a class that ends the program.
bool TRegExprChain::AddRepeat(const uint8_t* code, size_t node,
                              const std::vector<int32_t>& classIndex, size_t& next) {
  const uint8_t op = OpOf(code, node);
  const TSimpleRepeat shape = SimpleRepeatOf(code, node);
  next = NextNode(code, node);
  // A repeat with no following node cannot be a chain element.
  if (next == 0) return false;
  const bool greedy = IsGreedyOp(op);
  if (shape.Min == 0 && shape.Max == 1 && IsSingleByteLiteral(code, shape.Operand)) {
    return Add({TElement::ekOptional, greedy, LiteralBytes(code, shape.Operand)[0], 0, 0, 0, 0});
  }
  // A class repeat is accepted only directly before opSucceed, because MatchFrom runs it once
  // without backtracking and ends the match there.
  if (!IsClassOp(OpOf(code, shape.Operand)) || OpOf(code, next) != opSucceed) return false;
  const int32_t index = classIndex[shape.Operand];
  // A class node that has no class table (negative index) cannot be run by ClassRunLength.
  if (index < 0) return false;
  return Add({TElement::ekRun, greedy, 0, 0, size_t(index), shape.Min, shape.Max});
}

bool TRegExprChain::Build(const uint8_t* code, const std::vector<int32_t>& classIndex) {
  FElements.clear();
  size_t node = 1;
  // The guard stops the walk after 64 nodes, and a node of 0 also ends the loop; both fall through
  // to the failure path below.
  for (int guard = 0; node != 0 && guard < 64; ++guard) {
    const uint8_t op = OpOf(code, node);
    size_t next = NextNode(code, node);
    bool ok = true;
    if (op == opSucceed) {
      return true;
    } else if (op == opEmpty || op == opNoOp) {
    } else if (op == opLiteral) {
      // The escape \x00 (length 0) matches only at the end: not in a chain.
      ok = LiteralLength(code, node) != 0 && Add(LiteralElement(code, node));
    } else if (op == opAlternative && !IsChoice(code, node)) {
      // An alternative that offers no choice has one path, so the walk continues into its branch.
      next = BranchOf(node);
    } else if (op == opAlternative) {
      // x?: a choice between the byte x and nothing, both going on at the
      // same node.
      const size_t second = next;
      const size_t join = NextNode(code, second);
      const size_t branch = BranchOf(node);
      // Accepts only the x? shape: the first branch is a one-byte literal that leads to join, and
      // the second alternative branches straight to join.
      ok = join != 0 && OpOf(code, join) != opAlternative && BranchOf(second) == join &&
           IsSingleByteLiteral(code, branch) && NextNode(code, branch) == join &&
           Add({TElement::ekOptional, true, LiteralBytes(code, branch)[0], 0, 0, 0, 0});
      next = join;
    } else if (IsSimpleRepeat(op)) {
      ok = AddRepeat(code, node, classIndex, next);
    } else {
      ok = false;
    }
    if (!ok) break;
    node = next;
  }
  // Any failure drops the elements added so far, so Empty() reports that no chain is held.
  FElements.clear();
  return false;
}

bool TRegExprChain::MatchFrom(size_t i, const uint8_t* code, const std::vector<TClassRun>& classes,
                              const uint8_t* p, const uint8_t* end, const uint8_t*& matchEnd,
                              uint64_t& work) const {
  for (; i < FElements.size(); ++i) {
    const TElement& element = FElements[i];
    ++work;
    switch (element.Kind) {
      case TElement::ekLiteral: {
        // Literal bytes are never NUL and the input ends in one, so the
        // comparison stops at the end by itself.
        if (element.Length <= sizeof(uint64_t) && end - p >= ptrdiff_t(sizeof(uint64_t))) {
          uint64_t word = 0;
          std::memcpy(&word, p, sizeof word);
          if ((word & element.Mask) != element.Word) return false;
          p += element.Length;
          break;
        }
        const uint8_t* l = code + element.Literal;
        const uint8_t* q = p;
        while (*l != 0 && *q == *l) {
          ++l;
          ++q;
        }
        // Adds one unit of work for each eight bytes compared.
        work += uint64_t(q - p) >> 3;
        if (*l != 0) return false;
        p = q;
        break;
      }
      case TElement::ekOptional: {
        // The optional byte comes from a literal and so is never NUL; at the input end it is never
        // present.
        const bool present = *p == element.Byte;
        if (!present) break;
        if (element.Greedy) {
          if (MatchFrom(i + 1, code, classes, p + 1, end, matchEnd, work)) return true;
          // The rest failed with the byte, so the greedy optional retries the following elements
          // at the same p.
          break;  // on without the byte
        }
        if (MatchFrom(i + 1, code, classes, p, end, matchEnd, work)) return true;
        ++p;  // on with the byte
        break;
      }
      case TElement::ekRun: {
        // The run is clipped to the bytes left before end, so the class scan never reads past the
        // input.
        const int64_t limit = std::min<int64_t>(element.Max, end - p);
        const int64_t count = int64_t(ClassRunLength(classes[element.Class], p, size_t(limit)));
        work += uint64_t(count) >> 3;
        if (count < element.Min) return false;
        // A run is always the last element, so a lazy one stops at Min: [a-z]{2,5} on "abcdef"
        // ends after 2 bytes, or after 5 when greedy.
        p += element.Greedy ? count : element.Min;
        break;
      }
    }
  }
  matchEnd = p;
  return true;
}
