// The progress meter of linkgrab-cli: one line on a terminal's stderr,
// redrawn in place while -o writes a body.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

// Bytes so far, the total when it is known, the rate and the time left.
class TProgressMeter {
 public:
  using TCount = std::function<int64_t()>;  // -1: unknown
  using TClock = std::function<std::chrono::steady_clock::time_point()>;

  TProgressMeter(std::ostream& AErr, TCount ABytes, TCount ATotal, TClock AClock = {});

  // Called from the client's work events: redraws when the last drawing is
  // older than RedrawInterval.
  void Tick();
  // Draws the final figures and ends the line; nothing when nothing was
  // ever received.
  void Finish();

  static constexpr std::chrono::milliseconds RedrawInterval{250};

 private:
  std::chrono::steady_clock::time_point Now() const;
  void Draw(bool AFinal);

  std::ostream& FErr;
  TCount FBytes;
  TCount FTotal;
  TClock FClock;
  std::chrono::steady_clock::time_point FStart;
  std::chrono::steady_clock::time_point FLastDraw;
  size_t FLastWidth = 0;
  bool FDrawn = false;
};

// "1.5 MiB", "512 B": bytes in binary units, one decimal.
std::string FormatBytes(int64_t ABytes);
// "0:01:05": seconds as hours, minutes and seconds.
std::string FormatDuration(int64_t ASeconds);
