#pragma once
// A music module loaded for playing: the file checked as an XM, opened by libopenmpt, and the
// table of its W commands (the show's synchronisation events) found once at load time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct openmpt_module;

namespace platform::music {

// W commands of one pattern, sorted by row and then by channel: the order in which a player
// meets them while playing the pattern.
struct SyncTable {
    std::vector<uint32_t> rowStart;   // rows + 1 entries: the commands of row r are
                                      // parameters[rowStart[r] .. rowStart[r + 1])
    std::vector<uint8_t> parameters;  // the W commands' parameters
};

struct LoadedModule {
    std::string fileName;
    std::vector<uint8_t> bytes;  // the file, kept so that every play starts from it afresh
    openmpt_module* handle = nullptr;
    std::vector<SyncTable> syncTables;  // one per pattern
    bool playing = false;               // a play handle refers to it
};

// The longest module file read. An XM's patterns take at most 256 x 64 KB and its instrument
// headers some hundred kilobytes; the rest is sample data, which the show's target machine had
// to hold in memory beside everything else (the show asks for 32 MB in all). 64 MB, the limit
// of the pictures and meshes too, is room for any module such a machine could play, while a
// wrong file costs no more than that before it is refused.
constexpr size_t kMaxModuleBytes = size_t{64} << 20;

// Checks that the bytes form a complete XM module: the "Extended Module: " signature, header
// fields in range, and every pattern, instrument and sample inside the file, in the layout the
// player reads for the version the file gives. On failure returns false with `reason` saying
// what is wrong, in words for the user (without the file name).
bool checkXmStructure(const uint8_t* data, size_t size, std::string& reason);

// Reads, checks and opens the module file: only a regular file (a FIFO or device is refused
// without waiting on it), its header checked before the rest is read, and at most
// kMaxModuleBytes of it. On failure (running out of memory included) returns false with
// `error` naming the file and the reason; `code` then says which of the music error codes
// applies.
bool loadModule(const std::string& fileName, LoadedModule& module, int& code, std::string& error);
void freeModule(LoadedModule& module);

// The W parameters on one row of one pattern (none for a pattern or row out of range).
struct SyncSpan {
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
};
SyncSpan syncCommandsAt(const LoadedModule& module, int pattern, int row);

}  // namespace platform::music
