// The video recorder behind --record. Encoding (H.264 and AAC through FFmpeg) belongs to the
// capture work that is still to come; until then the option is refused with a clear message.
#include "platform/backend.h"

namespace platform {

bool openCapture(const Options&, CaptureSink&, std::string& error) {
    error = "recording a video (--record) is not available in this build yet";
    return false;
}

}  // namespace platform
