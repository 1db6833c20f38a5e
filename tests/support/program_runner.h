#pragma once
// Runs the built program as a user would: arguments, a working directory, standard input from
// a text, standard output and error captured.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace programtest {

struct ProgramRun {
    int exitCode = -1;  // -1: killed by a signal
    int signal = 0;     // the signal that ended it, or 0
    bool timedOut = false;
    long peakMemoryKb = 0;  // the program's largest resident size
    std::string out;
    std::string err;
};

// What a run may take, and what the test does while it runs.
struct RunLimits {
    int timeoutSeconds = 0;      // killed after this long, and timedOut set (0: no limit)
    uint64_t fileSizeLimit = 0;  // no file the program writes may grow past this (0: no limit)
    // Called every few milliseconds with the program's process id while it runs.
    std::function<void(int pid)> whileRunning;
};

ProgramRun runProgram(const std::vector<std::string>& args, const std::string& workDir,
                      const std::string& input = "", const RunLimits& limits = {});

// A fresh directory under the system's temporary directory, removed with its contents when the
// object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string readFile(const std::string& path);

// The rows of a --frames folder's frames.csv (index, tick, sync count), in order; none when it
// is missing. A header or row not of that form is a test failure.
struct FrameRow {
    uint32_t index = 0;
    uint32_t tick = 0;
    uint32_t syncCount = 0;
};
std::vector<FrameRow> frameRows(const std::string& dir);
// The path of frame `index` in a --frames folder.
std::string framePath(const std::string& dir, size_t index);
bool writeFile(const std::string& path, const std::string& bytes);

}  // namespace programtest
