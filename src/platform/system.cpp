/*
 * Estimates the bytes this program could still use. It starts from MemAvailable in /proc/meminfo
 * and lowers that to the room left under the control group's memory limit, or under the
 * address-space rlimit, whichever is smaller.
 */
#include "platform/system.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace platform {
namespace {

// "MemAvailable:   12345678 kB" in /proc/meminfo.
uint64_t memAvailable() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    uint64_t kilobytes = 0;
    std::string unit;
    // Reads three words at a time. The kB figure is scaled to bytes, so 12345678 kB gives
    // 12641974272.
    while (meminfo >> key >> kilobytes >> unit) {
        if (key == "MemAvailable:") return kilobytes * 1024;
    }
    return 0;
}

// A number alone in a file, as the control-group files hold them ("max" reads as none).
bool readNumber(const char* path, uint64_t& value) {
    std::ifstream file(path);
    std::string text;
    // Only all-digit text is taken, so "max" returns false and that limit is skipped.
    if (!(file >> text) || text.empty() ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoull(text);
    return true;
}

}  // namespace

uint64_t systemFreeMemory() {
    uint64_t free = memAvailable();
    auto tighten = [&free](uint64_t limit) {
        // A 0 from meminfo means unknown, so any limit replaces it; otherwise only a smaller limit
        // lowers the value.
        if (free == 0 || limit < free) free = limit;
    };
    uint64_t limit = 0;
    uint64_t used = 0;
    if (readNumber("/sys/fs/cgroup/memory.max", limit) &&
        readNumber("/sys/fs/cgroup/memory.current", used))
        tighten(limit > used ? limit - used : 0);
    rlimit addressSpace{};
    if (getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY)
        tighten(static_cast<uint64_t>(addressSpace.rlim_cur));
    return free;
}

}  // namespace platform
