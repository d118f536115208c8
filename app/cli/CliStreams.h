// The output streams of a linkgrab-cli run.
#pragma once

#include <iosfwd>

// Where the program's output goes. ErrIsTerminal turns the progress meter
// on for -o (the caller knows whether stderr is a terminal). HeadDump
// receives the response heads for -D FILE (null: none); In is read for
// the data options' "@-" (null: the process's standard input).
struct TCliStreams {
  std::ostream& Out;
  std::ostream& Err;
  bool ErrIsTerminal = false;
  std::ostream* HeadDump = nullptr;
  std::istream* In = nullptr;
};
