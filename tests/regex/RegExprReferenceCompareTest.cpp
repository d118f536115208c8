// Randomized comparison with the plain reference matcher.
//
// PCRE2 cannot judge what only this engine does (back references inside
// loops, empty passes, counted loops, line pairs, the end at the first
// NUL), and it shares no code with the prefilter, the start analysis and
// the matcher's fast paths. The reference tries every position with a
// plain recursion, so any difference is a result one of those changed.
// Each case runs a chain of searches (Exec, then ExecNext) over inputs of
// a small alphabet; some inputs are long enough for the vector scan, some
// hold a NUL, and half are searched in place. Bounded in cases and time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ReferenceMatcher.h"
#include "app/ExtractLinks.h"
#include "regex/RegExpr.h"

namespace {

class TGenerator {
 public:
  explicit TGenerator(uint32_t seed) : FRandom(seed) {}

  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(FRandom); }
  bool OneIn(size_t n) { return Below(n) == 0; }

  std::string Expression() {
    FGroups = 0;
    FLoops = 0;
    return Alternatives(0);
  }

  std::string Input() {
    static const char Bytes[] = "aabbbc ab\n\r-A1ttp:/";
    size_t length = OneIn(4) ? 40 + Below(260) : Below(14);
    std::string s;
    for (size_t i = 0; i < length; ++i)
      s += Bytes[Below(sizeof Bytes - 1)];
    if (!s.empty() && OneIn(8)) s[Below(s.size())] = '\0';
    return s;
  }

 private:
  std::string Alternatives(int depth) {
    std::string s = Sequence(depth);
    while (depth < 3 && OneIn(4))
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
    std::string atom = Atom(depth);
    static const char* Quantifiers[] = {"",  "",  "",      "",      "*",     "+",    "?",
                                        "*", "+", "{2}",   "{1,2}", "{0,2}", "{2,}", "{0,}",
                                        "?", "*", "{1,3}", "{3}",   "{0,1}"};
    std::string q = Quantifiers[Below(sizeof Quantifiers / sizeof *Quantifiers)];
    if (!q.empty() && OneIn(3)) q += "?";
    // Counted loops are capped well below the ten levels the matcher has.
    if (!q.empty() && atom[0] == '(' && ++FLoops > 6) return atom;
    return atom + q;
  }

  std::string Atom(int depth) {
    static const char* Simple[] = {"a",    "b",    "c",        "ab",  "ttp",   "ba",  ".",
                                   "[ab]", "[^a]", "[a-c]",    "\\d", "\\w",   "\\s", "\\W",
                                   "A",    "\\n",  "[\\n\\r]", "-",   "b\\x00"};
    size_t kind = Below(22);
    if (kind < 11) return Simple[Below(sizeof Simple / sizeof *Simple)];
    if (kind < 15 && depth < 3 && FGroups < 9) {
      ++FGroups;
      return "(" + Alternatives(depth + 1) + ")";
    }
    if (kind < 18 && FGroups > 0) return "\\" + std::to_string(1 + Below(size_t(FGroups)));
    static const char* Others[] = {"^",    "$",     "\\b",   "\\B",  "\\A",
                                   "\\Z",  "(?i)",  "(?-i)", "(?s)", "(?-s)",
                                   "(?m)", "(?-m)", "(?-g)", "(?g)", "(?#c)"};
    return Others[Below(sizeof Others / sizeof *Others)];
  }

  std::mt19937 FRandom;
  int FGroups = 0;
  int FLoops = 0;
};

struct TOutcome {
  bool Found = false;
  int64_t Start[regexprogram::NumSubExps] = {};
  int64_t Length[regexprogram::NumSubExps] = {};

  bool operator==(const TOutcome&) const = default;
};

std::string Describe(const TOutcome& o) {
  if (!o.Found) return "no match";
  std::string s;
  for (int n = 0; n < regexprogram::NumSubExps; ++n)
    if (o.Start[n] >= 0)
      s += std::to_string(n) + ":" + std::to_string(o.Start[n]) + "+" +
           std::to_string(o.Length[n]) + " ";
  return s;
}

std::string Printable(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\0') {
      out += "\\0";
    } else {
      out += c;
    }
  }
  return out;
}

