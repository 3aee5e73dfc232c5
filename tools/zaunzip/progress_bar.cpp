#include "tools/zaunzip/progress_bar.h"

#include <cstdio>
#include <string>

namespace morvane::zaunzip {
namespace {

// Short work finishes before the bar would appear; redraws are throttled.
constexpr auto kShowAfter = std::chrono::milliseconds(500);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;
constexpr int kLineWidth = 78;

std::string FormatBytes(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024.0 && unit < 4) {
    bytes /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes,
                kUnits[unit]);
  return text;
}

}  // namespace

ProgressBar::ProgressBar(std::vector<int64_t> itemSizes)
    : itemSizes_(std::move(itemSizes)), started_(Clock::now()) {
  for (int64_t size : itemSizes_) totalBytes_ += size;
}

ProgressBar::~ProgressBar() { Clear(); }

void ProgressBar::ItemStarted() {
  if (nextItem_ > 0 && nextItem_ <= itemSizes_.size()) {
    finishedBytes_ += itemSizes_[nextItem_ - 1];
  }
  ++nextItem_;
  currentBytes_ = 0;
  MaybeDraw();
}

void ProgressBar::ItemProgress(double percent) {
  if (nextItem_ == 0 || nextItem_ > itemSizes_.size()) return;
  currentBytes_ =
      static_cast<int64_t>(itemSizes_[nextItem_ - 1] * (percent / 100.0));
  MaybeDraw();
}

void ProgressBar::Clear() {
  if (!visible_) return;
  std::fprintf(stderr, "\r%*s\r", kLineWidth, "");
  std::fflush(stderr);
  visible_ = false;
}

void ProgressBar::MaybeDraw() {
  Clock::time_point now = Clock::now();
  if (now - started_ < kShowAfter || now - lastDraw_ < kRedrawEvery) {
    return;
  }
  lastDraw_ = now;
  Draw(std::chrono::duration<double>(now - started_).count());
}

void ProgressBar::Draw(double seconds) {
  double done = static_cast<double>(finishedBytes_ + currentBytes_);
  double fraction = totalBytes_ > 0 ? done / static_cast<double>(totalBytes_)
                                    : 0.0;
  if (fraction > 1.0) fraction = 1.0;
  int filled = static_cast<int>(fraction * kBarWidth);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(kBarWidth, '.');
  std::string rate = FormatBytes(seconds > 0 ? done / seconds : 0.0) + "/s";
  std::fprintf(stderr, "\r[%s] %3d%%  %s / %s  %s   ", bar.c_str(),
               static_cast<int>(fraction * 100.0), FormatBytes(done).c_str(),
               FormatBytes(static_cast<double>(totalBytes_)).c_str(),
               rate.c_str());
  std::fflush(stderr);
  visible_ = true;
}

}  // namespace morvane::zaunzip
