#pragma once
// Error codes of the music player. musicLastError() returns one of them; musicErrorText(code)
// gives the generic text of a code, or the detailed text (file name, reason) when the code is
// that of the last failure.
namespace platform::music {

enum ErrorCode : int {
    kErrorNone = 0,
    kErrorNotStarted,       // a call before musicStartup, or after musicClose
    kErrorNoSoundCard,      // automatic detection found no output
    kErrorSetupNoInput,     // the set-up screen has neither a terminal nor input to read
    kErrorSetupEndOfInput,  // the input ended before a choice was made
    kErrorOutput,           // the sound output could not be opened
    kErrorNotInitialised,   // a call that needs musicInit first
    kErrorTimer,            // the refresh timer could not be installed
    kErrorModuleOpen,       // the module file is missing or unreadable
    kErrorModuleCorrupt,    // the file is not a complete XM module
    kErrorModuleBusy,       // the module is already playing, or freed while playing
    kErrorBadHandle,        // a play handle or module that does not exist
    kErrorBadArgument,      // a rate, volume or callback the player cannot use
    kErrorCount
};

// Records a failure; `detail` may be empty (the generic text is then used).
void setError(int code, const char* detail = nullptr);
void clearError();
int lastError();
const char* errorText(int code);

}  // namespace platform::music