TOutcome Ours(const TRegExpr& regex, bool found) {
  TOutcome o;
  o.Found = found;
  for (int n = 0; found && n < regexprogram::NumSubExps; ++n) {
    o.Start[n] = regex.MatchPos(n) < 0 ? -1 : regex.MatchPos(n) - 1;
    o.Length[n] = regex.MatchPos(n) < 0 ? -1 : regex.MatchLen(n);
  }
  return o;
}

TOutcome Reference(const TReferenceMatcher& reference, bool found) {
  TOutcome o;
  o.Found = found;
  for (int n = 0; found && n < regexprogram::NumSubExps; ++n) {
    bool set = reference.Start(n) >= 0 && reference.End(n) >= 0;
    o.Start[n] = set ? reference.Start(n) : -1;
    o.Length[n] = set ? std::max<int64_t>(0, reference.End(n) - reference.Start(n)) : -1;
  }
  return o;
}

// Runs a chain of searches over a few inputs with both matchers; counts
// the searches compared and reports the first differences.
void CompareSearches(TGenerator& generator, TRegExpr& regex, const std::string& expression,
                     int& compared, int& mismatches) {
  TReferenceMatcher reference(regex);
  for (int k = 0; k < 3; ++k) {
    std::string input = generator.Input();
    bool inPlace = generator.OneIn(2);
    int64_t offset = 1;
    for (int step = 0; step < 4; ++step) {
      bool mine = false;
      bool theirs = false;
      try {
        theirs = reference.SearchFrom(input, offset);
      } catch (const TReferenceMatcher::TTooLong&) {
        break;
      }
      try {
        if (step > 0) {
          mine = regex.ExecNext();
        } else {
          mine = inPlace ? regex.ExecInPlace(input) : regex.Exec(input);
        }
      } catch (const ERegExpr& e) {
        if (e.ErrorNumber == reeStepBudgetExceeded || e.ErrorNumber == reeBacktrackLimitExceeded)
          break;
        ADD_FAILURE() << "/" << expression << "/ on \"" << Printable(input)
                      << "\": " << e.Message();
        break;
      }
      ++compared;
      TOutcome a = Ours(regex, mine);
      TOutcome b = Reference(reference, theirs);
      if (!(a == b)) {
        if (++mismatches <= 10)
          ADD_FAILURE() << "/" << expression << "/ modifiers " << regex.Modifiers() << " on \""
                        << Printable(input) << "\" search " << step << " from " << offset
                        << ": ours " << Describe(a) << ", reference " << Describe(b);
        break;
      }
      if (!mine) break;
      offset = a.Start[0] + a.Length[0] + 1 + (a.Length[0] == 0 ? 1 : 0);
    }
  }
}

