/*
 * Draws one line on stderr and overwrites it in place with carriage returns. Each Progress call
 * stores the byte counts, and MaybeDraw decides by the clock whether Draw formats and prints them.
 * Draw and Clear share the printed length and the visible flag, which is how old text gets fully
 * covered. There is no timer or lock: the bar moves only when Progress is called.
 */
#include "progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace morvane::zaunzip {
namespace {

// Short work finishes before the bar would appear; redraws are throttled.
constexpr auto kShowAfter = std::chrono::milliseconds(500);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr size_t kMaxBarWidth = 30;
// Narrower than this, the bar makes way for the numbers.
constexpr size_t kMinBarWidth = 10;

std::string FormatBytes(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  // 1536 gives "1.5 KiB"; the limit on unit keeps larger values in TiB, inside the array.
  while (bytes >= 1024.0 && unit < 4) {
    bytes /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

}  // namespace

ProgressBar::ProgressBar(int columns) : columns_(columns), started_(Clock::now()) {}

ProgressBar::~ProgressBar() { Clear(); }

void ProgressBar::Progress(uint64_t done, uint64_t total) {
  doneBytes_ = done;
  totalBytes_ = total;
  MaybeDraw();
}

void ProgressBar::Clear() {
  // Nothing is written if no bar is on screen, so repeated calls and the destructor are harmless.
  if (!visible_) return;
  std::fprintf(stderr, "\r%s\r", std::string(drawnLength_, ' ').c_str());
  std::fflush(stderr);
  visible_ = false;
}

void ProgressBar::MaybeDraw() {
  Clock::time_point now = Clock::now();
  // Clear leaves lastDraw_ alone, so an erased bar returns only once the redraw interval has
  // passed.
  if (now - started_ < kShowAfter || now - lastDraw_ < kRedrawEvery) {
    return;
  }
  lastDraw_ = now;
  Draw(std::chrono::duration<double>(now - started_).count());
}

std::string ProgressBar::Line(double fraction, double done, double seconds) const {
  const std::string percent = std::to_string(static_cast<int>(fraction * 100.0)) + "%";
  std::string numbers = " " + percent + "  " + FormatBytes(done) + " / " +
                        FormatBytes(static_cast<double>(totalBytes_)) + "  " +
                        FormatBytes(seconds > 0 ? done / seconds : 0.0) + "/s";
  // The last column stays free: a line that fills it wraps on some terminals.
  const size_t room = columns_ > 1 ? static_cast<size_t>(columns_) - 1 : 0;
  // The 2 is for the brackets. With 50 columns, room is 49; numbers of 34 characters fit and leave
  // a bar of 13, which at half done shows 6 '#' and 7 dots.
  if (numbers.size() + kMinBarWidth + 2 > room) numbers = " " + percent;
  if (numbers.size() + kMinBarWidth + 2 > room) return percent.substr(0, room);
  const size_t barWidth = std::min(kMaxBarWidth, room - numbers.size() - 2);
  std::string bar(static_cast<size_t>(fraction * static_cast<double>(barWidth)), '#');
  bar.resize(barWidth, '.');
  return "[" + bar + "]" + numbers;
}

void ProgressBar::Draw(double seconds) {
  const auto done = static_cast<double>(doneBytes_);
  // A total of zero shows 0% instead of dividing by zero.
  double fraction = totalBytes_ > 0 ? done / static_cast<double>(totalBytes_) : 0.0;
  if (fraction > 1.0) fraction = 1.0;
  std::string line = Line(fraction, done, seconds);
  const size_t length = line.size();
  // Spaces cover the rest of a longer line drawn before.
  if (length < drawnLength_) line.append(drawnLength_ - length, ' ');
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
  // Keeps the longest length so far: after lines of 40 and 35, Clear still blanks 40.
  drawnLength_ = std::max(drawnLength_, length);
  visible_ = true;
}

}  // namespace morvane::zaunzip
