// Light tracks, compressed or plain: whole records only, never more than the staging block.
#include <cstdlib>

#include "assets/track_file.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzzing::writeInput(data, size, "3lz");
    uint32_t keyCount = 0;
    uint8_t kind = 0;
    const std::vector<uint8_t> track = assets::loadLightTrack(path.c_str(), keyCount, kind);
    if (track.size() % model::kLightRecordBytes != 0 ||
        track.size() > static_cast<size_t>(assets::kLightStagingBytes) ||
        (track.empty() && keyCount != 0)) {
        std::abort();
    }
    return 0;
}
