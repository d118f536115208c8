// linkgrab-cli: the link extractor for scripts and machines without a display.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/cli/CliRun.h"
#include "app/cli/LargePages.h"

int main(int argc, char** argv) {
  ReserveLargePageArena(128 * 1024 * 1024);
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status =
      RunCommandLine(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1, ProcessEnvironment());
  std::cout.flush();
  return status;
}
