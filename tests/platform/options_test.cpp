/*
 * Tests platform::parseOptions by feeding it argument lists and checking the Options it fills in
 * and the value it returns. It returns 0 for accepted forms, and 2 for refused forms, which print
 * a usage line on standard error and nothing on standard output. It returns 1 for --help, which
 * lists the options on standard output. Start points are checked against a StartPoints timeline
 * passed alongside the words. Every test goes through the parse helper, which builds a C-style
 * argv from a vector of strings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

using platform::Options;

// Takes the words by value so that argv can hold non-const char pointers into this call's own
// strings, which stay alive until parseOptions returns. The default empty StartPoints means no
// timeline.
int parse(std::vector<std::string> words, Options& options,
          const platform::StartPoints& starts = {}) {
    // Supplies argv[0] as a program would receive it, so the test lists hold only the real
    // arguments.
    words.insert(words.begin(), "lockstep");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    // Ends argv with a null pointer as main's argv does; argc is taken before this push, so it
    // counts the words only.
    argv.push_back(nullptr);
    return platform::parseOptions(static_cast<int>(words.size()), argv.data(), options, starts);
}

// Builds the value a path option is expected to hold, resolved against the current directory and
// normalized, so "some/dir" compares equal to what the parser stores.
std::string absolute(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

// One accepted argument list: holds checks only the fields that case is about, and why is printed
// when either expectation fails.
struct AcceptedCase {
    std::vector<std::string> words;
    std::function<bool(const Options&)> holds;
    const char* why;
};

TEST(Options, AcceptedForms) {
    const AcceptedCase cases[] = {
        {{},
         [](const Options& o) { return !o.offline && !o.setupRequested && o.fps == 60; },
         "no arguments: the defaults"},
        {{"word"},
         [](const Options& o) { return o.setupRequested && !o.offline; },
         "a plain argument asks for the set-up screen"},
        {{"-x"},
         [](const Options& o) { return o.setupRequested; },
         "a single dash is not one of our options: it is an argument"},
        {{"--setup"}, [](const Options& o) { return o.setupRequested; }, "--setup"},
        {{"--", "--offline"},
         [](const Options& o) { return o.setupRequested && !o.offline; },
         "after a lone -- everything is an argument"},
        {{"--offline"},
         [](const Options& o) { return o.offline && !o.setupRequested; },
         "--offline"},
        {{"--refresh", "59.94"},
         [](const Options& o) { return o.refreshMilliHz == 59940; },
         "refresh in hertz with decimals"},
        {{"--refresh=0"},
         [](const Options& o) { return o.refreshMilliHz == 0; },
         "0 Hz stands for an unknown rate; --name=value form"},
        {{"--fps", "30"}, [](const Options& o) { return o.fps == 30; }, "--fps"},
        {{"--modes", "640x480,800X600"},
         [](const Options& o) {
             // Both a lowercase x and an uppercase X separate width from height.
             return o.modes == std::vector<std::pair<int, int>>{{640, 480}, {800, 600}};
         },
         "a list of modes"},
        {{"--modes", "none"}, [](const Options& o) { return o.modes.empty(); }, "no mode at all"},
        {{"--no-sound-card"}, [](const Options& o) { return o.noSoundCard; }, "--no-sound-card"},
        {{"--free-memory", "31981567"},
         [](const Options& o) { return o.freeMemory == 31981567 && o.freeMemorySet; },
         "--free-memory"},
        {{"--escape-at", "2400"},
         [](const Options& o) { return o.escapeAt == 2400; },
         "--escape-at"},
        {{"--frames", "out"},
         [](const Options& o) { return o.offline && o.framesDir == absolute("out"); },
         "--frames implies --offline and is anchored to the starting directory"},
        {{"--audio", "a.wav"},
         [](const Options& o) { return o.offline && o.audioFile == absolute("a.wav"); },
         "--audio implies --offline"},
        {{"--record", "show.mp4"},
         [](const Options& o) { return o.offline && o.recordFile == absolute("show.mp4"); },
         "--record implies --offline"},
        {{"--data", "some/dir"},
         [](const Options& o) { return o.dataDir == absolute("some/dir"); },
         "--data"},
        {{"--scale", "2", "--window-scale", "5", "--fullscreen"},
         [](const Options& o) { return o.scale == 2 && o.windowScale == 5 && o.fullscreen; },
         "video and window options"},
        {{"--trace", "run.csv"},
         [](const Options& o) { return o.traceFile == absolute("run.csv") && !o.offline; },
         "--trace, in either backend"},
        {{"--fps", "30", "--fps", "50"},
         [](const Options& o) { return o.fps == 50; },
         "the last of a repeated option wins"},
    };
    // A fresh Options for each case keeps one case's settings from leaking into the next; the
    // first case relies on the defaults, such as fps 60.
    for (const AcceptedCase& c : cases) {
        Options options;
        EXPECT_EQ(parse(c.words, options), 0) << c.why;
        EXPECT_TRUE(c.holds(options)) << c.why;
    }
}

// Each of these forms must be refused with 2, not 1, even "--help --bogus": a bad option wins over
// a request for help.
TEST(Options, RefusedFormsPrintAUsageLineAndReturn2) {
    // Covers a value given to a flag (--offline=yes), a missing value, zero, negative, trailing
    // garbage, overflow, and an empty value (--frames=). --refresh accepts at most three decimals
    // (59.94 gives 59940) and refuses 1000.5; 4294967296 for --escape-at is one past the largest
    // 32-bit unsigned value.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--offline=yes"},
        {"--fps"},
        {"--fps", "0"},
        {"--fps", "-5"},
        {"--fps", "12abc"},
        {"--fps", "99999999999999999999999"},
        {"--refresh", "1000.5"},
        {"--refresh", "60."},
        {"--refresh", "60.1234"},
        {"--modes", "320x"},
        {"--modes", "320x240,"},
        {"--modes", "0x240"},
        {"--free-memory", "lots"},
        {"--escape-at", "4294967296"},
        {"--scale", "17"},
        {"--window-scale", "0"},
        {"--frames="},
        {"--help", "--bogus"},
    };
    for (const std::vector<std::string>& words : cases) {
        Options options;
        // Both streams are captured before parsing so the check can show the usage line went to
        // standard error only.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const int result = parse(words, options);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // The first word names the failing case in the message.
        EXPECT_EQ(result, 2) << words.front();
        EXPECT_NE(err.find("usage: lockstep"), std::string::npos) << words.front();
        EXPECT_TRUE(out.empty()) << words.front();
    }
}

// A timeline of three entries starting at 0, 100 and 250, the last tick 300.
const platform::StartPoints kStarts{{0, 100, 250}, 300};

// fromTick is -1 when no start is given. --from-entry counts from 1, so entry 1 is tick 0 and
// entry 3 is tick 250. The last of a repeated option wins, and --escape-at may equal the start
// tick. The escape check uses the final start: "--from 250 --escape-at 6 --from 5" ends at tick 5,
// which is accepted.
TEST(Options, StartPointsComeFromTheTimelineGiven) {
    struct Case {
        std::vector<std::string> words;
        int64_t fromTick;  // -1: the whole show
    };
    const Case cases[] = {
        {{}, -1},
        {{"--from", "0"}, 0},
        {{"--from", "300"}, 300},
        {{"--from=123"}, 123},
        {{"--from-entry", "1"}, 0},
        {{"--from-entry", "3"}, 250},
        {{"--from", "5", "--from", "7"}, 7},
        {{"--from-entry", "3", "--from-entry", "2"}, 100},
        {{"--from", "200", "--escape-at", "200"}, 200},
        {{"--escape-at", "0", "--from-entry", "1"}, 0},
        {{"--escape-at", "5"}, -1},
        {{"--from", "250", "--escape-at", "6", "--from", "5"}, 5},
    };
    for (const Case& c : cases) {
        Options options;
        EXPECT_EQ(parse(c.words, options, kStarts), 0) << testing::PrintToString(c.words);
        EXPECT_EQ(options.fromTick, c.fromTick) << testing::PrintToString(c.words);
    }
}

// Ticks run from 0 to the timeline's last tick, 300, written without a sign or leading space.
// Entries run from 1 to 3. Giving both --from and --from-entry is refused, as is an --escape-at
// before the final start tick. With no timeline, either option is refused.
TEST(Options, StartPointsOutsideTheTimelineAreRefused) {
    struct Refused {
        std::vector<std::string> words;
        bool withTimeline;
        const char* says;
    };
    const Refused refused[] = {
        {{"--from", "301"}, true, "--from takes a tick from 0 to 300, not \"301\""},
        {{"--from", "+5"}, true, "--from takes a tick from 0 to 300"},
        {{"--from", " 5"}, true, "--from takes a tick from 0 to 300"},
        {{"--from-entry", "4"}, true, "--from-entry takes an entry number from 1 to 3, not \"4\""},
        {{"--from-entry", "0"}, true, "--from-entry takes an entry number from 1 to 3"},
        {{"--from", "5", "--from-entry", "2"}, true, "both say where the show starts"},
        {{"--from", "200", "--escape-at", "199"},
         true,
         "--escape-at 199 comes before --from's tick 200: the show would stop before it starts"},
        {{"--escape-at", "99", "--from-entry", "2"},
         true,
         "--escape-at 99 comes before --from-entry 2's tick 100"},
        {{"--from", "5", "--escape-at", "6", "--from", "250"},
         true,
         "--escape-at 6 comes before --from's tick 250"},
        {{"--from", "5"}, false, "no timeline"},
        {{"--from-entry", "1"}, false, "no timeline"},
    };
    // A default-constructed StartPoints, standing for no timeline at all.
    const platform::StartPoints noTimeline;
    for (const Refused& c : refused) {
        Options options;
        testing::internal::CaptureStderr();
        const int result = parse(c.words, options, c.withTimeline ? kStarts : noTimeline);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 2) << testing::PrintToString(c.words);
        // The message is matched by substring, so says holds only the part each case must contain.
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

// Each name must appear after two spaces and before one, as a listed entry; the trailing space
// keeps "--from" from being found inside "--from-entry ".
TEST(Options, HelpListsEveryOption) {
    Options options;
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse({"--help"}, options), 1);
    const std::string help = testing::internal::GetCapturedStdout();
    for (const char* name :
         {"--offline", "--setup", "--data", "--refresh", "--fps", "--modes", "--no-sound-card",
          "--free-memory", "--escape-at", "--frames", "--audio", "--record", "--scale",
          "--window-scale", "--fullscreen", "--from", "--from-entry", "--trace", "--help"}) {
        EXPECT_NE(help.find(std::string("  ") + name + " "), std::string::npos) << name;
    }
}

}  // namespace
