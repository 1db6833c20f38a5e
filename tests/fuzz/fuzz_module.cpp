// The music module: the XM structure check on the bytes, then the whole open of the same bytes
// as a file (the check, the player's loader, the table of W commands), which must agree with it.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/music/module.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string reason;
    const bool whole = platform::music::checkXmStructure(data, size, reason);
    check(whole == reason.empty());

    const std::string& path = fuzzing::writeInput(data, size, "xm");
    platform::music::LoadedModule module;
    int code = 0;
    std::string error;
    const bool loaded = platform::music::loadModule(path, module, code, error);
    check(loaded == error.empty() && loaded == (code == 0));
    check(whole || !loaded);  // what the check refuses is never handed to the player
    if (loaded) {
        check(module.handle != nullptr && module.bytes.size() == size);
        // Every row's W commands lie within the table; rows and patterns past the end have none.
        for (size_t p = 0; p <= module.syncTables.size(); ++p) {
            const size_t rows =
                p < module.syncTables.size() ? module.syncTables[p].rowStart.size() : 1;
            for (size_t row = 0; row <= rows; ++row) {
                const platform::music::SyncSpan span = platform::music::syncCommandsAt(
                    module, static_cast<int>(p), static_cast<int>(row));
                check(span.begin <= span.end);
                if (span.begin == span.end) continue;
                const std::vector<uint8_t>& parameters = module.syncTables[p].parameters;
                check(span.begin >= parameters.data() &&
                      span.end <= parameters.data() + parameters.size());
            }
        }
    }
    platform::music::freeModule(module);
    return 0;
}
