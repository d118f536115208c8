// Writes the manual page of linkgrab-cli to the file named by its argument;
// run by the build, so that the installed page follows the option table.
#include <fstream>
#include <iostream>

#include "app/cli/CliManual.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: generate_man_page OUTPUT\n";
    return 64;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << ManualPage();
  out.close();
  if (!out) {
    std::cerr << "generate_man_page: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
