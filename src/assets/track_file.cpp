#include "assets/track_file.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/data_file.h"

namespace assets {

namespace {

constexpr size_t kHeaderBytes = 5;  // kind byte, u32 key count
constexpr size_t kReadBlock = 64 * 1024;

// An open track file. gzread reads compressed and plain files alike.
struct TrackStream {
    gzFile file;
    const char* path;
    bool damaged;
};

// Appends up to `limit` bytes, growing the block only as data arrives: a key count in a header
// never sizes an allocation before the data is there.
size_t readUpTo(TrackStream& stream, std::vector<uint8_t>& out, size_t limit) {
    size_t total = 0;
    while (total < limit) {
        const size_t want = std::min(kReadBlock, limit - total);
        const size_t used = out.size();
        out.resize(used + want);
        const int got = gzread(stream.file, out.data() + used, static_cast<unsigned>(want));
        if (got < 0) {
            // Damaged compressed data: what came before the fault is kept.
            int code = Z_OK;
            std::fprintf(stderr, "%s: damaged data (%s)\n", stream.path,
                         gzerror(stream.file, &code));
            stream.damaged = true;
            out.resize(used);
            break;
        }
        out.resize(used + static_cast<size_t>(got));
        total += static_cast<size_t>(got);
        if (static_cast<size_t>(got) < want) break;
    }
    return total;
}

// Opens the file and reads the header. false when there is no usable header: keyCount is then
// 0, and kind is left alone unless its byte was read.
bool openTrack(const char* path, TrackStream& stream, uint32_t& keyCount, uint8_t& kind) {
    keyCount = 0;
    stream = {nullptr, path, false};
    base::DataFile file;
    std::string why;
    switch (base::openDataFile(path, file, why)) {
        case base::FileStatus::Ok:
            break;
        case base::FileStatus::CannotOpen:
            std::fprintf(stderr, "%s: cannot open it: %s\n", path, why.c_str());
            return false;
        default:
            std::fprintf(stderr, "%s: %s\n", path, why.c_str());
            return false;
    }
    stream.file = gzdopen(file.fd, "rb");
    if (stream.file == nullptr) {
        std::fprintf(stderr, "%s: not enough memory to read it\n", path);
        return false;
    }
    file.release();
    std::vector<uint8_t> header;
    readUpTo(stream, header, kHeaderBytes);
    if (!header.empty()) kind = header[0];
    if (header.size() < kHeaderBytes) {
        if (!stream.damaged) std::fprintf(stderr, "%s: file is shorter than its header\n", path);
        gzclose(stream.file);
        return false;
    }
    keyCount = model::readU32(header.data() + 1);
    return true;
}

bool finiteFloats(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        float value;
        std::memcpy(&value, bytes + 4 * i, sizeof value);
        if (!std::isfinite(value)) return false;
    }
    return true;
}

}  // namespace

std::vector<uint8_t> loadCameraTrack(const char* path, uint32_t& keyCount, uint8_t& kind) {
    std::vector<uint8_t> track;
    TrackStream stream;
    if (!openTrack(path, stream, keyCount, kind)) return track;

    const uint32_t claimed = keyCount;
    const size_t keyBytes = kind == 0 ? model::kCameraKeyBytes : model::kMatrixKeyBytes;
    if (claimed > kMaxCameraKeys) {
        std::fprintf(stderr, "%s: %u keys are more than a camera track may hold (%u)\n", path,
                     static_cast<unsigned>(claimed), static_cast<unsigned>(kMaxCameraKeys));
        gzclose(stream.file);
        keyCount = 0;
        return track;
    }
    readUpTo(stream, track, claimed * keyBytes);
    gzclose(stream.file);

    uint32_t whole = static_cast<uint32_t>(track.size() / keyBytes);
    if (kind != 0) {
        // Float keys: a camera at infinity or NaN cannot be projected; the keys before it stay.
        for (uint32_t k = 0; k < whole; ++k) {
            if (!finiteFloats(track.data() + k * keyBytes, keyBytes / 4)) {
                std::fprintf(stderr, "%s: key %u holds a number that is not finite\n", path,
                             static_cast<unsigned>(k));
                whole = k;
                break;
            }
        }
    }
    if (whole < claimed) {
        if (!stream.damaged || whole > 0) {
            std::fprintf(stderr, "%s: holds %u of the %u keys its header counts\n", path,
                         static_cast<unsigned>(whole), static_cast<unsigned>(claimed));
        }
        track.resize(size_t{whole} * keyBytes);
        track.shrink_to_fit();
        keyCount = whole;
    }
    return track;
}

std::vector<uint8_t> loadLightTrack(const char* path, uint32_t& keyCount, uint8_t& kind) {
    std::vector<uint8_t> records;
    TrackStream stream;
    if (!openTrack(path, stream, keyCount, kind)) return records;

    readUpTo(stream, records, kLightStagingBytes);
    if (records.size() == kLightStagingBytes) {
        // The staging block's limit: records past it are not read at all.
        uint8_t probe;
        if (gzread(stream.file, &probe, 1) == 1) {
            std::fprintf(stderr, "%s: light records beyond the first %d bytes are ignored\n", path,
                         kLightStagingBytes);
        }
    }
    gzclose(stream.file);

    // A trailing partial record is dropped.
    records.resize(records.size() / model::kLightRecordBytes * model::kLightRecordBytes);
    records.shrink_to_fit();
    if (records.empty()) {
        if (keyCount != 0 && !stream.damaged) {
            std::fprintf(stderr, "%s: holds no light records\n", path);
        }
        keyCount = 0;
    }
    return records;
}

}  // namespace assets
