#include "platform/music/module.h"

#include <libopenmpt/libopenmpt.h>

#include <strings.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/music/errors.h"

namespace platform::music {
namespace {

uint32_t read16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}
uint32_t read32(const uint8_t* p) {
    return read16(p) | (read16(p + 2) << 16);
}

constexpr size_t kFixedHeader = 60;  // signature, name, tracker name and version
constexpr char kSignature[] = "Extended Module: ";

bool fail(std::string& reason, std::string text) {
    reason = std::move(text);
    return false;
}

}  // namespace

bool checkXmStructure(const uint8_t* data, size_t size, std::string& reason) {
    const size_t signatureLength = sizeof kSignature - 1;
    if (size < signatureLength ||
        strncasecmp(reinterpret_cast<const char*>(data), kSignature, signatureLength) != 0)
        return fail(reason, "not an XM module (it does not begin with \"Extended Module: \")");
    if (size < kFixedHeader + 4 + 16)
        return fail(reason, "the file ends inside the XM header (it is cut short)");

    const uint32_t version = read16(data + 58);
    const uint64_t headerSize = read32(data + 60);
    if (headerSize < 20) return fail(reason, "the XM header is damaged (its size is too small)");
    if (kFixedHeader + headerSize > size)
        return fail(reason, "the file ends inside the XM header (it is cut short)");
    const uint32_t orders = read16(data + 64);
    const uint32_t channels = read16(data + 68);
    const uint32_t patterns = read16(data + 70);
    const uint32_t instruments = read16(data + 72);
    if (orders == 0) return fail(reason, "the order list is empty: there is nothing to play");
    if (orders > 256) return fail(reason, "the order list has more than 256 entries");
    if (channels == 0 || channels > 127)
        return fail(reason, "the module has " + std::to_string(channels) +
                                " channels (1 to 127 can be played)");
    if (patterns > 256) return fail(reason, "the module has more than 256 patterns");
    if (instruments > 256) return fail(reason, "the module has more than 256 instruments");

    // Older versions of the format store instruments before patterns; only the common layout
    // is walked here, the others are left to the player's own loader.
    if (version != 0x0104) return true;

    uint64_t at = kFixedHeader + headerSize;
    for (uint32_t p = 0; p < patterns; ++p) {
        const std::string name = "pattern " + std::to_string(p);
        if (at + 9 > size)
            return fail(reason, "the file ends before " + name + " (it is cut short)");
        const uint64_t length = read32(data + at);
        if (length < 9) return fail(reason, name + " has a damaged header");
        if (read16(data + at + 5) > 256) return fail(reason, name + " has more than 256 rows");
        const uint64_t packed = read16(data + at + 7);
        if (at + length + packed > size)
            return fail(reason, name + " runs past the end of the file (it is cut short)");
        at += length + packed;
    }
    for (uint32_t i = 0; i < instruments; ++i) {
        const std::string name = "instrument " + std::to_string(i + 1);
        if (at + 29 > size)
            return fail(reason, "the file ends before " + name + " (it is cut short)");
        const uint64_t length = read32(data + at);
        if (length < 29) return fail(reason, name + " has a damaged header");
        const uint32_t samples = read16(data + at + 27);
        if (samples == 0) {
            if (at + length > size) return fail(reason, name + " runs past the end of the file");
            at += length;
            continue;
        }
        if (length < 33 || at + length > size)
            return fail(reason, name + " runs past the end of the file (it is cut short)");
        // Trackers that leave the sample header size at 0 still write 40-byte headers.
        uint64_t sampleHeader = read32(data + at + 29);
        if (sampleHeader < 40) sampleHeader = 40;
        const uint64_t headers = at + length;
        if (headers + samples * sampleHeader > size)
            return fail(reason, "the sample headers of " + name + " run past the end of the file");
        uint64_t sampleBytes = 0;
        for (uint32_t s = 0; s < samples; ++s) {
            const uint8_t* header = data + headers + s * sampleHeader;
            uint64_t bytes = read32(header);
            // ModPlug's 4-bit ADPCM samples (marked 0xAD) store half a byte per sample after a
            // 16-byte table.
            if (header[17] == 0xAD) bytes = (bytes + 1) / 2 + 16;
            sampleBytes += bytes;
        }
        at = headers + samples * sampleHeader;
        if (at + sampleBytes > size)
            return fail(reason, "the sample data of " + name +
                                    " runs past the end of the file (it is cut short)");
        at += sampleBytes;
    }
    return true;
}

