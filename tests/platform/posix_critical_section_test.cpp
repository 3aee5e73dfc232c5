/*
 * Checks that the thread holding a CriticalSection may enter it again, that another thread gets in
 * after the last Leave, and that two threads are never inside together.
 */
#include <thread>

#include <gtest/gtest.h>

#include "morvane/platform.h"

namespace morvane {
namespace {

TEST(CriticalSectionTest, SameThreadEntersAgainAndOthersFollowAfterLastLeave) {
  CriticalSection lock;
  lock.Enter();
  lock.Enter();  // would deadlock if the lock were not re-entrant
  lock.Leave();
  lock.Leave();
  bool otherEntered = false;
  std::thread other([&] {
    lock.Enter();
    otherEntered = true;
    lock.Leave();
  });
  other.join();
  EXPECT_TRUE(otherEntered);
}

TEST(CriticalSectionTest, ExcludesOtherThreads) {
  CriticalSection lock;
  // A plain long, not an atomic: if both threads got in at once, increments could be lost and the
  // sum fall short of 200000.
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 100000; ++i) {
      lock.Enter();
      ++counter;
      lock.Leave();
    }
  };
  std::thread a(work);
  std::thread b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 200000);
}

}  // namespace
}  // namespace morvane
