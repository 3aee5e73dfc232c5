// How many processors a process may use on Linux: its affinity mask, capped
// by the CPU quota of its control group (cgroup v2's cpu.max, or v1's
// cpu.cfs_quota_us over cpu.cfs_period_us), as a container sets it. The
// readings of the system's files are apart from the parsing, for tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// A control group folder that may hold a CPU quota, and its kind.
struct CgroupCpuFolder {
  std::string path;
  bool v2 = true;
};

// The folders of the process's CPU control group and of each group above
// it (a quota on any of them holds), deepest first, from the text of
// /proc/self/cgroup and /proc/self/mountinfo.
std::vector<CgroupCpuFolder> CgroupCpuFolders(std::string_view cgroups, std::string_view mountinfo);

// The processors a quota allows, rounded up: from cpu.max ("max 100000",
// "150000 100000"), or from v1's quota and period; nothing without a quota.
std::optional<unsigned> ProcessorsOfCpuMax(std::string_view cpuMax);
std::optional<unsigned> ProcessorsOfCfsQuota(std::string_view quota, std::string_view period);

}  // namespace morvane
