// Writes the bash and zsh completion scripts of linkgrab-cli to the files
// named by its arguments; run by the build, so that the installed scripts
// follow the option table.
#include <fstream>
#include <iostream>
#include <string>

#include "app/cli/CliCompletion.h"

namespace {

bool WriteFile(const char* APath, const std::string& AText) {
  std::ofstream out(APath, std::ios::binary);
  out << AText;
  out.close();
  if (out) return true;
  std::cerr << "generate_completion: cannot write " << APath << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: generate_completion BASH_OUTPUT ZSH_OUTPUT\n";
    return 64;
  }
  return WriteFile(argv[1], BashCompletion()) && WriteFile(argv[2], ZshCompletion()) ? 0 : 1;
}
