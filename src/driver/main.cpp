// lockstep: plays "hudba.xm" and, locked to it, the twelve scenes of the show.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "driver/flow.h"
#include "platform/platform.h"

namespace driver {
extern const Show kShow;
}

namespace {

// Output paths are meant relative to where the program was started, not to --data.
void anchorOutput(std::string& path) {
    if (path.empty()) return;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (!error) path = absolute.string();
}

}  // namespace

int main(int argc, char** argv) {
    platform::Options options;
    switch (platform::parseOptions(argc, argv, options)) {
        case 0:
            break;
        case 1:
            return 0;
        default:
            return 2;
    }
    if (!options.dataDir.empty()) {
        anchorOutput(options.framesDir);
        anchorOutput(options.audioFile);
        anchorOutput(options.recordFile);
        if (chdir(options.dataDir.c_str()) != 0) {
            std::printf("lockstep: cannot use \"%s\" as the data directory: %s\n",
                        options.dataDir.c_str(), std::strerror(errno));
            return 1;
        }
    }
    platform::startPlatform(options);
    driver::exitProgram(driver::runProgram(options, driver::kShow));
}
