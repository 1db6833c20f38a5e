// The live refresh timer: the display's refresh as a thread on the monotonic clock.
#include <time.h>

#include <cerrno>

#include "platform/live/live.h"
#include "platform/platform.h"

namespace platform::live {

uint64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000ull +
           static_cast<uint64_t>(now.tv_nsec);
}

void sleepUntilNs(uint64_t deadline) {
    timespec until{};
    until.tv_sec = static_cast<time_t>(deadline / 1'000'000'000ull);
    until.tv_nsec = static_cast<long>(deadline % 1'000'000'000ull);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

namespace {

void runTimer(RefreshTimer* timer) {
    // Deadline k lies at start + k periods, computed from k rather than summed, so rounding
    // never accumulates; picoseconds keep a 59.94 Hz period exact enough for hours.
    const uint64_t start = monotonicNs();
    uint64_t k = 1;
    std::unique_lock<std::mutex> lock(timer->wakeLock);
    while (timer->running.load(std::memory_order_acquire)) {
        const uint64_t deadline = start + static_cast<uint64_t>(static_cast<unsigned __int128>(k) *
                                                                timer->periodPicos / 1000u);
        const uint64_t now = monotonicNs();
        if (now < deadline) {
            // Sleep on the condition variable for all but the last stretch, so that stopTimer
            // interrupts a long sleep; the last 2 ms are slept precisely.
            constexpr uint64_t kPreciseNs = 2'000'000;
            if (deadline - now > kPreciseNs) {
                timer->wake.wait_for(lock, std::chrono::nanoseconds(deadline - now - kPreciseNs));
                continue;
            }
            lock.unlock();
            sleepUntilNs(deadline);
            lock.lock();
            if (!timer->running.load(std::memory_order_acquire)) break;
        } else if (now - deadline > kRefreshCatchUpNs) {
            // Far behind: skip to the refresh now due instead of running a burst of them.
            const uint64_t periodsLate = static_cast<uint64_t>(
                static_cast<unsigned __int128>(now - start) * 1000u / timer->periodPicos);
            k = periodsLate > k ? periodsLate : k;
        }
        lock.unlock();
        for (TimerCallback callback : timer->callbacks) callback();
        observeEscapeAt();
        lock.lock();
        ++k;
    }
}

}  // namespace

bool startTimer(RefreshTimer& timer, uint32_t rateMilliHz,
                const std::vector<TimerCallback>& callbacks, std::string& error) {
    stopTimer(timer);
    if (rateMilliHz == 0) {
        error = "a refresh timer cannot run at 0 Hz";
        return false;
    }
    timer.periodPicos = 1'000'000'000'000'000ull / rateMilliHz;
    timer.callbacks = callbacks;
    timer.running.store(true, std::memory_order_release);
    try {
        timer.thread = std::thread(runTimer, &timer);
    } catch (const std::system_error& failure) {
        timer.running.store(false);
        error = std::string("the refresh timer thread could not start: ") + failure.what();
        return false;
    }
    return true;
}

void stopTimer(RefreshTimer& timer) {
    if (!timer.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(timer.wakeLock);
        timer.running.store(false, std::memory_order_release);
    }
    timer.wake.notify_all();
    timer.thread.join();
    timer.callbacks.clear();
}

}  // namespace platform::live
