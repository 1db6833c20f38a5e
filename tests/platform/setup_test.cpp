// The sound set-up screen and the start-up key waits, driven through a pipe on standard input.
#include <gtest/gtest.h>

#include <string>

#include "platform/backend.h"
#include "platform/music/errors.h"
#include "platform/music/setup_menu.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "platform_test_util.h"

namespace {

using platform::SoundConfig;
using platform::SoundDevice;
using platform::music::SetupResult;
using platformtest::PipedStdin;

// The first device offers three rates, so choosing it leads on to a rate pick; the others have one
// rate each, which is taken without asking.
const std::vector<SoundDevice> kDevices = {
    {"Speakers", false, {48000, 44100, 22050}},
    {"Headphones", false, {48000}},
    {"No sound", true, {48000}},
};

// device and rate are checked only for kAccepted cases, and code only for kFailed cases.
struct MenuCase {
    const char* keys;
    SetupResult result;
    int device;
    uint32_t rate;
    int code;
    const char* why;
};

// Digits choose by 1-based number, so "\r2\r" takes the first device and its second rate, 44100.
// "9x2\n" ignores 9, which is out of range, and x, then picks Headphones. Down, down, up moves the
// pick from entry 0 to entry 1. A lone ESC byte leaves, while ESC followed by [A or [B is an
// arrow.
TEST(SoundSetup, KeysThroughAPipe) {
    const MenuCase cases[] = {
        {"\n\n", SetupResult::kAccepted, 0, 48000, 0, "Enter twice takes the first entries"},
        {"\r2\r", SetupResult::kAccepted, 0, 44100, 0, "a digit picks a rate"},
        {"2\n", SetupResult::kAccepted, 1, 48000, 0, "a device with one rate asks no rate"},
        {"3\n", SetupResult::kAccepted, 2, 48000, 0, "No sound"},
        {"9x2\n", SetupResult::kAccepted, 1, 48000, 0, "keys that mean nothing are ignored"},
        {"\x1b[B\x1b[B\x1b[A\n", SetupResult::kAccepted, 1, 48000, 0, "arrows move the pick"},
        {"q", SetupResult::kLeft, 0, 0, 0, "q leaves"},
        {"\x1b", SetupResult::kLeft, 0, 0, 0, "Escape leaves"},
        {"2\x1b", SetupResult::kLeft, 0, 0, 0, "Escape leaves after a pick too"},
        {"\nQ", SetupResult::kLeft, 0, 0, 0, "so does Q at the rate"},
        {"", SetupResult::kFailed, 0, 0, platform::music::kErrorSetupNoInput,
         "no terminal and no input"},
        {"2", SetupResult::kFailed, 0, 0, platform::music::kErrorSetupEndOfInput,
         "input that ends before Enter"},
    };
    for (const MenuCase& c : cases) {
        // Standard input is swapped for this case's pipe and restored when input is destroyed at
        // the end of the iteration.
        PipedStdin input(c.keys);
        SoundConfig config;
        int code = 0;
        std::string error;
        // The menu draws on standard error; capturing it lets the check below look at the screen.
        testing::internal::CaptureStderr();
        const SetupResult result = platform::music::runSoundSetup(kDevices, config, code, error);
        const std::string screen = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result) << c.why;
        // The silent entry is shown in every case, including the failed ones.
        EXPECT_NE(screen.find("No sound"), std::string::npos) << c.why;
        if (c.result == SetupResult::kAccepted) {
            EXPECT_EQ(config.device, c.device) << c.why;
            EXPECT_EQ(config.sampleRate, c.rate) << c.why;
        }
        if (c.result == SetupResult::kFailed) {
            EXPECT_EQ(code, c.code) << c.why;
            EXPECT_FALSE(error.empty()) << c.why;
        }
    }
}

// musicStartup runs before detection. With --no-sound-card, detection fails and leaves a nonzero
// last error. musicConfigure then clears that error when the user leaves with q, sets
// kErrorSetupNoInput for empty input, and succeeds on Enter by taking the listed "No sound"
// output, after which musicInit succeeds.
TEST(SoundSetup, ConfigureLeftReportsNoErrorAndFailureReportsOne) {
    platform::Options options = platformtest::offlineOptions();
    options.noSoundCard = true;
    ASSERT_TRUE(platform::startPlatform(options));
    platform::musicStartup();
    EXPECT_FALSE(platform::musicDetectCard()) << "--no-sound-card";
    EXPECT_NE(platform::musicLastError(), 0);
    {
        PipedStdin input("q");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(platform::musicConfigure());
        // The capture only keeps the menu out of the test log; its text is discarded.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(platform::musicLastError(), 0) << "the user left: no error";
    }
    {
        PipedStdin input("");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(platform::musicConfigure());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(platform::musicLastError(), platform::music::kErrorSetupNoInput);
        EXPECT_NE(
            std::string(platform::musicErrorText(platform::musicLastError())).find("terminal"),
            std::string::npos);
    }
    {
        PipedStdin input("\n");
        testing::internal::CaptureStderr();
        EXPECT_TRUE(platform::musicConfigure()) << "the silent output is always there";
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Sound: No sound"),
                  std::string::npos);
        EXPECT_TRUE(platform::musicInit());
    }
    // Sound is closed before the platform is stopped, the reverse of the start-up order.
    platform::musicClose();
    platform::stopPlatform();
}

// What every backend's openSound takes from a chosen number: an output of the list, or none.
TEST(SoundSetup, ANumberOutsideTheListNamesNoOutput) {
    // device is a 0-based index, but the error names the 1-based number, so index 3 gives "number
    // 4" and -1 gives "number 0". A valid index returns a pointer into the list and leaves the
    // error empty.
    const struct {
        int device;
        const char* name;  // nullptr: no output, refused
        const char* error;
    } cases[] = {
        {0, "Speakers", ""},
        {2, "No sound", ""},
        {3, nullptr, "there is no sound output number 4"},
        {-1, nullptr, "there is no sound output number 0"},
    };
    for (const auto& c : cases) {
        SoundConfig config;
        config.device = c.device;
        std::string error;
        const SoundDevice* chosen = platform::chosenSoundDevice(kDevices, config, error);
        if (c.name) {
            ASSERT_NE(chosen, nullptr) << c.device;
            EXPECT_EQ(chosen->name, c.name);
        } else {
            EXPECT_EQ(chosen, nullptr) << c.device;
        }
        EXPECT_EQ(error, c.error) << c.device;
    }
}

// waitKeyPress consumes exactly one byte, so after "ab" the next read returns 'b'. At the end of
// input it returns at once, on every call.
TEST(KeyWait, TakesOneByteAndReturnsAtOnceAtTheEndOfInput) {
    ASSERT_TRUE(platform::startPlatform(platformtest::offlineOptions()));
    {
        PipedStdin input("ab");
        platform::waitKeyPress();
        EXPECT_EQ(platform::terminal::readByte(), 'b');
    }
    {
        PipedStdin input("");
        platform::waitKeyPress();  // would hang if the end of input were not an answer
        platform::waitKeyPress();
    }
    platform::stopPlatform();
}

}  // namespace
