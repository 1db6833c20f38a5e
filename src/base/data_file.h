#pragma once
// Opening and reading the show's data files. Only regular files are read: a FIFO or a device in
// place of a data file would hold the program in open() or read() for ever, or feed it without
// end, so anything else is refused, both before it is opened and once it is open. Reads are
// bounded by the caller's limit, never by a size the file claims.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace base {

enum class FileStatus { Ok, CannotOpen, NotRegular, TooLarge, CannotRead };

// An open data file; its descriptor is closed when it goes, unless handed over by release().
struct DataFile {
    int fd = -1;
    uint64_t size = 0;  // bytes, as the file system gave them at opening

    DataFile() = default;
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;
    ~DataFile();
    // The descriptor, now owned by the caller (for fdopen or gzdopen).
    int release();
};

// "it is a directory, not a regular file" and the like, for a file of this mode (st_mode).
std::string notRegularFile(unsigned mode);

// Opens `path` for reading when it is a regular file. On failure `why` says what is wrong in
// words for the user, without the file name: the system's reason for CannotOpen ("No such file
// or directory", "Permission denied"), the kind of file for NotRegular ("it is a FIFO (named
// pipe), not a regular file").
FileStatus openDataFile(const char* path, DataFile& file, std::string& why);

// Appends up to `count` bytes from the file's position to `bytes`; fewer only at the end of the
// file. The block grows as data arrives, so a large count allocates nothing in advance.
FileStatus readUpTo(DataFile& file, size_t count, std::vector<uint8_t>& bytes, std::string& why);

// The whole file into `bytes`, when it holds at most maxBytes. A longer file is TooLarge: its
// size is seen at opening, and at most maxBytes + 1 bytes are read of one that grows meanwhile.
// `bytes` is empty after any failure.
FileStatus readDataFile(const char* path, size_t maxBytes, std::vector<uint8_t>& bytes,
                        std::string& why);

}  // namespace base
