/*
 * Runs the sound set-up as key menus printed on standard error while the terminal is in raw mode.
 * choose lists the entries and reads keys until they are accepted, left, or input runs out.
 * runSoundSetup asks for the output, then asks for the mixing rate only when that output has more
 * than one, restores the terminal, and writes the config only when the answer is accepted. Reader
 * notes whether any byte arrived, so that running out of input can be reported as either no input
 * at all or input that stopped early.
 */
#include "platform/music/setup_menu.h"

#include <algorithm>
#include <cstdio>

#include "platform/music/errors.h"
#include "platform/terminal.h"

namespace platform::music {
namespace {

constexpr int kEscape = 27;
// After an Escape byte, the rest of an arrow key's sequence follows at once; a lone Escape
// is a key of its own.
constexpr int kSequenceWaitMs = 50;

enum class Pick { kAccepted, kLeft, kEndOfInput };

struct Reader {
    bool anyInput = false;
    int next() {
        const int byte = terminal::readByte();
        if (byte >= 0) anyInput = true;
        return byte;
    }
};

// Needs at least one entry; both callers provide one. Digits pick only the first nine entries, so
// with 12 entries the prompt says 1–9 and the rest are reachable by arrows. Other keys are
// ignored. Up at the first entry, or down at the last, changes nothing and prints nothing.
Pick choose(Reader& reader, const char* title, const std::vector<std::string>& entries,
            int& selected) {
    const int count = static_cast<int>(entries.size());
    selected = std::clamp(selected, 0, count - 1);
    std::fprintf(stderr, "%s:\n", title);
    for (int i = 0; i < count; ++i)
        std::fprintf(stderr, "  %c %d) %s\n", i == selected ? '*' : ' ', i + 1, entries[i].c_str());
    std::fprintf(stderr, "Keys: 1-%d or arrows to pick, Enter to accept, Esc or q to leave.\n",
                 std::min(count, 9));
    std::fflush(stderr);

    for (;;) {
        int key = reader.next();
        if (key < 0) return Pick::kEndOfInput;
        int moved = selected;
        if (key == '\n' || key == '\r') return Pick::kAccepted;
        if (key == 'q' || key == 'Q') return Pick::kLeft;
        if (key == kEscape) {
            const int introducer = terminal::readByteWithin(kSequenceWaitMs);
            // Any byte other than '[' or 'O' after Escape counts as leaving. Only the A (up) and B
            // (down) finals move the selection; other sequences are read and ignored.
            if (introducer != '[' && introducer != 'O') return Pick::kLeft;
            const int final = terminal::readByteWithin(kSequenceWaitMs);
            if (final == 'A') moved = std::max(selected - 1, 0);
            if (final == 'B') moved = std::min(selected + 1, count - 1);
        } else if (key >= '1' && key <= '9' && key - '1' < count) {
            moved = key - '1';
        } else {
            continue;
        }
        if (moved != selected) {
            selected = moved;
            std::fprintf(stderr, "  -> %d) %s\n", selected + 1, entries[selected].c_str());
            std::fflush(stderr);
        }
    }
}

}  // namespace

// With no devices, the call fails before the terminal is touched. Otherwise the terminal is put in
// raw mode and always restored before any result is printed or returned.
SetupResult runSoundSetup(const std::vector<SoundDevice>& devices, SoundConfig& config,
                          int& errorCode, std::string& error) {
    if (devices.empty()) {
        errorCode = kErrorNoSoundCard;
        error = "there is no sound output to choose from";
        return SetupResult::kFailed;
    }
    std::vector<std::string> names;
    for (const SoundDevice& device : devices) names.push_back(device.name);

    std::fprintf(stderr, "\nlockstep sound set-up\n\n");
    terminal::enterRaw();
    Reader reader;
    int device = config.device;
    Pick pick = choose(reader, "Output", names, device);
    device = std::clamp(device, 0, static_cast<int>(devices.size()) - 1);

    // Defaults to the output's first rate, or 48000 Hz if it lists none. The rate menu pre-selects
    // config.sampleRate when that rate is listed, and otherwise the first rate.
    uint32_t rate = devices[device].rates.empty() ? 48000 : devices[device].rates.front();
    if (pick == Pick::kAccepted && devices[device].rates.size() > 1) {
        std::vector<std::string> rates;
        int selected = 0;
        for (size_t i = 0; i < devices[device].rates.size(); ++i) {
            rates.push_back(std::to_string(devices[device].rates[i]) + " Hz");
            if (devices[device].rates[i] == config.sampleRate) selected = static_cast<int>(i);
        }
        std::fprintf(stderr, "\n");
        pick = choose(reader, "Mixing rate", rates, selected);
        rate = devices[device].rates[static_cast<size_t>(selected)];
    }
    terminal::leaveRaw();

    switch (pick) {
        case Pick::kAccepted:
            config.device = device;
            config.sampleRate = rate;
            std::fprintf(stderr, "Sound: %s, %u Hz\n\n", devices[device].name.c_str(), rate);
            return SetupResult::kAccepted;
        case Pick::kLeft:
            std::fprintf(stderr, "\n");
            return SetupResult::kLeft;
        case Pick::kEndOfInput:
            break;
    }
    std::fprintf(stderr, "\n");
    // The no-input error is chosen only when not a single byte came and standard input is not a
    // terminal. Otherwise, input stopped before a choice was made.
    if (!reader.anyInput && !terminal::inputIsTerminal()) {
        errorCode = kErrorSetupNoInput;
        error =
            "the sound set-up needs a terminal, or its answers on standard input, and "
            "standard input gave neither";
    } else {
        errorCode = kErrorSetupEndOfInput;
        error = "the sound set-up ended without a choice: standard input ran out";
    }
    return SetupResult::kFailed;
}

}  // namespace platform::music
