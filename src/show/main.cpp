// lockstep: plays "hudba.xm" and, locked to it, the twelve scenes of the show.
#include "platform/platform.h"
#include "show/flow.h"

int main(int argc, char** argv) {
    platform::Options options;
    switch (platform::parseOptions(argc, argv, options, show::startPoints(show::kShow))) {
        case 0:
            break;
        case 1:
            return 0;
        default:
            return 2;
    }
    // Enters the --data directory too; says why on failure.
    if (!platform::startPlatform(options)) return 1;
    show::exitProgram(show::runProgram(options, show::kShow));
}
