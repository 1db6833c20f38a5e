/*
 * Opens data files only after checking, first by name and then on the open descriptor, that they
 * are regular files, and reads them in 64 KB blocks that grow as bytes arrive. openDataFile fills
 * a DataFile, whose destructor closes the descriptor unless release has handed it on. readUpTo
 * appends from the current position. readDataFile runs the two under a byte limit and reports
 * every failure as a status, with a reason in why.
 */
#include "base/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace base {
namespace {

constexpr size_t kReadBlock = 64 * 1024;

}  // namespace

// A mode that matches none of the tests gives "a special file"; the zeroed mode left by a failed
// fstat is one such mode.
std::string notRegularFile(unsigned mode) {
    const char* kind = "a special file";
    if (S_ISDIR(mode))
        kind = "a directory";
    else if (S_ISFIFO(mode))
        kind = "a FIFO (named pipe)";
    else if (S_ISCHR(mode))
        kind = "a character device";
    else if (S_ISBLK(mode))
        kind = "a block device";
    else if (S_ISSOCK(mode))
        kind = "a socket";
    return std::string("it is ") + kind + ", not a regular file";
}

DataFile::~DataFile() {
    if (fd >= 0) close(fd);
}

int DataFile::release() {
    const int handed = fd;
    fd = -1;
    return handed;
}

FileStatus openDataFile(const char* path, DataFile& file, std::string& why) {
    struct stat before {};
    // Looked at before opening: opening a device can have effects of its own, and opening a
    // FIFO waits for a writer.
    if (stat(path, &before) != 0) {
        why = std::strerror(errno);
        return FileStatus::CannotOpen;
    }
    if (!S_ISREG(before.st_mode)) {
        why = notRegularFile(before.st_mode);
        return FileStatus::NotRegular;
    }
    // Non-blocking, in case the name was replaced by a FIFO since the look: the open returns at
    // once, and the second look refuses it.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        why = std::strerror(errno);
        return FileStatus::CannotOpen;
    }
    struct stat after {};
    if (fstat(fd, &after) != 0 || !S_ISREG(after.st_mode)) {
        why = notRegularFile(after.st_mode);
        close(fd);
        return FileStatus::NotRegular;
    }
    // A regular file never blocks; readers that expect whole reads get the usual mode back.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Any descriptor the DataFile already holds is closed first, so opening into the same object
    // does not leak it.
    if (file.fd >= 0) close(file.fd);
    file.fd = fd;
    file.size = static_cast<uint64_t>(after.st_size);
    return FileStatus::Ok;
}

FileStatus readUpTo(DataFile& file, size_t count, std::vector<uint8_t>& bytes, std::string& why) {
    size_t left = count;
    while (left > 0) {
        const size_t used = bytes.size();
        const size_t want = std::min(kReadBlock, left);
        bytes.resize(used + want);
        const ssize_t got = read(file.fd, bytes.data() + used, want);
        // A read interrupted by a signal is retried. The block is first shrunk back so that the
        // retry appends at the same place.
        if (got < 0 && errno == EINTR) {
            bytes.resize(used);
            continue;
        }
        if (got < 0) {
            why = std::strerror(errno);
            bytes.resize(used);
            return FileStatus::CannotRead;
        }
        bytes.resize(used + static_cast<size_t>(got));
        // A read of 0 bytes means the end of the file, so the loop stops short of count and still
        // returns Ok.
        if (got == 0) break;
        left -= static_cast<size_t>(got);
    }
    return FileStatus::Ok;
}

FileStatus readDataFile(const char* path, size_t maxBytes, std::vector<uint8_t>& bytes,
                        std::string& why) {
    bytes.clear();
    DataFile file;
    FileStatus status = openDataFile(path, file, why);
    if (status == FileStatus::Ok && file.size > maxBytes) status = FileStatus::TooLarge;
    // Example: with maxBytes 100, a file that held 100 bytes at opening but has grown to 150
    // yields a 101-byte read, which the next check reports as TooLarge.
    if (status == FileStatus::Ok) status = readUpTo(file, maxBytes + 1, bytes, why);
    if (status == FileStatus::Ok && bytes.size() > maxBytes) status = FileStatus::TooLarge;
    if (status == FileStatus::TooLarge)
        why = "it is larger than " + std::to_string(maxBytes) + " bytes";
    // Swapping with an empty vector frees the storage as well as the contents.
    if (status != FileStatus::Ok) std::vector<uint8_t>().swap(bytes);
    return status;
}

}  // namespace base
