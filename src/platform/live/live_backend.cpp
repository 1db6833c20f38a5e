// The live backend's factory. Until the window-and-speakers backend lands, a run without
// --offline uses the offline backend without outputs (same start-up, virtual time), reporting
// the machine's real free memory unless --free-memory says otherwise.
#include "platform/backend.h"
#include "platform/system.h"

namespace platform {

std::unique_ptr<Backend> makeLiveBackend(const Options& options, std::string& error) {
    Options live = options;
    // An unreadable count keeps the default rather than warning about memory nobody measured.
    const uint64_t measured = systemFreeMemory();
    if (!live.freeMemorySet && measured > 0) live.freeMemory = measured;
    return makeOfflineBackend(live, error);
}

}  // namespace platform
