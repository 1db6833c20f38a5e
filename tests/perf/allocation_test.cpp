// No allocation per frame: this program replaces the global operator new with one that counts,
// walks the whole show on the generated content, and checks that once an entry has drawn its
// first frame (which may size the renderer's working storage for its scene), its per-tick work
// and frames allocate nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "support/tour/tour.h"

namespace {

std::atomic<long> allocations{0};

void* allocate(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t a = static_cast<std::size_t>(alignment);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace {

TEST(Frames, AllocateNothingOnceAnEntryHasDrawnItsFirst) {
    const std::filesystem::path data = LOCKSTEP_DATA_DIR;
    if (!std::filesystem::exists(data / "izba1.3ds")) {
        GTEST_SKIP() << "no generated content in " << data;
    }
    ASSERT_TRUE(tour::load(data.c_str()));
    for (int i = 0; i < tour::kEntries; ++i) {
        const tour::Entry& e = tour::entry(i);
        // The first frame of the entry, then frames spread over it, one tick at a time at
        // first (the common case of one counted tick per frame) and then in jumps.
        tour::setClock(e.firstFrame);
        tour::enter(i);
        tour::catchUp(i);
        tour::frame(i);
        uint32_t tick = e.firstFrame;
        int frames = 0;
        while (true) {
            tick += frames < 20 ? 1 : (e.end - e.firstFrame) / 25;
            if (tick >= e.end) break;
            tour::setClock(tick);
            const long before = allocations.load();
            tour::catchUp(i);
            tour::frame(i);
            ASSERT_EQ(allocations.load() - before, 0)
                << e.name << " at tick " << tick << " allocated during its frame";
            ++frames;
        }
        EXPECT_GT(frames, 20) << e.name;
    }
}

}  // namespace
