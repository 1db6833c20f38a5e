// The command line of this port. Options begin with "--"; any other argument is "an argument"
// in the show's own sense (it asks for the sound set-up screen), and so is everything after a
// lone "--".
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {
namespace {

// One row of the option table, which both findOption and printHelp read. A non-null value makes
// parseOptions demand a value, given either after "=" or as the next argument. A new option needs
// a row here and a branch in apply.
struct OptionInfo {
    const char* name;
    const char* value;  // what follows it, or nullptr for a switch
    const char* help;
};

// printHelp lists the options in this order. Names are matched whole, so no abbreviation of an
// option is accepted.
constexpr OptionInfo kOptions[] = {
    {"--offline", nullptr, "run in deterministic virtual time: no window, no sound card"},
    {"--setup", nullptr, "show the sound set-up screen (as any other argument does)"},
    {"--data", "DIR", "read the show's data files from DIR"},
    {"--refresh", "HZ", "offline: refresh rate of the virtual display (default 70; 0: unknown)"},
    {"--fps", "N", "offline: video frames per second, one per present (default 60)"},
    {"--modes", "WxH,...", "offline: display modes that open (default 320x240; none: no mode)"},
    {"--no-sound-card", nullptr, "offline: sound card detection fails"},
    {"--free-memory", "BYTES", "offline: free memory to report (default 268435456)"},
    {"--escape-at", "TICK", "press Escape once the show's clock reaches TICK"},
    {"--from", "TICK", "start the show at TICK of its clock"},
    {"--from-entry", "N", "start the show at the first tick of timeline entry N"},
    {"--frames", "DIR", "write each presented frame to DIR/NNNNNN.png and DIR/frames.csv"},
    {"--audio", "FILE.wav", "write the music as heard to FILE.wav"},
    {"--record", "FILE.mp4", "record the show as a video"},
    {"--scale", "N", "recording: enlarge frames N times, sharp pixels (default 4)"},
    {"--window-scale", "N", "window: 320 x 240 enlarged N times (default 3)"},
    {"--fullscreen", nullptr, "window: start in full screen (F11 or Alt+Enter toggles)"},
    {"--trace", "FILE", "write the time, tick and sync count of each present and sync to FILE"},
    {"--help", nullptr, "show this list and exit"},
};

// A linear search for an exact match. parseOptions turns a nullptr result into the "unknown
// option" refusal. "--help" has a row so that it is found here, but parseOptions handles it before
// apply is called.
const OptionInfo* findOption(std::string_view name) {
    for (const OptionInfo& option : kOptions)
        if (name == option.name) return &option;
    return nullptr;
}

// Both lines go to stderr. The 2 it returns is parseOptions' refusal code, distinct from 1 (help
// printed) and 0 (run).
int usageError(const std::string& problem) {
    std::fprintf(stderr, "lockstep: %s\n", problem.c_str());
    std::fprintf(stderr,
                 "usage: lockstep [options] [argument]   (lockstep --help lists the options)\n");
    return 2;
}

// Decimal digits only: no sign, no spaces, no overflow past `largest`.
bool parseUnsigned(std::string_view text, uint64_t largest, uint64_t& value) {
    // A uint64_t never needs more than 20 decimal digits, so longer text is refused before the
    // loop. Leading zeros are accepted as long as the whole text stays within 20 characters.
    if (text.empty() || text.size() > 20) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // value * 10 + digit stays within largest exactly when value <= (largest - digit) / 10.
        // With largest 1000, value 100 and digit 0 gives 1000 / 10 = 100, which passes and yields
        // 1000. Digit 1 gives 999 / 10 = 99, which fails. Testing digit > largest first keeps
        // largest - digit from wrapping when largest is below 9.
        if (digit > largest || value > (largest - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

// Hertz with up to three decimals, as milli-hertz.
bool parseHertz(std::string_view text, uint32_t& milliHz) {
    // Without a dot, whole is the entire text and fraction stays empty. "70." is refused just
    // below, and ".5" leaves whole empty, which parseUnsigned refuses.
    const size_t dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction =
        dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    if (dot != std::string_view::npos && (fraction.empty() || fraction.size() > 3)) return false;
    uint64_t hz = 0;
    uint64_t thousandths = 0;
    if (!parseUnsigned(whole, 1000, hz)) return false;
    if (!fraction.empty()) {
        if (!parseUnsigned(fraction, 999, thousandths)) return false;
        // Pads the fraction to thousandths. For "59.94", the fraction "94" becomes 940, so the
        // total is 59 * 1000 + 940 = 59940. For "0.5" it becomes 500.
        for (size_t i = fraction.size(); i < 3; ++i) thousandths *= 10;
    }
    const uint64_t total = hz * 1000 + thousandths;
    // Whole hertz up to 1000 lets "1000.5" past parseUnsigned; this cap holds the rate to 1000 Hz,
    // that is 1000000 mHz. Zero passes.
    if (total > 1000000) return false;
    milliHz = static_cast<uint32_t>(total);
    return true;
}

bool parseModes(std::string_view text, std::vector<std::pair<int, int>>& modes) {
    // Cleared first, so a later --modes replaces an earlier list instead of adding to it. On
    // failure the list may be partly filled, but parseOptions then refuses the whole command line.
    modes.clear();
    if (text == "none") return true;
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view mode = text.substr(0, comma);
        // The separator may be either case, as in "640X480". An empty entry, from ",," or a
        // trailing comma, has no x and is refused.
        const size_t x = mode.find_first_of("xX");
        uint64_t width = 0;
        uint64_t height = 0;
        if (x == std::string_view::npos || !parseUnsigned(mode.substr(0, x), 16384, width) ||
            !parseUnsigned(mode.substr(x + 1), 16384, height) || width == 0 || height == 0)
            return false;
        // The 16384 limit on both sides keeps these casts to int in range.
        modes.emplace_back(static_cast<int>(width), static_cast<int>(height));
        if (comma == std::string_view::npos) return true;
        text = text.substr(comma + 1);
    }
}

std::string absolutePath(std::string_view path) {
    // When std::filesystem::absolute fails it yields an empty path, and the text is then kept as
    // given.
    std::error_code ignored;
    const std::filesystem::path absolute =
        std::filesystem::absolute(std::filesystem::path(path), ignored);
    // lexically_normal removes "." and ".." by text alone, without looking at the disk. A relative
    // path is resolved against the current directory at parse time.
    return absolute.empty() ? std::string(path) : absolute.lexically_normal().string();
}

// Applies one option with its value; returns an empty text or the problem with the value.
std::string apply(std::string_view name, std::string_view value, Options& options,
                  const StartPoints& starts) {
    uint64_t number = 0;
    // The value in double quotes, for the refusal messages below.
    std::string quoted = "\"";
    quoted.append(value).append("\"");
    if (name == "--offline") {
        options.offline = true;
    } else if (name == "--setup") {
        options.setupRequested = true;
    } else if (name == "--no-sound-card") {
        options.noSoundCard = true;
    } else if (name == "--fullscreen") {
        options.fullscreen = true;
    } else if (name == "--data") {
        if (value.empty()) return "--data needs a directory";
        options.dataDir = absolutePath(value);
    } else if (name == "--refresh") {
        if (!parseHertz(value, options.refreshMilliHz))
            return "--refresh takes a rate in hertz from 0 to 1000 (for example 70 or 59.94), "
                   "not " +
                   quoted;
    } else if (name == "--fps") {
        // parseUnsigned accepts "0", so zero frames per second is refused separately.
        if (!parseUnsigned(value, 1000, number) || number == 0)
            return "--fps takes a whole number from 1 to 1000, not " + quoted;
        options.fps = static_cast<uint32_t>(number);
    } else if (name == "--modes") {
        if (!parseModes(value, options.modes))
            return "--modes takes sizes like 320x240,640x480 or the word none, not " + quoted;
    } else if (name == "--free-memory") {
        if (!parseUnsigned(value, UINT64_MAX, number))
            return "--free-memory takes a number of bytes, not " + quoted;
        options.freeMemory = number;
        options.freeMemorySet = true;
    } else if (name == "--escape-at") {
        if (!parseUnsigned(value, UINT32_MAX, number))
            return "--escape-at takes a tick from 0 to 4294967295, not " + quoted;
        // Stored as int64_t, so every value up to UINT32_MAX fits. The check after the loop in
        // parseOptions treats a negative escapeAt or fromTick as not given.
        options.escapeAt = static_cast<int64_t>(number);
    } else if (name == "--from") {
        if (starts.entryStarts.empty()) return "--from: this program has no timeline to start in";
        // The upper bound is the timeline's last tick, so a tick past the end is refused here.
        if (!parseUnsigned(value, starts.lastTick, number))
            return "--from takes a tick from 0 to " + std::to_string(starts.lastTick) + ", not " +
                   quoted;
        options.fromTick = static_cast<int64_t>(number);
    } else if (name == "--from-entry") {
        const size_t entries = starts.entryStarts.size();
        if (entries == 0) return "--from-entry: this program has no timeline to start in";
        // The entry count serves as the largest value, and zero is refused, so numbering runs from
        // 1. With 3 entries, "--from-entry 3" reads entryStarts[2].
        if (!parseUnsigned(value, entries, number) || number == 0)
            return "--from-entry takes an entry number from 1 to " + std::to_string(entries) +
                   ", not " + quoted;
        options.fromTick = starts.entryStarts[number - 1];
    } else if (name == "--trace") {
        if (value.empty()) return "--trace needs a file name";
        options.traceFile = absolutePath(value);
    } else if (name == "--frames") {
        if (value.empty()) return "--frames needs a directory";
        options.framesDir = absolutePath(value);
        // --frames, --audio and --record each switch offline on as well, as printHelp states.
        options.offline = true;
    } else if (name == "--audio") {
        if (value.empty()) return "--audio needs a file name";
        options.audioFile = absolutePath(value);
        options.offline = true;
    } else if (name == "--record") {
        if (value.empty()) return "--record needs a file name";
        options.recordFile = absolutePath(value);
        options.offline = true;
    } else if (name == "--scale" || name == "--window-scale") {
        if (!parseUnsigned(value, 16, number) || number == 0)
            return std::string(name) + " takes a whole number from 1 to 16, not " + quoted;
        (name == "--scale" ? options.scale : options.windowScale) = static_cast<int>(number);
    }
    // "--help" reaches this point untouched, because it has no branch here.
    return {};
}

}  // namespace

void printHelp(const StartPoints& starts) {
    std::printf("usage: lockstep [options] [argument]\n\n");
    std::printf(
        "Plays the show. An argument that does not begin with \"--\" shows the sound set-up\n");
    std::printf("screen first, as --setup does.\n\nOptions:\n");
    for (const OptionInfo& option : kOptions) {
        std::string left = option.name;
        if (option.value) left += std::string(" ") + option.value;
        // The name and its value are left-aligned in 22 columns. A longer pair pushes its help
        // text further right instead of being cut.
        std::printf("  %-22s %s\n", left.c_str(), option.help);
    }
    std::printf("\n--frames, --audio and --record imply --offline.\n");
    if (!starts.entryStarts.empty()) {
        // Shown only when a timeline exists, matching the refusals in apply.
        std::printf("\n--from takes a tick from 0 to %u, --from-entry an entry from 1 to %zu.",
                    starts.lastTick, starts.entryStarts.size());
    }
    std::printf(
        "\nStarted there, the offline outputs hold the show from the first frame presented at\n"
        "or after the tick, exactly as the whole show has it; in the window the music starts\n"
        "at that moment and the entry holding the tick runs from it.\n");
    std::printf(
        "\nOutputs are checked before the show starts: a path that cannot be written, or a\n"
        "file named by two outputs, is refused and nothing is touched. Each file is\n"
        "written under a .part name beside its target and renamed into place when the run\n"
        "ends well. A write that fails stops the run at once with the system's reason. A\n"
        "run that fails or is interrupted leaves no sound file or video. In a --frames\n"
        "folder, frames.csv is written last and an earlier run's frames.csv is removed\n"
        "before the first new frame: a folder without frames.csv holds an incomplete\n"
        "dump, that is the frames written before the run stopped, each one whole, and\n"
        "maybe older frames after them. A run that fails before its first frame leaves\n"
        "the folder as it was.\n");
}

// Returns 0 to run, 1 after printing help, and 2 after a refusal. Options set by earlier arguments
// stay in `options` even when a later one is refused.
int parseOptions(int argc, char** argv, Options& options, const StartPoints& starts) {
    bool optionsEnded = false;
    bool helpWanted = false;
    // Each says where the show starts: given together, one of them would be ignored.
    bool fromGiven = false;
    bool fromEntryGiven = false;
    std::string startNamed;  // the option that set the start, as the refusals name it
    for (int i = 1; i < argc; ++i) {
        // A null entry is read as empty text, which counts as an argument and so asks for the
        // set-up screen.
        const std::string_view argument = argv[i] ? argv[i] : "";
        // "-x" or a lone "-" also counts as an argument, not an option.
        if (optionsEnded || argument.substr(0, 2) != "--") {
            options.setupRequested = true;
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Only the first "=" splits, so the value may itself contain "=". "--data=" gives an empty
        // value, which apply refuses.
        const size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        const OptionInfo* option = findOption(name);
        if (!option) return usageError("unknown option " + std::string(name));
        std::string_view value;
        if (option->value) {
            if (equals != std::string_view::npos) {
                value = argument.substr(equals + 1);
            } else if (i + 1 < argc) {
                // The next argument is taken as given, even if it begins with "--". For example,
                // "--data --offline" names a directory called "--offline".
                value = argv[++i];
            } else {
                return usageError(std::string(name) + " needs a value: " + std::string(name) + " " +
                                  option->value);
            }
        } else if (equals != std::string_view::npos) {
            return usageError(std::string(name) + " takes no value");
        }
        // Help is only noted here. The remaining arguments are still parsed, and any refusal is
        // reported instead of the help.
        if (name == "--help") {
            helpWanted = true;
            continue;
        }
        const std::string problem = apply(name, value, options, starts);
        if (!problem.empty()) return usageError(problem);
        // These flags are set only after apply has accepted the value. Repeating the same option
        // is allowed, and the last one given wins.
        if (name == "--from") {
            fromGiven = true;
            startNamed = "--from's tick";
        }
        if (name == "--from-entry") {
            fromEntryGiven = true;
            startNamed = "--from-entry " + std::string(value) + "'s tick";
        }
        // Checked after every argument, so the second of the pair is refused as soon as it
        // appears.
        if (fromGiven && fromEntryGiven)
            return usageError("--from and --from-entry both say where the show starts; give one");
    }
    // Escape pressed before the start would fade the show out while it is still unseen: an
    // offline slice would hold nothing, the window would close at once. At the start tick
    // itself the fade-out is seen from its first frame.
    if (options.fromTick >= 0 && options.escapeAt >= 0 && options.escapeAt < options.fromTick)
        return usageError("--escape-at " + std::to_string(options.escapeAt) + " comes before " +
                          startNamed + " " + std::to_string(options.fromTick) +
                          ": the show would stop before it starts");
    // Printed only after the escape check, so the help appears only for a command line that is
    // valid throughout.
    if (helpWanted) {
        printHelp(starts);
        return 1;
    }
    return 0;
}

}  // namespace platform
