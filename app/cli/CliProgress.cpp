/*
 * Draws a one-line transfer meter on the error stream and rewrites it in place with a carriage
 * return. Bytes and total are callbacks polled at each draw. Tick redraws at most once per
 * RedrawInterval. Finish draws a final line with the total time and ends it with a newline.
 * Without a clock, steady_clock is used.
 */
#include "app/cli/CliProgress.h"

#include <cstdio>
#include <ostream>

TProgressMeter::TProgressMeter(std::ostream& AErr, TCount ABytes, TCount ATotal, TClock AClock)
    : FErr(AErr), FBytes(std::move(ABytes)), FTotal(std::move(ATotal)), FClock(std::move(AClock)) {
  FStart = Now();
  FLastDraw = FStart;
}

std::chrono::steady_clock::time_point TProgressMeter::Now() const {
  return FClock ? FClock() : std::chrono::steady_clock::now();
}

void TProgressMeter::Tick() {
  if (Now() - FLastDraw < RedrawInterval) return;
  Draw(false);
}

void TProgressMeter::Finish() {
  // With no bytes and nothing drawn yet, Finish prints nothing at all.
  if (FBytes() <= 0 && !FDrawn) return;
  Draw(true);
  FErr << '\n';
  FErr.flush();
}

void TProgressMeter::Draw(bool AFinal) {
  const auto now = Now();
  FLastDraw = now;
  const int64_t bytes = FBytes();
  const int64_t total = FTotal();
  const double seconds = std::chrono::duration<double>(now - FStart).count();
  // When no time has passed, the rate is 0 instead of a division by zero.
  const double rate = seconds > 0 ? double(bytes) / seconds : 0;

  std::string line = FormatBytes(bytes);
  if (total > 0) {
    line += " of " + FormatBytes(total);
    char percent[16];
    std::snprintf(percent, sizeof percent, " %3d%%",
                  int(bytes >= total ? 100 : bytes * 100 / total));
    line += percent;
  }
  line += "  " + FormatBytes(int64_t(rate)) + "/s";
  if (AFinal) {
    line += "  " + FormatDuration(int64_t(seconds + 0.5)) + " in all";
  } else if (total > 0 && rate > 0 && bytes < total) {
    // Total 1000, 400 bytes done at 200 B/s gives 3 s: "0:00:03 left".
    line += "  " + FormatDuration(int64_t(double(total - bytes) / rate + 0.5)) + " left";
  }
  // Blanks wipe what a longer earlier line left behind.
  const size_t width = line.size();
  if (width < FLastWidth) line += std::string(FLastWidth - width, ' ');
  FLastWidth = width;
  FErr << '\r' << line;
  FErr.flush();
  FDrawn = true;
}

std::string FormatBytes(int64_t ABytes) {
  // 1536 bytes becomes "1.5 KiB". Capping unit at 5 keeps the index within Units.
  if (ABytes < 1024) return std::to_string(ABytes) + " B";
  static const char* const Units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double value = double(ABytes) / 1024;
  int unit = 0;
  while (value >= 1024 && unit < 5) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, Units[unit]);
  return text;
}

std::string FormatDuration(int64_t ASeconds) {
  char text[32];
  // 3725 seconds becomes "1:02:05".
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(ASeconds / 3600),
                static_cast<long long>(ASeconds / 60 % 60), static_cast<long long>(ASeconds % 60));
  return text;
}
