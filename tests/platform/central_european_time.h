// Local Central European time and UTC, as every platform's clock must
// convert them: one table for each implementation's test.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "morvane/platform.h"

namespace morvane::test {

struct ClockCase {
  const char* name;
  TCalendarTime local;
  int64_t utc;
};

inline const ClockCase kCentralEuropeanTimes[] = {
    {"Winter", {2021, 1, 15, 12, 0, 0}, 1610708400},
    {"Summer", {2021, 7, 1, 12, 0, 0}, 1625133600},
    {"DosEpoch", {1980, 1, 1, 0, 0, 0}, 315529200},
    {"DosEnd", {2107, 12, 31, 23, 59, 58}, 4354815598},
};

// Local time to UTC, and back to the same local time.
inline void ExpectRoundTrip(Platform& platform, const ClockCase& c) {
  int64_t utc = 0;
  ASSERT_TRUE(platform.LocalToUtc(c.local, utc));
  EXPECT_EQ(utc, c.utc);
  TCalendarTime back;
  ASSERT_TRUE(platform.UtcToLocal(utc, back));
  EXPECT_EQ(std::tie(back.Year, back.Month, back.Day, back.Hour, back.Minute, back.Second),
            std::tie(c.local.Year, c.local.Month, c.local.Day, c.local.Hour, c.local.Minute,
                     c.local.Second));
}

// An hour the clock change skips, and dates and hours out of range.
inline void ExpectTimesThatDoNotExistRefused(Platform& platform) {
  int64_t utc = 0;
  EXPECT_FALSE(platform.LocalToUtc({2021, 3, 28, 2, 30, 0}, utc));
  EXPECT_FALSE(platform.LocalToUtc({2021, 2, 30, 12, 0, 0}, utc));
  EXPECT_FALSE(platform.LocalToUtc({2021, 13, 1, 12, 0, 0}, utc));
  EXPECT_FALSE(platform.LocalToUtc({2021, 1, 1, 24, 0, 0}, utc));
}

}  // namespace morvane::test
