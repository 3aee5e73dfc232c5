// The processors a process may use: its affinity, and the CPU quota of the
// control group it runs in, found through /proc/self/cgroup and mountinfo.
#include "platform/posix/posix_processors.h"

#include <sched.h>

#include <gtest/gtest.h>

#include "morvane/platform.h"

namespace morvane {
namespace {

TEST(PosixProcessorsTest, AQuotaAllowsItsProcessorsRoundedUp) {
  EXPECT_EQ(ProcessorsOfCpuMax("max 100000\n"), std::nullopt);
  EXPECT_EQ(ProcessorsOfCpuMax("200000 100000\n"), 2u);
  EXPECT_EQ(ProcessorsOfCpuMax("150000 100000"), 2u);
  EXPECT_EQ(ProcessorsOfCpuMax("5000 100000"), 1u);
  EXPECT_EQ(ProcessorsOfCpuMax(""), std::nullopt);
  EXPECT_EQ(ProcessorsOfCpuMax("garbage"), std::nullopt);
  EXPECT_EQ(ProcessorsOfCfsQuota("-1\n", "100000\n"), std::nullopt);
  EXPECT_EQ(ProcessorsOfCfsQuota("300000\n", "100000\n"), 3u);
  EXPECT_EQ(ProcessorsOfCfsQuota("300000", "0"), std::nullopt);
}

constexpr const char* kMountinfo =
    "24 30 0:22 / /sys rw,nosuid - sysfs sysfs rw\n"
    "35 24 0:30 / /sys/fs/cgroup rw,nosuid shared:9 - cgroup2 cgroup2 rw,nsdelegate\n"
    "36 24 0:31 / /sys/fs/cgroup/cpu,cpuacct rw shared:10 - cgroup cgroup rw,cpu,cpuacct\n";

TEST(PosixProcessorsTest, TheGroupAndEveryGroupAboveItMayHoldAQuota) {
  const std::vector<CgroupCpuFolder> v2 =
      CgroupCpuFolders("0::/user.slice/session-2.scope\n", kMountinfo);
  ASSERT_EQ(v2.size(), 3u);
  EXPECT_EQ(v2[0].path, "/sys/fs/cgroup/user.slice/session-2.scope");
  EXPECT_EQ(v2[1].path, "/sys/fs/cgroup/user.slice");
  EXPECT_EQ(v2[2].path, "/sys/fs/cgroup");
  EXPECT_TRUE(v2[0].v2);

  const std::vector<CgroupCpuFolder> v1 = CgroupCpuFolders(
      "12:memory:/docker/abc\n4:cpu,cpuacct:/docker/abc\n1:name=systemd:/\n", kMountinfo);
  ASSERT_EQ(v1.size(), 3u);
  EXPECT_EQ(v1[0].path, "/sys/fs/cgroup/cpu,cpuacct/docker/abc");
  EXPECT_FALSE(v1[0].v2);
}

// In a container the hierarchy is mounted from the container's own group.
TEST(PosixProcessorsTest, AContainersMountStartsAtItsOwnGroup) {
  const std::vector<CgroupCpuFolder> folders = CgroupCpuFolders(
      "0::/docker/abc\n", "40 30 0:30 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n");
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].path, "/sys/fs/cgroup");
  EXPECT_TRUE(CgroupCpuFolders("0::/other\n",
                               "40 30 0:30 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n")
                  .empty());
}

// Pinned to one processor, the process may use one, whatever the machine
// has (the affinity of the calling thread is the one read).
TEST(PosixProcessorsTest, TheAffinityMaskCountsTheProcessors) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  const unsigned all = UsableProcessors();
  EXPECT_GE(all, 1u);
  EXPECT_LE(all, static_cast<unsigned>(CPU_COUNT(&saved)));
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(UsableProcessors(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

}  // namespace
}  // namespace morvane
