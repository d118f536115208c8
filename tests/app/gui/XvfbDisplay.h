// A virtual X display for tests that need a real window: Xvfb started on a
// free display number, stopped by its PID.
#pragma once

#include <sys/types.h>

#include <string>

class XvfbDisplay {
 public:
  XvfbDisplay();
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // False when Xvfb is not installed or did not come up; Error says why.
  bool Started() const { return FPid > 0 && !FDisplay.empty(); }
  const std::string& Error() const { return FError; }
  // ":<number>", for DISPLAY.
  const std::string& Display() const { return FDisplay; }

 private:
  void Stop();

  std::string FDir;
  pid_t FPid = -1;
  std::string FDisplay;
  std::string FError;
};
