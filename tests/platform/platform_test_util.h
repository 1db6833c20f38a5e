#pragma once
// Helpers of the platform tests: scratch directories, standard input fed from a pipe, and
// reading whole files back.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platformtest {

// A fresh directory in the build tree, emptied on creation.
inline std::string scratchDir(const std::string& name) {
    const std::filesystem::path dir =
        std::filesystem::path(LOCKSTEP_BINARY_DIR) / "tests" / "platform" / "scratch" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::string readText(const std::string& path) {
    const std::vector<uint8_t> bytes = readFile(path);
    return {bytes.begin(), bytes.end()};
}

// Replaces standard input by a pipe that holds `bytes` and then ends, for as long as it lives.
class PipedStdin {
public:
    explicit PipedStdin(const std::string& bytes) {
        saved_ = dup(STDIN_FILENO);
        int ends[2];
        if (pipe(ends) != 0) return;
        if (!bytes.empty()) (void)!write(ends[1], bytes.data(), bytes.size());
        close(ends[1]);
        dup2(ends[0], STDIN_FILENO);
        close(ends[0]);
    }
    ~PipedStdin() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }
    PipedStdin(const PipedStdin&) = delete;
    PipedStdin& operator=(const PipedStdin&) = delete;

private:
    int saved_ = -1;
};

// Runs `body` in a child process and returns its wait status.
template <typename Body>
int inChild(Body body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// Offline options for a test run: no outputs unless set.
inline platform::Options offlineOptions() {
    platform::Options options;
    options.offline = true;
    return options;
}

}  // namespace platformtest
