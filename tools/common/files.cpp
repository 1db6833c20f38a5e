/*
 * Appends little-endian numbers, raw bytes and strings to a ByteWriter's vector, and writes whole
 * byte vectors to disk. writeFile fills path + ".part" and renames it over the target only once
 * writing and closing both succeed. writeGzipFile compresses everything in memory first and then
 * hands the result to writeFile, so both writers share that rename path and its stderr messages.
 */
#include "common/files.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace gen {

void putU8(ByteWriter& w, uint8_t v) {
    w.bytes.push_back(v);
}

void putU16(ByteWriter& w, uint16_t v) {
    // Low byte first: 0x1234 appends 0x34 and then 0x12.
    w.bytes.push_back(static_cast<uint8_t>(v));
    w.bytes.push_back(static_cast<uint8_t>(v >> 8));
}

void putU32(ByteWriter& w, uint32_t v) {
    for (int i = 0; i < 4; ++i) w.bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putI32(ByteWriter& w, int32_t v) {
    // The cast keeps the two's-complement bit pattern, so -1 is written as FF FF FF FF.
    putU32(w, static_cast<uint32_t>(v));
}

void putF32(ByteWriter& w, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    putU32(w, bits);
}

void putBytes(ByteWriter& w, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    w.bytes.insert(w.bytes.end(), p, p + size);
}

void putCString(ByteWriter& w, const std::string& text) {
    putBytes(w, text.data(), text.size());
    w.bytes.push_back(0);
}

void patchU32(ByteWriter& w, size_t offset, uint32_t v) {
    // at() throws std::out_of_range unless all four bytes already exist, so only space written by
    // earlier puts can be patched.
    for (int i = 0; i < 4; ++i) w.bytes.at(offset + i) = static_cast<uint8_t>(v >> (8 * i));
}

std::string joinPath(const std::string& dir, const std::string& name) {
    // ("out", "a.png") and ("out/", "a.png") both give "out/a.png"; ("", "a.png") gives "a.png".
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

static bool moveIntoPlace(const std::string& temporary, const std::string& path) {
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "%s: cannot move into place\n", path.c_str());
        return false;
    }
    return true;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "%s: cannot open for writing\n", temporary.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose can fail while flushing buffered data, so both it and fwrite must succeed before the
    // file is renamed over the target.
    if (std::fclose(file) != 0 || !written) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "%s: write failed\n", path.c_str());
        return false;
    }
    return moveIntoPlace(temporary, path);
}

bool writeGzipFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // deflateInit2 with window bits 15 + 16 writes a gzip wrapper whose header has time 0
    // and no file name, unlike gzopen on a named file in some zlib builds.
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        std::fprintf(stderr, "%s: zlib could not be set up\n", path.c_str());
        return false;
    }
    // deflateBound gives the worst-case compressed size, plus slack here, so a single Z_FINISH
    // call can finish the stream without a second output buffer.
    std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32);
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const size_t produced = out.size() - stream.avail_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        std::fprintf(stderr, "%s: compression failed\n", path.c_str());
        return false;
    }
    out.resize(produced);
    return writeFile(path, out);
}

}  // namespace gen
