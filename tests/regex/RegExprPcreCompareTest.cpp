// Randomized comparison with PCRE2 on the syntax both engines share.
//
// Expressions come from a small grammar (literals, classes, escapes,
// groups, alternatives, greedy and lazy quantifiers, back references to
// closed groups) and run over short subjects. PCRE2 is told to behave like
// this engine where they differ by default: '.' matches every byte
// (DOTALL), '$' only at the very end (DOLLAR_ENDONLY). Subjects hold no
// vertical tab (outside our \s) and no byte above 0x7F (Cyrillic ranges).
// Both must find the same leftmost match with the same groups. Each search
// runs a second time with the memo forced on from its first step, which
// must not change any result either. The run is bounded in cases and in
// time.
#include <gtest/gtest.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

#include "regex/RegExpr.h"

namespace {

class TExpressionGenerator {
 public:
  explicit TExpressionGenerator(uint32_t seed) : FRandom(seed) {}

  std::string Expression() {
    FGroups = 0;
    FClosed = 0;
    return Alternatives(0);
  }

  std::string Subject() {
    static const char Bytes[] = "aabbc \n1A";
    std::string s;
    size_t length = Below(9);
    for (size_t i = 0; i < length; ++i)
      s += Bytes[Below(sizeof Bytes - 1)];
    return s;
  }

  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(FRandom); }

 private:
  std::string Alternatives(int depth) {
    std::string s = Sequence(depth);
    while (depth < 3 && Below(5) == 0)
      s += "|" + Sequence(depth);
    return s;
  }

  std::string Sequence(int depth) {
    std::string s;
    size_t pieces = 1 + Below(3);
    for (size_t i = 0; i < pieces; ++i)
      s += Piece(depth);
    return s;
  }

  std::string Piece(int depth) {
    bool width = true;
    std::string atom = Atom(depth, width);
    if (!width) return Below(4) == 0 && atom[0] != '\\' ? atom + "?" : atom;
    static const char* Quantifiers[] = {"", "", "", "*", "+", "?", "{2}", "{1,2}", "{0,2}", "{2,}"};
    std::string q = Quantifiers[Below(10)];
    if (!q.empty() && Below(3) == 0) q += "?";
    return atom + q;
  }

  std::string Atom(int depth, bool& width) {
    static const char* Simple[] = {"a",     "b",   "c",   "ab",  ".",   "[ab]",   "[^a]",
                                   "[a-c]", "\\d", "\\w", "\\s", "\\W", "[b\\d]", "\\."};
    size_t kind = Below(20);
    if (kind < 12) return Simple[Below(sizeof Simple / sizeof *Simple)];
    if (kind < 16 && depth < 3 && FGroups < 9) {
      ++FGroups;
      std::string inner = Alternatives(depth + 1);
      // At the top level every group opened so far is closed now.
      if (depth == 0) FClosed = FGroups;
      return "(" + inner + ")";
    }
    width = false;
    // Back references only at the top level, unquantified and to groups
    // already closed: repeated or nested ones meet documented differences
    // (an empty capture repeated at the end, empty passes of a loop).
    if (kind < 17 && depth == 0 && FClosed > 0)
      return "\\" + std::to_string(1 + Below(size_t(FClosed)));
    static const char* Assertions[] = {"\\b", "\\B", "^", "$"};
    return Assertions[Below(4)];
  }

  std::mt19937 FRandom;
  int FGroups = 0;
  int FClosed = 0;
};

struct TOutcome {
  bool Found = false;
  int64_t Start[10] = {};
  int64_t End[10] = {};

  bool operator==(const TOutcome& other) const {
    if (Found != other.Found) return false;
    if (!Found) return true;
    for (int n = 0; n < 10; ++n)
      if (Start[n] != other.Start[n] || End[n] != other.End[n]) return false;
    return true;
  }
};

std::string Describe(const TOutcome& o) {
  if (!o.Found) return "no match";
  std::string s;
  for (int n = 0; n < 10; ++n)
    if (o.Start[n] >= 0)
      s += std::to_string(n) + ":" + std::to_string(o.Start[n]) + "-" + std::to_string(o.End[n]) +
           " ";
  return s;
}

TOutcome OutcomeOf(const TRegExpr& regex, bool found) {
  TOutcome o;
  o.Found = found;
  for (int n = 0; n < 10; ++n) {
    o.Start[n] = regex.MatchPos(n) < 0 ? -1 : regex.MatchPos(n) - 1;
    o.End[n] = regex.MatchPos(n) < 0 ? -1 : o.Start[n] + regex.MatchLen(n);
  }
  return o;
}

TEST(PcreCompareTest, RandomExpressionsAgree) {
  TExpressionGenerator generator(20261216);
  pcre2_match_data* data = pcre2_match_data_create(16, nullptr);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int compared = 0;
  int mismatches = 0;
  int memoized = 0;
  for (int i = 0; i < 150000 && std::chrono::steady_clock::now() < deadline; ++i) {
    std::string expression = generator.Expression();
    bool caseless = generator.Below(4) == 0;

    TRegExpr ours;
    ours.SetBacktrackLimit(size_t(1) << 22);
    ours.SetModifierByIndex(1, caseless);
    ours.SetExpression(expression);
    try {
      ours.Compile();
    } catch (const ERegExpr&) {
      continue;  // our stricter checks (empty operands of * and +)
    }
    TRegExpr memo;
    memo.SetMemoization(TRegExpr::tmAlways);
    memo.SetModifierByIndex(1, caseless);
    memo.SetExpression(expression);
    int error = 0;
    PCRE2_SIZE offset = 0;
    uint32_t options = PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY | (caseless ? PCRE2_CASELESS : 0);
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()),
                                     expression.size(), options, &error, &offset, nullptr);
    if (!code) continue;

    for (int k = 0; k < 4; ++k) {
      std::string subject = generator.Subject();
      TOutcome mine;
      TOutcome memoOutcome;
      try {
        mine = OutcomeOf(ours, ours.Exec(subject));
        memoOutcome = OutcomeOf(memo, memo.Exec(subject));
      } catch (const ERegExpr& e) {
        ADD_FAILURE() << "/" << expression << "/ on \"" << subject << "\": " << e.Message();
        break;
      }
      memoized += memo.Memoized();
      if (!(memoOutcome == mine) && ++mismatches <= 10) {
        ADD_FAILURE() << "/" << expression << "/" << (caseless ? "i" : "") << " on \"" << subject
                      << "\": ours " << Describe(mine) << ", memoized " << Describe(memoOutcome);
      }
      TOutcome theirs;
      int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                           data, nullptr);
      theirs.Found = rc > 0;
      PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
      for (int n = 0; n < 10; ++n) {
        bool set = theirs.Found && n < rc && ovector[2 * n] != PCRE2_UNSET;
        theirs.Start[n] = set ? int64_t(ovector[2 * n]) : -1;
        theirs.End[n] = set ? int64_t(ovector[2 * n + 1]) : -1;
      }
      ++compared;
      if (!(mine == theirs) && ++mismatches <= 10) {
        ADD_FAILURE() << "/" << expression << "/" << (caseless ? "i" : "") << " on \"" << subject
                      << "\": ours " << Describe(mine) << ", PCRE2 " << Describe(theirs);
      }
    }
    pcre2_code_free(code);
  }
  pcre2_match_data_free(data);
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(compared, 1000);
  EXPECT_GT(memoized, compared / 2) << "the memo applies to most of these programs";
  RecordProperty("compared", compared);
  RecordProperty("memoized", memoized);
}

}  // namespace
