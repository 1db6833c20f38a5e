// The timeline runner and the scene-loop helpers, with stand-in loops that move the clock, on
// the stand-in backend.
#include "show/timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/fresh_clock.h"
#include "runtime/sceneloop.h"
#include "support/backend/stand_in.h"

namespace {

using runtime::demoClock;

struct Call {
    int entry;
    uint32_t start, end, tickAtCall;
    bool operator==(const Call&) const = default;
};

// What the stand-in loops did, and what each does when called: moves the clock to `leaveAt`
// and returns `result`.
struct Script {
    std::vector<Call> calls;
    // Indexed by entry: each loop sets the clock to its slot before returning.
    uint32_t leaveAt[4];
    // A nonzero result also raises runtime::escapeRequested.
    uint8_t result[4];
};
Script script;

// Each N gives a distinct function pointer from this one body, each bound to its own script slots.
template <int N>
uint8_t standIn(uint32_t start, uint32_t end) {
    script.calls.push_back({N, start, end, demoClock.currentTick});
    demoClock.currentTick = script.leaveAt[N];
    if (script.result[N] != 0) runtime::escapeRequested = 1;
    return script.result[N];
}

// Entry 0 ends at 100 with a gap to 150; entries 2 and 3 start one tick after the previous entry
// ends.
const show::TimelineEntry kTimeline[] = {
    {standIn<0>, 0, 100},
    {standIn<1>, 150, 200},
    {standIn<2>, 201, 300},
    {standIn<3>, 301, 400},
};

class TimelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        // By default each loop leaves the clock on its own end tick and returns 0.
        script = Script{{}, {100, 200, 300, 400}, {0, 0, 0, 0}};
        // Each wait pass of the runner moves the clock one tick.
        stand->onWait = [] { ++demoClock.currentTick; };
    }
    void reset() {
        stand = &standin::install();
        runtimetest::freshClock();
    }
    standin::Backend* stand = nullptr;
};

TEST_F(TimelineTest, RunsEveryEntryFromItsStartTick) {
    // false means no escape was requested.
    EXPECT_FALSE(show::runTimeline(kTimeline));
    // Waits: 50 passes from 100 to 150, then one each from 200 to 201 and from 300 to 301; entry 3
    // leaves at 400 and nothing follows it.
    const std::vector<Call> want = {
        {0, 0, 100, 0}, {1, 150, 200, 150}, {2, 201, 300, 201}, {3, 301, 400, 301}};
    EXPECT_EQ(script.calls, want);
    // Only the gap between the first two entries was waited through.
    EXPECT_EQ(stand->waits, 50 + 1 + 1);
}

TEST_F(TimelineTest, SkipsEntriesWhoseEndHasPassed) {
    struct Case {
        uint32_t leaveFirstAt;
        std::vector<int> entries;
        const char* why;
    } const kCases[] = {
        {200, {0, 1, 2, 3}, "a clock standing on an end tick still runs that entry"},
        {201, {0, 2, 3}, "one tick past the end skips the entry"},
        {350, {0, 3}, "a slow frame can skip several entries"},
        {5000, {0}, "past every end: nothing more runs"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        // SetUp runs again for each case, because the fixture ran it only once for the whole test.
        SetUp();
        // Only entry 0's exit tick varies; for 350, entries 1 (end 200) and 2 (end 300) are past,
        // and entry 3 runs at once since 350 is past its start.
        script.leaveAt[0] = c.leaveFirstAt;
        EXPECT_FALSE(show::runTimeline(kTimeline));
        std::vector<int> entries;
        for (const Call& call : script.calls) entries.push_back(call.entry);
        EXPECT_EQ(entries, c.entries);
    }
}

TEST_F(TimelineTest, EscapeEndsTheRunAtOnce) {
    // Entry 1 returns nonzero, so entries 2 and 3 never run and the runner returns true.
    script.result[1] = 1;
    EXPECT_TRUE(show::runTimeline(kTimeline));
    ASSERT_EQ(script.calls.size(), 2u);
    EXPECT_EQ(script.calls.back().entry, 1);
}

TEST_F(TimelineTest, AnAnchorSettingTheClockBackOnlyLengthensTheWait) {
    bool anchored = false;
    stand->onWait = [&anchored] {
        // At tick 120 a sync event pulls the clock back to 110.
        if (demoClock.currentTick == 120 && !anchored) {
            anchored = true;
            demoClock.currentTick = 110;
        } else {
            ++demoClock.currentTick;
        }
    };
    // Trace: 20 passes from 100 to 120, one pass back to 110, then 40 passes to 150, 61 in all;
    // entry 1 still starts at 150.
    EXPECT_FALSE(show::runTimeline(kTimeline));
    ASSERT_GE(script.calls.size(), 2u);
    EXPECT_EQ(script.calls[1], (Call{1, 150, 200, 150}));
    EXPECT_EQ(stand->waits, 61 + 1 + 1);
}

TEST_F(TimelineTest, KeyDrainConsumesEveryKeyAndNotesEscape) {
    struct Case {
        std::vector<int> keys;
        uint8_t want;
        const char* why;
    } const kCases[] = {
        {{}, 0, "no key"},
        {{'a', ' ', 13}, 0, "other keys are read and discarded"},
        {{'x', 27, 'y', 'z'}, 1, "one Escape among several keys"},
        {{27, 27}, 1, "two Escapes"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        // A fresh backend per case, so no keys are left over from the previous case.
        reset();
        stand->keys.assign(c.keys.begin(), c.keys.end());
        EXPECT_EQ(runtime::drainKeys(), c.want);
        EXPECT_EQ(runtime::escapeRequested, c.want);
        // Every key is consumed, including those after an Escape.
        EXPECT_TRUE(stand->keys.empty());
    }
}

TEST_F(TimelineTest, EscapeStaysSetOnceNoted) {
    stand->keys = {27};
    runtime::drainKeys();
    stand->keys = {'a'};
    // The flag stays set: a later drain with no Escape still returns 1, and sceneRunning then
    // reports false.
    EXPECT_EQ(runtime::drainKeys(), 1);
    EXPECT_FALSE(runtime::sceneRunning(1000));
}

TEST_F(TimelineTest, CatchUpRunsTheStepOncePerTick) {
    struct Case {
        uint32_t lastTick, now;
        std::vector<uint32_t> steps;  // lastTick as each step saw it
        const char* why;
    } const kCases[] = {
        {10, 13, {11, 12, 13}, "three ticks behind: three steps"},
        {10, 10, {}, "up to date: no step"},
        {10, 8, {}, "a clock set back by an anchor runs no step"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        demoClock.currentTick = c.now;
        uint32_t lastTick = c.lastTick;
        std::vector<uint32_t> steps;
        // The step sees lastTick already advanced, 11 first for 10 to 13; when now is not past
        // lastTick, nothing runs.
        runtime::catchUp(lastTick, [&] { steps.push_back(lastTick); });
        EXPECT_EQ(steps, c.steps);
        // lastTick ends as the larger of the two; a clock set back leaves it unchanged.
        EXPECT_EQ(lastTick, c.now > c.lastTick ? c.now : c.lastTick);
    }
}

}  // namespace
