// The recorder as the offline backend's capture sink.
#include <memory>

#include "platform/backend.h"
#include "platform/capture/recorder.h"

namespace platform {
namespace {

// Frame callback of the capture sink: context is the Recorder that openCapture released into the
// sink.
bool takeFrame(void* context, const uint32_t* pixels, int width, int height, uint64_t timeNs) {
    return capture::recordFrame(*static_cast<capture::Recorder*>(context), pixels, width, height,
                                timeNs);
}

bool takeSound(void* context, const float* frames, size_t count) {
    return capture::recordSound(*static_cast<capture::Recorder*>(context), frames, count);
}

bool finishVideo(void* context, bool complete, std::string& error) {
    // The sink is finished once; the recorder goes with it.
    std::unique_ptr<capture::Recorder> recorder(static_cast<capture::Recorder*>(context));
    // The unique_ptr deletes the recorder when this returns, whatever finishRecorder reports, so
    // the sink must not be called again.
    return capture::finishRecorder(*recorder, complete, error);
}

}  // namespace

std::vector<std::string> captureFiles(const std::string& target) {
    return capture::recorderFiles(target);
}

bool openCapture(const Options& options, CaptureSink& sink, std::string& error) {
    auto recorder = std::make_unique<capture::Recorder>();
    recorder->target = options.recordFile;
    recorder->scale = options.scale;
    recorder->fps = options.fps;
    // Until startRecorder succeeds, the unique_ptr owns the recorder; on failure it is destroyed
    // here and the sink is left unchanged.
    if (!capture::startRecorder(*recorder, error)) return false;
    // Ownership passes to the sink here; finishVideo is what frees it.
    sink.context = recorder.release();
    sink.frame = takeFrame;
    sink.sound = takeSound;
    sink.finish = finishVideo;
    return true;
}

}  // namespace platform
