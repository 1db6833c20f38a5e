#pragma once
// The running backend, for the parts of the front outside platform.cpp (the music player).
#include "platform/backend.h"

namespace platform {

// The backend started by startPlatform; an offline one with default options if none was.
Backend& backend();

}  // namespace platform
