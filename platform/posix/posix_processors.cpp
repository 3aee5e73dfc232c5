/*
 * Counts the processors this process may run on, starting from its scheduling affinity and
 * lowering that by the CPU quotas of its control groups. UsableProcessors reads the /proc texts,
 * CgroupCpuFolders turns them into folders, and each folder's quota text goes through the parsers
 * to an optional count. An empty optional means "no limit here", so unreadable, malformed and
 * unlimited quotas all leave the count as it was. The parsers touch no files and share no state.
 */
#include "platform/posix/posix_processors.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>

#include "morvane/platform.h"

namespace morvane {

namespace {

// The parts are views into text, which must outlive them. Empty parts are kept, so an empty text
// gives one empty part and a final newline adds one.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t end = text.find(separator);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

std::optional<int64_t> Number(std::string_view text) {
  text = Trimmed(text);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "max" and an empty text give nothing, while "-1" parses and
  // is left for ProcessorsOfQuota to reject.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<unsigned> ProcessorsOfQuota(std::optional<int64_t> quota,
                                          std::optional<int64_t> period) {
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  // Rounds up: 150000 over 100000 is 249999 / 100000, so 2 processors.
  const int64_t processors = (*quota + *period - 1) / *period;
  return static_cast<unsigned>(std::clamp<int64_t>(processors, 1, 1 << 16));
}

// A mount of a control group hierarchy: where it is, and which group of the
// hierarchy its root is.
struct CgroupMount {
  std::string_view root;
  std::string_view point;
};

// mountinfo's lines: ID, parent, device, root, mount point, options,
// optional fields up to "-", then the file system type, source and its
// options.
std::optional<CgroupMount> CgroupMountOf(std::string_view line, bool v2) {
  const std::vector<std::string_view> fields = Split(line, ' ');
  const auto dash = std::find(fields.begin(), fields.end(), "-");
  // Four fields from the dash on make dash[1] and dash[3] valid; a line without a dash has a
  // distance of 0 and is dropped here too.
  if (fields.size() < 5 || std::distance(dash, fields.end()) < 4) return std::nullopt;
  const std::string_view type = dash[1];
  if (v2 ? type != "cgroup2" : type != "cgroup") return std::nullopt;
  if (!v2) {
    const std::vector<std::string_view> options = Split(dash[3], ',');
    // Compares whole options, so "cpuset" or "cpuacct" alone does not count as "cpu".
    if (std::find(options.begin(), options.end(), "cpu") == options.end()) return std::nullopt;
  }
  return CgroupMount{fields[3], fields[4]};
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  // A file that cannot be opened yields an empty text, not an exception, and the parsers take that
  // as no quota.
  text << file.rdbuf();
  return text.str();
}

unsigned AffinityProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  // Reached when the mask cannot be read, for example when the kernel's is larger than cpu_set_t.
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

}  // namespace

std::vector<CgroupCpuFolder> CgroupCpuFolders(std::string_view cgroups,
                                              std::string_view mountinfo) {
  std::vector<CgroupCpuFolder> folders;
  for (const std::string_view line : Split(cgroups, '\n')) {
    // hierarchy-ID:controllers:path; v2's hierarchy has ID 0 and no
    // controllers listed.
    const std::vector<std::string_view> fields = Split(line, ':');
    // Also drops the empty part after the text's last newline.
    if (fields.size() != 3) continue;
    const bool v2 = fields[0] == "0" && fields[1].empty();
    const std::vector<std::string_view> controllers = Split(fields[1], ',');
    if (!v2 && std::find(controllers.begin(), controllers.end(), "cpu") == controllers.end())
      continue;
    for (const std::string_view mountLine : Split(mountinfo, '\n')) {
      const std::optional<CgroupMount> mount = CgroupMountOf(mountLine, v2);
      if (!mount) continue;
      std::string_view group = fields[2];
      // Inside a container the mount's root is the container's own group.
      if (mount->root != "/") {
        // This mount shows another part of the hierarchy; a later one may still show the group.
        if (!group.starts_with(mount->root)) continue;
        group.remove_prefix(mount->root.size());
      }
      // From the group up to the mount's root.
      std::string path = std::string(mount->point) + std::string(group);
      while (path.size() > 1 && path.back() == '/') path.pop_back();
      // With root "/docker/x", mount point "/sys/fs/cgroup" and group "/docker/x/app", this adds
      // "/sys/fs/cgroup/app", then "/sys/fs/cgroup", and stops at the mount point's length.
      for (;;) {
        folders.push_back({path, v2});
        if (path.size() <= mount->point.size()) break;
        path.erase(path.rfind('/'));
      }
      // The first mount that fits is enough; another would list the same groups again.
      break;
    }
  }
  return folders;
}

std::optional<unsigned> ProcessorsOfCpuMax(std::string_view cpuMax) {
  const std::vector<std::string_view> fields = Split(Trimmed(cpuMax), ' ');
  if (fields.size() != 2) return std::nullopt;
  return ProcessorsOfQuota(Number(fields[0]), Number(fields[1]));
}

std::optional<unsigned> ProcessorsOfCfsQuota(std::string_view quota, std::string_view period) {
  return ProcessorsOfQuota(Number(quota), Number(period));
}

unsigned UsableProcessors() noexcept {
  unsigned processors = AffinityProcessors();
  try {
    for (const CgroupCpuFolder& folder :
         CgroupCpuFolders(ReadFile("/proc/self/cgroup"), ReadFile("/proc/self/mountinfo"))) {
      const std::optional<unsigned> quota =
          folder.v2 ? ProcessorsOfCpuMax(ReadFile(folder.path + "/cpu.max"))
                    : ProcessorsOfCfsQuota(ReadFile(folder.path + "/cpu.cfs_quota_us"),
                                           ReadFile(folder.path + "/cpu.cfs_period_us"));
      // The tightest limit wins: affinity 8 with quotas of 4 and 2 gives 2. Caps applied before an
      // exception stay in force.
      if (quota) processors = std::min(processors, *quota);
    }
  } catch (const std::exception&) {
    // Without the files (memory, a system that has none), the affinity holds.
  }
  return std::max(processors, 1u);
}

}  // namespace morvane
