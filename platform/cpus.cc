// SPDX-License-Identifier: MIT
// The CPU count from the affinity mask and the cgroup CPU quota, v2
// (cpu.max on the process's cgroup and each above it) or v1
// (cpu.cfs_quota_us and cpu.cfs_period_us of the cpu controller's cgroup).
#include "platform/cpus.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <string>

namespace platform {
namespace {

// The first bytes of the file at `path` (enough for the files read here), or
// none when it cannot be read.
std::optional<std::string> readSmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<char, 4096> buf{};
  size_t got = 0;
  while (got < buf.size()) {
    const ssize_t n = read(fd, buf.data() + got, buf.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  return std::string(buf.data(), got);
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

size_t affinityCPUs() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return static_cast<size_t>(CPU_COUNT(&set));
}

// The v2 quota: the smallest cpu.max limit from the process's cgroup up to
// the root of the hierarchy that this process sees.
std::optional<size_t> v2CPUs(std::string_view path) {
  std::optional<size_t> least;
  std::string dir(path);
  for (;;) {
    if (const std::optional<std::string> max = readSmallFile("/sys/fs/cgroup" + dir + "/cpu.max")) {
      const std::string_view line = trimmed(*max);
      const size_t space = line.find(' ');
      if (space != std::string_view::npos) {
        if (const std::optional<size_t> n =
                quotaCPUs(line.substr(0, space), line.substr(space + 1))) {
          least = least ? std::min(*least, *n) : *n;
        }
      }
    }
    if (dir.empty() || dir == "/") break;
    dir.erase(dir.rfind('/'));
  }
  return least;
}

// The v1 quota of the cpu controller's cgroup `path`, under the usual
// mount points.
std::optional<size_t> v1CPUs(std::string_view path) {
  for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
    const std::string dir = std::string(mount) + std::string(path == "/" ? "" : path);
    const std::optional<std::string> quota = readSmallFile(dir + "/cpu.cfs_quota_us");
    const std::optional<std::string> period = readSmallFile(dir + "/cpu.cfs_period_us");
    if (quota && period) return quotaCPUs(trimmed(*quota), trimmed(*period));
  }
  return std::nullopt;
}

// The CPU limit of the process's cgroups, read from /proc/self/cgroup:
// lines "ID:CONTROLLERS:PATH", "0::PATH" for v2.
std::optional<size_t> cgroupCPUs() {
  const std::optional<std::string> cgroups = readSmallFile("/proc/self/cgroup");
  if (!cgroups) return std::nullopt;
  std::string_view rest = *cgroups;
  std::optional<size_t> least;
  while (!rest.empty()) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const size_t first = line.find(':');
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    std::optional<size_t> n;
    if (controllers.empty()) {
      n = v2CPUs(path);
    } else if (controllers == "cpu" || controllers.starts_with("cpu,") ||
               controllers.find(",cpu,") != std::string_view::npos ||
               controllers.ends_with(",cpu")) {
      n = v1CPUs(path);
    }
    if (n) least = least ? std::min(*least, *n) : *n;
  }
  return least;
}

std::optional<long long> number(std::string_view s) {
  long long n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

}  // namespace

std::optional<size_t> quotaCPUs(std::string_view quota, std::string_view period) noexcept {
  const std::optional<long long> q = number(quota);
  const std::optional<long long> p = number(period);
  if (!q || !p || *q <= 0 || *p <= 0) return std::nullopt;
  return static_cast<size_t>(std::max<long long>(1, (*q + *p - 1) / *p));
}

size_t usableCPUs() {
  size_t n = affinityCPUs();
  if (n == 0) n = std::max<long>(1, sysconf(_SC_NPROCESSORS_ONLN));
  if (const std::optional<size_t> quota = cgroupCPUs()) n = std::min(n, *quota);
  return std::max<size_t>(n, 1);
}

}  // namespace platform
