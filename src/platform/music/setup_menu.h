#pragma once
// The sound set-up screen: a text menu on the terminal (drawn on standard error, so that the
// program's own messages on standard output stay as they are) read from standard input, so
// that it works on a terminal and through a pipe alike.
//
// Keys: a digit picks an entry, the up and down arrows move the pick, Enter accepts, Escape or
// q leaves. First the output device, then its mixing rate (skipped when it has only one).
#include <string>
#include <vector>

#include "platform/backend.h"

namespace platform::music {

enum class SetupResult { kAccepted, kLeft, kFailed };

// On kAccepted `config` holds the choice; on kFailed `error` says why (no terminal and no
// input, or the input ended before a choice).
SetupResult runSoundSetup(const std::vector<SoundDevice>& devices, SoundConfig& config,
                          int& errorCode, std::string& error);

}  // namespace platform::music
