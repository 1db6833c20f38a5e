// Placeholder until the 3D content lands: writes nothing.
#include "content/content.h"

namespace gen {
bool writeModels(const std::string&) { return true; }
}  // namespace gen
