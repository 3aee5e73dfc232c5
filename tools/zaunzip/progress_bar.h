// A one-line progress bar on stderr: overall percent, bytes done of all and
// the rate, fitted to the terminal's width. It stays hidden for short work
// and redraws a few times a second at most, so that it costs nothing
// measurable.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace morvane::zaunzip {

class ProgressBar {
 public:
  // itemSizes: the uncompressed size of each selected item, in the order the
  // items will be processed. columns: the terminal's width.
  ProgressBar(std::vector<int64_t> itemSizes, int columns);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // The next item starts.
  void ItemStarted();
  // The current item is percent (0 to 100) done.
  void ItemProgress(double percent);
  // Erases the bar so that a message can be printed; the next update draws
  // it again.
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;

  void MaybeDraw();
  void Draw(double seconds);
  // The line for the width, without the carriage return.
  std::string Line(double fraction, double done, double seconds) const;

  std::vector<int64_t> itemSizes_;
  int columns_;
  size_t drawnLength_ = 0;  // of the line on screen, to erase it
  int64_t totalBytes_ = 0;
  int64_t finishedBytes_ = 0;  // bytes of the items before the current one
  int64_t currentBytes_ = 0;   // bytes of the current item done
  size_t nextItem_ = 0;
  Clock::time_point started_;
  Clock::time_point lastDraw_;
  bool visible_ = false;
};

}  // namespace morvane::zaunzip
