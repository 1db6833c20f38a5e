// Camera tracks, compressed or plain: the track must hold exactly keyCount whole keys.
#include <cstdlib>

#include "assets/track_file.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzzing::writeInput(data, size, "3pz");
    uint32_t keyCount = 0;
    uint8_t kind = 0;
    const std::vector<uint8_t> track = assets::loadCameraTrack(path.c_str(), keyCount, kind);
    const size_t keyBytes = kind == 0 ? model::kCameraKeyBytes : model::kMatrixKeyBytes;
    if (track.size() != size_t{keyCount} * keyBytes || keyCount > assets::kMaxCameraKeys) {
        std::abort();
    }
    return 0;
}