TEST(ReferenceCompareTest, RandomExpressionsAgree) {
  TGenerator generator(20261216);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  int compared = 0;
  int mismatches = 0;
  for (int i = 0; i < 200000 && std::chrono::steady_clock::now() < deadline; ++i) {
    std::string expression = generator.Expression();
    TRegExpr regex;
    regex.SetModifierByIndex(1, generator.OneIn(4));   // i
    regex.SetModifierByIndex(3, !generator.OneIn(4));  // s
    regex.SetModifierByIndex(4, !generator.OneIn(6));  // g
    regex.SetModifierByIndex(5, generator.OneIn(3));   // m
    if (generator.OneIn(5)) regex.SetLineSeparatorBytes("\n");
    if (generator.OneIn(8)) regex.SetLinePairedSeparator("");
    regex.SetExpression(expression);
    try {
      regex.Compile();
    } catch (const ERegExpr&) {
      continue;
    }
    CompareSearches(generator, regex, expression, compared, mismatches);
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(compared, 2000);
  RecordProperty("compared", compared);
}

TEST(ReferenceCompareTest, ChainExpressionsAgree) {
  // Expressions shaped like the link pattern (optional bytes, literals,
  // a class repeat at the end), which the matcher runs as a chain.
  static const char* Pieces[] = {"t",   "tp", "ab",  ":/",     "a?",      "t?",
                                 "b??", "h?", "\\-", "a{0,1}", "t{0,1}?", "1"};
  static const char* Runs[] = {"",         "[a-c:/]+", "[^ ]*",   "[ab]+?",    "\\d{1,3}",
                               "[tp:]{2}", "\\w*?",    "[^\\n]+", "[a-z]{0,2}"};
  TGenerator generator(20261217);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int compared = 0;
  int mismatches = 0;
  for (int i = 0; i < 20000 && std::chrono::steady_clock::now() < deadline; ++i) {
    std::string expression;
    for (size_t n = 1 + generator.Below(4); n > 0; --n)
      expression += Pieces[generator.Below(sizeof Pieces / sizeof *Pieces)];
    expression += Runs[generator.Below(sizeof Runs / sizeof *Runs)];
    TRegExpr regex;
    regex.SetModifierByIndex(4, !generator.OneIn(6));  // g
    regex.SetExpression(expression);
    ASSERT_TRUE(regex.Compile()) << expression;
    CompareSearches(generator, regex, expression, compared, mismatches);
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(compared, 2000);
}

// A whole link scan (Exec, then ExecNext to the end) over inputs of a few
// kilobytes, where the search takes the literal's occurrences a window at
// a time: links close together (more than a window holds) or far apart,
// near misses, NULs.
TEST(ReferenceCompareTest, LongLinkScansAgree) {
  static const char* Expressions[] = {"h?ttp://[a-z:/.]+", "ttp:/[a-c:/]*", "ab?[ab]+",
                                      "tp:[^ ]{0,3}",
                                      "h?ttp://[a-zA-Z0-9\\+\\.\\;\\/\\$\\?%!*:,~\\-_&@=]+"};
  static const char* Pieces[] = {"http://a.b/c ", "ttp://x", "https://y ", "ab",
                                 "tp:",           " ",       "h",          "p:/"};
  TGenerator generator(20261219);
  int compared = 0;
  for (int round = 0; round < 40; ++round) {
    const std::string expression = Expressions[generator.Below(std::size(Expressions))];
    const bool dense = generator.OneIn(2);
    std::string input;
    for (size_t length = generator.Below(9000); input.size() < length;) {
      input += dense || generator.OneIn(40) ? Pieces[generator.Below(std::size(Pieces))] : "wxyz ";
    }
    if (!input.empty() && generator.OneIn(4)) input[generator.Below(input.size())] = '\0';
    TRegExpr regex;
    regex.SetExpression(expression);
    ASSERT_TRUE(regex.Compile());
    TReferenceMatcher reference(regex);
    bool mine = generator.OneIn(2) ? regex.ExecInPlace(input) : regex.Exec(input);
    int64_t offset = 1;
    for (int step = 0; step < 5000; ++step) {
      const bool theirs = reference.SearchFrom(input, offset);
      const TOutcome a = Ours(regex, mine);
      const TOutcome b = Reference(reference, theirs);
      ASSERT_EQ(a, b) << "/" << expression << "/ search " << step << ": ours " << Describe(a)
                      << ", reference " << Describe(b);
      ++compared;
      if (!mine) break;
      offset = a.Start[0] + a.Length[0] + 1 + (a.Length[0] == 0 ? 1 : 0);
      mine = regex.ExecNext();
    }
  }
  EXPECT_GT(compared, 2000);
}

// A scan of the input in pieces finds what the scan of the whole input
// finds, for every expression the engine says it can scan in pieces.
TEST(ReferenceCompareTest, StreamedScansAgree) {
  static const char* Runs[] = {"[a-c:/]+", "[^ ]*", "\\d+", "[tp:]{2,}", "\\w*", "[^\\n]+"};
  TGenerator generator(20261218);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int streamed = 0;
  int mismatches = 0;
  for (int i = 0; i < 20000 && std::chrono::steady_clock::now() < deadline; ++i) {
    // Half of them shaped as the link pattern, which streams when its
    // prefix is bounded.
    std::string expression = generator.Expression();
    if (generator.OneIn(2)) expression += Runs[generator.Below(sizeof Runs / sizeof *Runs)];
    const std::string input = generator.Input() + generator.Input() + generator.Input();
    std::vector<std::string> whole;
    std::vector<std::string> pieces;
    try {
      TMatchStream stream(
          expression, [&](std::string_view m) { pieces.emplace_back(m); }, 1);
      if (!stream.Streams()) continue;
      ForEachMatch(input, expression, [&](std::string_view m) { whole.emplace_back(m); });
      for (size_t at = 0; at < input.size();) {
        const size_t n = std::min(1 + generator.Below(6), input.size() - at);
        stream.Write(std::string_view(input).substr(at, n));
        at += n;
      }
      stream.Finish();
    } catch (const ERegExpr&) {
      continue;
    }
    ++streamed;
    if (pieces != whole) {
      ++mismatches;
      ADD_FAILURE() << expression << " on " << input.size() << " bytes";
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(streamed, 500);
}

}  // namespace
