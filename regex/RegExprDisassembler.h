// A compiled program as text, one node after another, for tests and for
// looking at what the compiler made of an expression.
//
//   "1:ALT>82 6:ALT>18 11:LIT'h'>23 ... 40:PLUS[45:SET#79]>82 82:END"
//
// Each node is "offset:NAME operands>next": literals in quotes, byte sets
// as "#" and their size, the node a simple repeat runs in brackets, counts
// as "min,max", a loop's start as "@offset"; the last node has no ">".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace regexprogram {

// The short name of an opcode ("LIT", "STAR?", "OPEN"; "?" for none).
const char* OpcodeName(uint8_t AOpcode);
// The node at offset ANode.
std::string NodeText(const std::vector<uint8_t>& AProgram, size_t ANode);
// Every node of the program in block order, separated by spaces.
std::string Disassemble(const std::vector<uint8_t>& AProgram);

}  // namespace regexprogram
