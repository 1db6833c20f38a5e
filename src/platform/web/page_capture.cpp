// In the browser, --record records onto the page: the offline backend's frames go to the
// page's viewer of the deterministic mode (web/page/lockstep.js), which shows them and keeps
// the ones a test asked for. The run gives the page back whenever the viewer asks, so that a
// virtual-time show of many seconds leaves the page alive. No file is written.
#include "platform/backend.h"
#include "platform/web/page.h"

namespace platform {
namespace {

bool showFrame(void*, const uint32_t* pixels, int width, int height, uint64_t) {
    if (!web::page::offlineFrame(pixels, width, height, attachedTick())) web::page::pause(0);
    return true;
}

bool takeSound(void*, const float*, size_t) {
    return true;
}

bool finishPage(void*, bool, std::string&) {
    return true;
}

}  // namespace

std::vector<std::string> captureFiles(const std::string&) {
    return {};
}

bool openCapture(const Options&, CaptureSink& sink, std::string&) {
    sink.context = nullptr;
    sink.frame = showFrame;
    sink.sound = takeSound;
    sink.finish = finishPage;
    return true;
}

}  // namespace platform
