// Placeholder until the pictures land: writes nothing.
#include "content/content.h"

namespace gen {
bool writePictures(const std::string&) { return true; }
}  // namespace gen
