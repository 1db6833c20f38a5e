// models_preview: renders frames of the 3D scenes from generated content, to look at.
//
//   models_preview [--generate] <data dir> <out dir> <scene|all> [seconds between frames]
//   models_preview <data dir> <out dir> <scene> --at <entry tick>[,<entry tick>...]
//
// Frames are posed at 60 per second from the entry's start, as the offline show draws them.
// The first form writes a contact sheet <scene>.png of frames at the given spacing (default 1 s)
// at half size, and <scene>_<tick>.png for each at full size; --at writes just the full-size
// frames. --generate writes the whole content into the data directory first.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assets/image.h"
#include "content/content.h"
#include "models/rig.h"
#include "raster/raster.h"
#include "support/png_io.h"

namespace {

using models_test::SceneId;

// The show advances 70 ticks per second and draws 60 frames per second, so each frame moves about
// 1.167 ticks.
constexpr double kTicksPerFrame = 70.0 / 60.0;

// Holds the contact-sheet thumbnails in shot order; each one is a 160x120 half-size frame from
// halfSize.
struct Sheet {
    int columns = 5;
    std::vector<std::vector<uint32_t>> thumbs;
};

// Expects a 320x240 frame. Each output pixel averages one 2x2 block: k/2 picks the row and k%2 the
// column within the block. Channel sums are truncated when divided by 4.
std::vector<uint32_t> halfSize(const std::vector<uint32_t>& frame) {
    std::vector<uint32_t> out(160 * 120);
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            uint32_t r = 0, g = 0, b = 0;
            for (int k = 0; k < 4; ++k) {
                const uint32_t p = frame[(2 * y + k / 2) * 320 + 2 * x + k % 2];
                r += p >> 16 & 0xFF;
                g += p >> 8 & 0xFF;
                b += p & 0xFF;
            }
            out[y * 160 + x] = (r / 4) << 16 | (g / 4) << 8 | (b / 4);
        }
    }
    return out;
}

// Each cell is 162x122, leaving a 1-pixel grey border around each 160x120 thumbnail. For example,
// 7 thumbnails give 5 columns and 2 rows, so the image is 810x244. With no thumbnails it is still
// 162x122, all grey.
bool writeSheet(const std::string& path, const Sheet& sheet) {
    const int n = static_cast<int>(sheet.thumbs.size());
    const int cols = std::min(sheet.columns, std::max(n, 1));
    const int rows = (n + cols - 1) / cols;
    const int w = cols * 162, h = std::max(rows, 1) * 122;
    std::vector<uint32_t> image(w * h, 0x202020);
    for (int i = 0; i < n; ++i) {
        const int ox = (i % cols) * 162 + 1, oy = (i / cols) * 122 + 1;
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 160; ++x)
                image[(oy + y) * w + ox + x] = sheet.thumbs[i][y * 160 + x];
        }
    }
    return fixtures::writeFramePng(path, image.data(), w, h);
}

// Returns 2 for an unknown scene name and 1 when a rig fails to load. Earlier scenes already have
// their files written by then.
int run(const std::string& data, const std::string& out, const std::string& name, double spacing,
        const std::set<int>& at) {
    std::vector<models_test::SceneInfo> chosen;
    for (const auto& info : models_test::allScenes()) {
        if (name == "all" || name == info.name) chosen.push_back(info);
    }
    if (chosen.empty()) {
        std::fprintf(stderr, "models_preview: no scene named %s\n", name.c_str());
        return 2;
    }
    std::filesystem::create_directories(out);
    // The absolute output path is taken before the working directory moves to the data directory,
    // so a relative out dir still points where the caller meant.
    const std::string outDir = std::filesystem::absolute(out).string();
    std::filesystem::current_path(data);

    assets::Image flare;
    const uint8_t* flarePlane = nullptr;
    // The flare is used only when it has exactly 65536 bytes; otherwise null is passed to
    // renderFrame.
    if (assets::loadImage(flare, "flare.png") && flare.pixels.size() == 65536) {
        flarePlane = flare.pixels.data();
    }
    for (const auto& info : chosen) {
        models_test::Rig rig;
        if (!models_test::loadRig(rig, info.id)) {
            std::fprintf(stderr, "models_preview: %s does not load\n", info.name);
            return 1;
        }
        Sheet sheet;
        std::vector<uint32_t> frame(320 * 240);
        const double length = info.end - info.start;
        double nextShot = 0.0;
        // Every frame is posed in order; only the frames chosen below are rendered and written.
        for (int i = 0;; ++i) {
            const double T = i * kTicksPerFrame;
            if (T >= length) break;
            const double nextT = (i + 1) * kTicksPerFrame;
            bool shoot = false;
            int tick = static_cast<int>(std::lround(T));
            if (at.empty()) {
                // nextShot is in seconds, and multiplying by 70 turns it into ticks. With spacing
                // 1, shots fall at T=0, then at frame 60 (T=70), and so on. The epsilon absorbs
                // rounding in i*70/60. A spacing of 0 never advances nextShot, so every frame is
                // shot.
                shoot = T >= nextShot * 70.0 - 1e-9;
                if (shoot) nextShot += spacing;
            } else {
                for (int want : at) {
                    // A wanted tick goes to the frame whose interval [T, nextT) holds it, and the
                    // file is named by the wanted tick. For example, 100 lands on frame 85
                    // (T≈99.17, nextT≈100.33). Ticks outside the scene's length never match.
                    if (want >= T - 1e-9 && want < nextT - 1e-9) {
                        shoot = true;
                        tick = want;
                    }
                }
            }
            models_test::poseFrame(rig, T);
            if (!shoot) continue;
            models_test::renderFrame(rig, frame.data(), flarePlane);
            char file[256];
            std::snprintf(file, sizeof file, "%s/%s_%04d.png", outDir.c_str(), info.name, tick);
            fixtures::writeFramePng(file, frame.data());
            if (at.empty()) sheet.thumbs.push_back(halfSize(frame));
        }
        // The sheet is written only in spacing mode, after all of the scene's frames.
        if (at.empty()) writeSheet(outDir + "/" + info.name + ".png", sheet);
        models_test::releaseRig(rig);
        std::printf("%s done\n", info.name);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool generate = false;
    // --generate is recognised only as the very first argument.
    if (!args.empty() && args[0] == "--generate") {
        generate = true;
        args.erase(args.begin());
    }
    if (args.size() < 3) {
        std::fprintf(stderr,
                     "usage: models_preview [--generate] <data dir> <out dir> <scene|all> "
                     "[seconds | --at ticks]\n");
        return 2;
    }
    // Generation writes into the data directory before the remaining arguments are parsed.
    if (generate && !gen::writeContent(args[0])) return 1;
    double spacing = 1.0;
    std::set<int> at;
    // A non-numeric tick parses as 0 via atoi.
    if (args.size() >= 5 && args[3] == "--at") {
        std::stringstream list(args[4]);
        std::string item;
        while (std::getline(list, item, ',')) at.insert(std::atoi(item.c_str()));
    } else if (args.size() >= 4) {
        spacing = std::atof(args[3].c_str());
    }
    return run(args[0], args[1], args[2], spacing, at);
}
