#include "platform/music/module.h"

#include <libopenmpt/libopenmpt.h>

#include <strings.h>
#include <cstring>
#include <new>

#include "base/data_file.h"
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
// The header from its size field on as trackers write it: 20 bytes of fields and the 256-entry
// order table.
constexpr size_t kStandardHeaderSize = 20 + 256;
constexpr char kSignature[] = "Extended Module: ";

bool fail(std::string& reason, std::string text) {
    reason = std::move(text);
    return false;
}

bool checkSignature(const uint8_t* data, size_t size, std::string& reason) {
    const size_t signatureLength = sizeof kSignature - 1;
    if (size < signatureLength ||
        strncasecmp(reinterpret_cast<const char*>(data), kSignature, signatureLength) != 0)
        return fail(reason, "not an XM module (it does not begin with \"Extended Module: \")");
    return true;
}

// The pattern blocks from `at` on. Version 1.02 stores the row count in one byte (less one),
// so its block header is a byte shorter.
bool checkPatterns(const uint8_t* data, size_t size, uint64_t& at, uint32_t patterns, bool byteRows,
                   std::string& reason) {
    const uint64_t minimum = byteRows ? 8 : 9;
    for (uint32_t p = 0; p < patterns; ++p) {
        const std::string name = "pattern " + std::to_string(p);
        if (at + minimum > size)
            return fail(reason, "the file ends before " + name + " (it is cut short)");
        const uint64_t length = read32(data + at);
        if (length < minimum) return fail(reason, name + " has a damaged header");
        const uint32_t rows = byteRows ? data[at + 5] + 1u : read16(data + at + 5);
        if (rows > 256) return fail(reason, name + " has more than 256 rows");
        const uint64_t packed = read16(data + at + (byteRows ? 6 : 7));
        if (at + length + packed > size)
            return fail(reason, name + " runs past the end of the file (it is cut short)");
        at += length + packed;
    }
    return true;
}

// The instrument blocks from `at` on: each header with its sample headers, followed by the
// instrument's sample data when `dataFollows`; otherwise (before version 1.04) all sample data
// comes after the patterns, and its size is added to `dataLater`.
bool checkInstruments(const uint8_t* data, size_t size, uint64_t& at, uint32_t instruments,
                      bool dataFollows, uint64_t& dataLater, std::string& reason) {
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
        if (!dataFollows) {
            dataLater += sampleBytes;
            continue;
        }
        if (at + sampleBytes > size)
            return fail(reason, "the sample data of " + name +
                                    " runs past the end of the file (it is cut short)");
        at += sampleBytes;
    }
    return true;
}

std::string megabytes(uint64_t bytes) {
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

bool readAndOpen(const std::string& fileName, LoadedModule& module, int& code, std::string& error) {
    module = LoadedModule{};
    module.fileName = fileName;
    code = kErrorModuleOpen;

    base::DataFile file;
    std::string why;
    switch (base::openDataFile(fileName.c_str(), file, why)) {
        case base::FileStatus::Ok:
            break;
        case base::FileStatus::CannotOpen:
            error = fileName + ": cannot open it: " + why;
            return false;
        default:
            error = fileName + ": " + why;
            return false;
    }
    // The header first, so that a file that is no module is refused by its first bytes,
    // however long it is.
    if (base::readUpTo(file, kFixedHeader + kStandardHeaderSize, module.bytes, why) !=
        base::FileStatus::Ok) {
        error = fileName + ": could not read it: " + why;
        return false;
    }
    code = kErrorModuleCorrupt;
    if (module.bytes.empty()) {
        error = fileName + ": the file is empty";
        return false;
    }
    std::string reason;
    if (!checkSignature(module.bytes.data(), module.bytes.size(), reason)) {
        error = fileName + ": " + reason;
        return false;
    }
    const std::string tooLarge = fileName + ": the file is larger than a module can be (" +
                                 megabytes(kMaxModuleBytes) + " at most)";
    if (file.size > kMaxModuleBytes) {
        error = tooLarge + ": it holds " + std::to_string(file.size) + " bytes";
        return false;
    }
    // One byte more than the limit tells a file that grew since it was opened.
    if (base::readUpTo(file, kMaxModuleBytes + 1 - module.bytes.size(), module.bytes, why) !=
        base::FileStatus::Ok) {
        code = kErrorModuleOpen;
        error = fileName + ": could not read it: " + why;
        return false;
    }
    if (module.bytes.size() > kMaxModuleBytes) {
        error = tooLarge;
        return false;
    }
    module.bytes.shrink_to_fit();  // kept for the whole run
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

}  // namespace

bool checkXmStructure(const uint8_t* data, size_t size, std::string& reason) {
    if (!checkSignature(data, size, reason)) return false;
    if (size < kFixedHeader + 4 + 16)
        return fail(reason, "the file ends inside the XM header (it is cut short)");

    const uint32_t version = read16(data + 58);
    const uint64_t headerSize = read32(data + 60);
    if (headerSize < 20) return fail(reason, "the XM header is damaged (its size is too small)");
    if (kFixedHeader + headerSize > size) {
        // A file that holds a whole standard header has not lost its end there: the size field
        // itself is wrong.
        if (size < kFixedHeader + kStandardHeaderSize)
            return fail(reason, "the file ends inside the XM header (it is cut short)");
        return fail(reason, "the XM header's size field is impossible: it says " +
                                std::to_string(headerSize) + " bytes, and only " +
                                std::to_string(size - kFixedHeader) + " follow it");
    }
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

    // Whatever the version says, the player reads one of two layouts, and so the file is
    // walked in the one it will read: from version 1.04 on, the patterns and then each
    // instrument with its samples; before it, the instruments' headers, the patterns, and then
    // the data of every sample.
    uint64_t at = kFixedHeader + headerSize;
    uint64_t sampleData = 0;
    if (version >= 0x0104) {
        return checkPatterns(data, size, at, patterns, false, reason) &&
               checkInstruments(data, size, at, instruments, true, sampleData, reason);
    }
    if (!checkInstruments(data, size, at, instruments, false, sampleData, reason) ||
        !checkPatterns(data, size, at, patterns, version == 0x0102, reason))
        return false;
    if (at + sampleData > size)
        return fail(reason, "the sample data runs past the end of the file (it is cut short)");
    return true;
}

bool loadModule(const std::string& fileName, LoadedModule& module, int& code, std::string& error) {
    try {
        return readAndOpen(fileName, module, code, error);
    } catch (const std::bad_alloc&) {
        freeModule(module);
        module.fileName = fileName;
        code = kErrorModuleOpen;
        error = fileName + ": there is not enough memory to load it";
        return false;
    }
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
