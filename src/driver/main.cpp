// lockstep: plays "hudba.xm" and, locked to it, the twelve scenes of the show.
#include "driver/flow.h"
#include "platform/platform.h"

namespace driver {
extern const Show kShow;
}

int main(int argc, char** argv) {
    platform::Options options;
    switch (platform::parseOptions(argc, argv, options)) {
        case 0: break;
        case 1: return 0;
        default: return 2;
    }
    return driver::runProgram(options, driver::kShow);
}