bool loadModule(const std::string& fileName, LoadedModule& module, int& code, std::string& error) {
    module = LoadedModule{};
    module.fileName = fileName;
    code = kErrorModuleOpen;

    FILE* file = std::fopen(fileName.c_str(), "rb");
    if (!file) {
        error = fileName + ": cannot open it: " + std::strerror(errno);
        return false;
    }
    uint8_t block[65536];
    for (;;) {
        const size_t got = std::fread(block, 1, sizeof block, file);
        module.bytes.insert(module.bytes.end(), block, block + got);
        if (got < sizeof block) break;
    }
    const bool readFailed = std::ferror(file);
    const int readErrno = errno;
    std::fclose(file);
    if (readFailed) {
        error = fileName + ": could not read it: " + std::strerror(readErrno);
        return false;
    }

    code = kErrorModuleCorrupt;
    if (module.bytes.empty()) {
        error = fileName + ": the file is empty";
        return false;
    }
    std::string reason;
    if (!checkXmStructure(module.bytes.data(), module.bytes.size(), reason)) {
        error = fileName + ": " + reason;
        return false;
    }

    int openmptError = 0;
    const char* openmptMessage = nullptr;
    module.handle = openmpt_module_create_from_memory2(
        module.bytes.data(), module.bytes.size(), openmpt_log_func_silent, nullptr,
        openmpt_error_func_store, nullptr, &openmptError, &openmptMessage, nullptr);
    if (!module.handle) {
        error = fileName + ": the module player could not load it";
        if (openmptMessage && *openmptMessage) error += std::string(" (") + openmptMessage + ")";
        openmpt_free_string(openmptMessage);
        return false;
    }
    openmpt_free_string(openmptMessage);

    // The W commands are recognised by their formatted letter: libopenmpt keeps XM effect 32
    // as a command of its own that does nothing, and its internal number is not part of its
    // interface.
    const int32_t patterns = openmpt_module_get_num_patterns(module.handle);
    const int32_t channels = openmpt_module_get_num_channels(module.handle);
    module.syncTables.resize(patterns > 0 ? static_cast<size_t>(patterns) : 0);
    for (int32_t p = 0; p < patterns; ++p) {
        SyncTable& table = module.syncTables[static_cast<size_t>(p)];
        const int32_t rows = openmpt_module_get_pattern_num_rows(module.handle, p);
        table.rowStart.assign(static_cast<size_t>(rows > 0 ? rows : 0) + 1, 0);
        for (int32_t row = 0; row < rows; ++row) {
            table.rowStart[static_cast<size_t>(row)] =
                static_cast<uint32_t>(table.parameters.size());
            for (int32_t channel = 0; channel < channels; ++channel) {
                const char* letter = openmpt_module_format_pattern_row_channel_command(
                    module.handle, p, row, channel, OPENMPT_MODULE_COMMAND_EFFECT);
                const bool sync = letter && std::strcmp(letter, "W") == 0;
                openmpt_free_string(letter);
                if (sync) {
                    table.parameters.push_back(openmpt_module_get_pattern_row_channel_command(
                        module.handle, p, row, channel, OPENMPT_MODULE_COMMAND_PARAMETER));
                }
            }
        }
        table.rowStart.back() = static_cast<uint32_t>(table.parameters.size());
    }
    code = kErrorNone;
    return true;
}

void freeModule(LoadedModule& module) {
    if (module.handle) openmpt_module_destroy(module.handle);
    module = LoadedModule{};
}

SyncSpan syncCommandsAt(const LoadedModule& module, int pattern, int row) {
    if (pattern < 0 || static_cast<size_t>(pattern) >= module.syncTables.size() || row < 0)
        return {};
    const SyncTable& table = module.syncTables[static_cast<size_t>(pattern)];
    if (static_cast<size_t>(row) + 1 >= table.rowStart.size()) return {};
    const uint8_t* base = table.parameters.data();
    return {base + table.rowStart[static_cast<size_t>(row)],
            base + table.rowStart[static_cast<size_t>(row) + 1]};
}

}  // namespace platform::music
