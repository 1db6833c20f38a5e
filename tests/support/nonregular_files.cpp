/*
 * Sets up fixtures that stand where a data file should be: a directory, a FIFO with no writer, and
 * a symbolic link to /dev/zero. Each comes with a maker that reports whether creation succeeded,
 * and with the wording a refusal is expected to use.
 */
#include "support/nonregular_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace fixtures {

std::span<const SpecialFile> specialFiles() {
    static const SpecialFile kFiles[] = {
        {"a directory", [](const std::string& path) { return mkdir(path.c_str(), 0755) == 0; },
         "it is a directory, not a regular file"},
        {"a FIFO with no writer",
         [](const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; },
         "it is a FIFO (named pipe), not a regular file"},
        {"a link to an endless device",
         [](const std::string& path) { return symlink("/dev/zero", path.c_str()) == 0; },
         "it is a character device, not a regular file"},
    };
    // The array is a function-local static, so the span stays valid for the whole process and each
    // call returns the same three entries.
    return kFiles;
}

}  // namespace fixtures
