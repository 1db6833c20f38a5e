#pragma once
// The composition: a late-1990s tracker piece in A minor at about 148 beats per minute, one
// section per timeline entry, with the sync commands where the show counts on them.
#include <string>

#include "music/xm.h"

namespace music {

// Builds the whole module: instruments, patterns, order list and tempo. Returns false with a
// reason when the timing plan cannot be met (a fault of the composition, not of the caller).
bool composeSoundtrack(xm::Module& module, std::string& error);

}  // namespace music
