/*
 * Runs the built program in a forked child. Its standard input, output and error are redirected to
 * files in a private TempDir, so large outputs cannot block on a pipe. The parent polls with wait4
 * to reap the child, kills it on timeout and calls the test's hook between polls. It then collects
 * the exit status, the peak resident size and both outputs. The file also provides temporary
 * directories, whole-file reading and writing, and helpers for a --frames folder's CSV and frame
 * names.
 */
#include "support/program_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace programtest {

// A missing or unreadable file gives an empty string, because the failed stream yields no
// characters.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

TempDir::TempDir() {
    // An unset or empty TMPDIR falls back to /tmp.
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base ? base : "/tmp") + "/lockstep-program-XXXXXX";
    // mkdtemp fills in the XXXXXX in place. If it fails, path_ stays empty and the destructor
    // removes nothing.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

ProgramRun runProgram(const std::vector<std::string>& args, const std::string& workDir,
                      const std::string& input, const RunLimits& limits) {
    // Files rather than pipes: no deadlock however much the program prints.
    TempDir io;
    const std::string in = io.file("stdin"), out = io.file("stdout"), err = io.file("stderr");
    writeFile(in, input);

    // argv[0] is the program's path, and execv uses pointers[0] both as the file to run and as
    // argv[0].
    std::vector<std::string> argv{LOCKSTEP_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // The char pointers point into argv's strings, which live in this frame (and the child's copy
    // of it) until execv.
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    ProgramRun run;
    const pid_t child = fork();
    if (child == 0) {
        const int inFd = open(in.c_str(), O_RDONLY);
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Distinct exit codes mark failures in the child before the program starts: 126 for
        // redirection or chdir, 125 for the file-size limit, 127 when execv fails. The parent sees
        // them as ordinary exit codes.
        if (inFd < 0 || outFd < 0 || errFd < 0 || chdir(workDir.c_str()) != 0) _exit(126);
        dup2(inFd, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        // Under RLIMIT_FSIZE, a write past the limit raises SIGXFSZ or fails with EFBIG, so a
        // runaway writer is stopped.
        if (limits.fileSizeLimit != 0) {
            const rlimit size{limits.fileSizeLimit, limits.fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(125);
        }
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(limits.timeoutSeconds);
    int status = 0;
    rusage usage{};
    bool reaped = false;
    // Polls with WNOHANG rather than blocking, so the timeout and the whileRunning hook can act
    // between checks. If fork failed, child is negative and the loop is skipped, leaving exitCode
    // at -1.
    while (child > 0 && !reaped) {
        const pid_t got = wait4(child, &status, WNOHANG, &usage);
        reaped = got == child;
        // An error other than EINTR ends the loop with reaped false, so the exit code and signal
        // keep their defaults.
        if (reaped || (got < 0 && errno != EINTR)) break;
        // SIGKILL is sent once. The loop keeps polling until the killed child is reaped, and the
        // run then reports signal 9.
        if (limits.timeoutSeconds > 0 && !run.timedOut &&
            std::chrono::steady_clock::now() > deadline) {
            run.timedOut = true;
            kill(child, SIGKILL);
        }
        if (limits.whileRunning) limits.whileRunning(child);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (reaped && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (reaped && WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    // ru_maxrss is in kilobytes on Linux.
    run.peakMemoryKb = usage.ru_maxrss;
    run.out = readFile(out);
    run.err = readFile(err);
    return run;
}

std::vector<FrameRow> frameRows(const std::string& dir) {
    std::vector<FrameRow> rows;
    std::stringstream in(readFile(dir + "/frames.csv"));
    std::string line;
    // An empty or missing file returns no rows without checking the header.
    if (!std::getline(in, line)) return rows;
    EXPECT_EQ(line, "index,tick,sync_count");
    while (std::getline(in, line)) {
        FrameRow row;
        char comma1 = 0, comma2 = 0;
        std::istringstream fields(line);
        // Reads a line such as "3,120,1" as index 3, tick 120, sync count 1. The comma characters
        // are checked below.
        fields >> row.index >> comma1 >> row.tick >> comma2 >> row.syncCount;
        EXPECT_TRUE(fields && comma1 == ',' && comma2 == ',') << line;
        rows.push_back(row);
    }
    return rows;
}

std::string framePath(const std::string& dir, size_t index) {
    char name[32];
    // Zero-pads the index to six digits: index 42 gives dir + "/000042.png".
    std::snprintf(name, sizeof name, "/%06zu.png", index);
    return dir + name;
}

}  // namespace programtest
