#include "platform/partial_files.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace platform::partial {
namespace {

constexpr size_t kPathCapacity = 4096;
// A worker is given this long to finish the file it is writing when a signal ends the run.
constexpr int kWorkerWaitMs = 2000;

char gPaths[kSlots][kPathCapacity];
// A slot is read by the signal handler only while it is marked valid, so that a path caught
// half-copied is never removed. Lock-free atomics, so the handler may read them.
std::atomic<int> gValid[kSlots];
std::atomic<int> gWorkerBusy[kSlots];
std::atomic<int> gDying{0};

void remember(int slot, const char* path) {
    gValid[slot] = 0;
    if (!path || std::strlen(path) >= kPathCapacity) return;
    std::memcpy(gPaths[slot], path, std::strlen(path) + 1);
    gValid[slot] = 1;
}

}  // namespace

void track(int slot, const char* path) {
    if (slot < 0 || slot >= kSlots) return;
    remember(slot, path);
}

bool beginWorkerFile(int slot, const char* path) {
    if (slot < 0 || slot >= kSlots) return false;
    // Busy first, then the check: the handler sets dying first, then waits on busy, so one of
    // the two always sees the other.
    gWorkerBusy[slot] = 1;
    if (gDying) {
        gWorkerBusy[slot] = 0;
        return false;
    }
    remember(slot, path);
    return true;
}

void endWorkerFile(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    gValid[slot] = 0;
    gWorkerBusy[slot] = 0;
}

void removeAll() {
    gDying = 1;
    for (int slot = 0; slot < kSlots; ++slot) {
        const timespec pause{0, 1000000};
        for (int waited = 0; gWorkerBusy[slot] && waited < kWorkerWaitMs; ++waited)
            nanosleep(&pause, nullptr);
        if (gValid[slot]) unlink(gPaths[slot]);
        gValid[slot] = 0;
    }
}

}  // namespace platform::partial
