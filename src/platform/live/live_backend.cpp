// The live backend's factory. Until the window-and-speakers backend lands, a run without
// --offline uses the offline backend without outputs: same start-up, virtual time.
#include "platform/backend.h"

namespace platform {

std::unique_ptr<Backend> makeLiveBackend(const Options& options, std::string& error) {
    return makeOfflineBackend(options, error);
}

}  // namespace platform
