/*
 * Keeps the music player's last error as a code with an optional detailed text, and turns codes
 * into messages: errorText gives the recorded detail when asked for the last failure's code,
 * otherwise the generic table entry or a formatted text for codes outside it.
 */
#include "platform/music/errors.h"

#include <cstdio>
#include <string>

namespace platform::music {
namespace {

// Indexed by code in errorText, so the order must follow the error codes from kErrorNone to
// kErrorCount.
const char* const kGenericTexts[kErrorCount] = {
    "no error",
    "the music player is not started",
    "no sound output was found",
    "the sound set-up needs a terminal, or its answers on standard input",
    "the sound set-up ended without a choice (end of input)",
    "the sound output could not be opened",
    "the music player is not initialised",
    "the refresh timer could not be installed",
    "the music module could not be read",
    "the music module is damaged or not an XM module",
    "the music module is already playing",
    "no such module or play handle",
    "a value the music player cannot use",
};

int gLastError = kErrorNone;
std::string gLastText;
std::string gUnknownText;

}  // namespace

void setError(int code, const char* detail) {
    gLastError = code;
    // A null or empty detail leaves the text empty, so errorText falls back to the generic text.
    gLastText = detail && *detail ? detail : "";
}

void clearError() {
    gLastError = kErrorNone;
    gLastText.clear();
}

int lastError() {
    return gLastError;
}

const char* errorText(int code) {
    if (code == gLastError && !gLastText.empty()) return gLastText.c_str();
    if (code >= 0 && code < kErrorCount) return kGenericTexts[code];
    // Each unknown code overwrites this string, so an earlier returned pointer may no longer be
    // valid.
    gUnknownText = "unknown music player error " + std::to_string(code);
    return gUnknownText.c_str();
}

}  // namespace platform::music
