// A fuzzer's find kept as a regression case: a 124-byte expression of
// optional atoms that once ran for minutes against a 9-byte subject. Shared
// by the regex tests and the backtracking benchmark.
#pragma once

#include <cstdint>
#include <string>

struct TFuzzedExpression {
  uint32_t Modifiers = 0;
  std::string Expression;
  std::string Subject;
};

// The input in the fuzz target's layout: one byte of modifiers, the
// expression, 0xFF, the subject.
inline TFuzzedExpression FuzzedOptionalAtoms() {
  const std::string hex =
      "3f0ab93f0a3f0a3f3f0ab93f0a3f0a3f0a3f2f3f0a3f0ab93f0a3f0a3f0a3f2f3f0a3f0a3f0ab93f0a3fb93f0a0a"
      "b93f0a3f0a0a3f3f2f3f0a3f0a3f0ab93f0a3fb93f0a3f0a3f0a3f0ab93f0a3fb93f0a0ab93f0a3f0a1a3f3f2f3f"
      "0a3f0a3f0ab93f0a3fb93f0a3f0a3f0a3f0a3f2f3f0a3f0a3f0a3f2f3fd40a3f0aff3f3f0a3f2f3f181818";
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  const size_t split = bytes.find('\xFF', 1);
  return {uint32_t(uint8_t(bytes[0]) & 63), bytes.substr(1, split - 1), bytes.substr(split + 1)};
}
