// Placeholder until the soundtrack lands: writes nothing.
#include "music/music.h"

namespace gen {
bool writeMusic(const std::string&) { return true; }
}  // namespace gen
