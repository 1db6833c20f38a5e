#pragma once
// Runs the built program as a user would: arguments, a working directory, standard input from
// a text, standard output and error captured.
#include <string>
#include <vector>

namespace programtest {

struct ProgramRun {
    int exitCode = -1;  // -1: killed by a signal
    std::string out;
    std::string err;
};

ProgramRun runProgram(const std::vector<std::string>& args, const std::string& workDir,
                      const std::string& input = "");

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
bool writeFile(const std::string& path, const std::string& bytes);

}  // namespace programtest
