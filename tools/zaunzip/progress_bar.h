// A one-line progress bar on stderr: overall percent, bytes done of all and
// the rate, fitted to the terminal's width. It stays hidden for short work
// and redraws a few times a second at most, so that it costs nothing
// measurable.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace morvane::zaunzip {

class ProgressBar {
 public:
  // columns: the terminal's width.
  explicit ProgressBar(int columns);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // done of total bytes are done.
  void Progress(uint64_t done, uint64_t total);
  // Erases the bar so that a message can be printed; the next update draws
  // it again.
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;

  void MaybeDraw();
  void Draw(double seconds);
  // The line for the width, without the carriage return.
  std::string Line(double fraction, double done, double seconds) const;

  int columns_;
  size_t drawnLength_ = 0;  // of the line on screen, to erase it
  uint64_t totalBytes_ = 0;
  uint64_t doneBytes_ = 0;
  Clock::time_point started_;
  Clock::time_point lastDraw_;
  bool visible_ = false;
};

}  // namespace morvane::zaunzip
