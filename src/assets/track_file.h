#pragma once
// Readers of the camera (.3pz) and light (.3lz) track files, gzip-compressed or plain.
#include <cstdint>
#include <vector>

#include "model/track.h"

namespace assets {

// Key and record sizes: model/track.h.
constexpr int kLightStagingBytes = 480000;  // room for 10,000 light records
// 64 MB of keys; the show's longest track has a few thousand.
constexpr uint32_t kMaxCameraKeys = 1u << 20;

// The keys as stored (64 bytes each for kind 0, 56 for any other kind). keyCount and kind
// receive the header. A file that cannot be opened or is not a regular file (a FIFO, a device:
// never opened, so never waited on), or one shorter than its 5-byte header, gives an empty
// track and keyCount 0 (kind is set when its byte was read). A file holding fewer keys than its
// header counts keeps the whole keys it holds, and keyCount says how many; so does a float key
// that is not finite, which ends the usable keys. A header counting more than kMaxCameraKeys is
// refused (empty track). Every shortfall prints one message on standard error naming the file
// and what is wrong with it (standard output holds only the show's own messages).
std::vector<uint8_t> loadCameraTrack(const char* path, uint32_t& keyCount, uint8_t& kind);
// The whole 48-byte light records among the bytes after the header, at most kLightStagingBytes
// of them (the rest of a longer file is ignored, with a message). keyCount and kind receive the
// header as read; keyCount is 0 when the file cannot be read or holds no whole record. The key
// count does not size the read: the evaluation must stay within track.size().
std::vector<uint8_t> loadLightTrack(const char* path, uint32_t& keyCount, uint8_t& kind);

}  // namespace assets
