// The show's cost on this machine, from the generated content: one frame of each of the twelve
// entries at fixed ticks, the floor (a frame that only presents an empty View), and the loading
// (pictures, meshes, set-ups and the first frame; the clock calibrations are not part of it).
//
//   show_bench [--data DIR] [benchmark options]   Google Benchmark runs
//   show_bench [--data DIR] --frame-table [STEP]  every STEP-th tick of the whole show timed,
//              [--entry NAME]                     printed as a Markdown table per entry (or
//                                                 of one entry, for profiling it alone)
//   show_bench [--data DIR] --frame-hashes STEP   a hash of every STEP-th frame of the walk: the
//                                                 same lines from two builds, the same show
//   show_bench [--data DIR] --tick N [options]    Google Benchmark runs of the frame at tick N
//                                                 alone (a frame the table found slow, to
//                                                 profile it)
//
// Frames go to an off-screen frame: nothing is presented, no music plays.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "model/scene.h"
#include "raster/corner_light.h"
#include "raster/drawpass.h"
#include "raster/raster.h"
#include "runtime/images.h"
#include "scenes/scene3d.h"
#include "support/tour/tour.h"

namespace {

using Clock = std::chrono::steady_clock;

// Targets per frame, in milliseconds, on one core.
constexpr double kTarget3dMedian = 0.45;
constexpr double kTarget3dWorst = 2.0;
// The lattice, whose beams are seen through each other down the whole depth of the view (a
// threefold overdraw), has a median of its own.
constexpr const char* kDenseEntry = "lattice";
constexpr double kTargetDenseMedian = 0.8;
constexpr double kTarget2d = 0.25;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The floor: everything a 3D frame does with nothing to draw, the cells' hand-over to the frame
// being all of its cost.
struct EmptyStage {
    EmptyStage() {
        model::initScene(scene);
        engine::initView(view, model::CAMERA_TARGET, 320, 240);
        view.eye = scenes::s3d::kStartEye;
        view.target = {100.0f, 50.0f, 4.5f};
        view.fovX = scenes::s3d::kFovX;
        view.fovY = scenes::s3d::kFovY;
    }
    void frame(uint32_t* pixels) { scenes::s3d::renderView(scene, view, pixels); }
    model::Scene scene;
    model::View view{};
};

EmptyStage& emptyStage() {
    static EmptyStage stage;
    return stage;
}

// Ticks at which an entry's frame is benchmarked: spread evenly over its frames.
std::vector<uint32_t> fixedTicks(const tour::Entry& e, int count) {
    std::vector<uint32_t> ticks;
    const uint32_t span = e.end - e.firstFrame;
    for (int i = 0; i < count; ++i)
        ticks.push_back(e.firstFrame + static_cast<uint32_t>((span * (2 * i + 1)) / (2 * count)));
    return ticks;
}

void BM_Floor(benchmark::State& state) {
    uint32_t* pixels = tour::pixels();
    for (auto _ : state) {
        emptyStage().frame(pixels);
        benchmark::ClobberMemory();
    }
}

void BM_Frame(benchmark::State& state, int index, uint32_t tick) {
    tour::setClock(tick);
    tour::enter(index);
    tour::catchUp(index);
    tour::keepOwedWork();
    for (auto _ : state) {
        tour::restoreOwedWork();
        tour::frame(index);
        benchmark::ClobberMemory();
    }
}

// Loading as the loading screen runs it, then the first frame of the room. Each run starts
// from nothing: the previous run's pictures and scenes are released outside the timing.
void BM_LoadToFirstFrame(benchmark::State& state, std::string dataDir) {
    double loading = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tour::unload();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        if (!tour::load(dataDir.c_str())) {
            state.SkipWithError("the content directory cannot be entered");
            break;
        }
        const double loaded = msSince(start);
        tour::setClock(0);
        tour::enter(0);
        tour::frame(0);
        benchmark::ClobberMemory();
        loading += loaded;
    }
    // The loading alone, without the first frame.
    state.counters["load_ms"] = loading / static_cast<double>(state.iterations());
}

// --- The frame table ------------------------------------------------------------------------

struct EntryTimes {
    std::vector<double> frames;  // ms, the least of the repeats at each tick
    std::vector<uint32_t> ticks;
    std::vector<double> listed;  // faces and light points in the render list
    // A 3D frame's stages, timed apart after the frame: camera and transform, render list,
    // sort, corner lighting, the rest of the draw pass (clipping, set-ups, spans, flares) and
    // the hand-over to the frame.
    enum Stage { kTransform, kList, kSort, kLight, kFill, kFlares, kPresent, kStages };
    std::vector<double> stages[kStages];
    double enterMs = 0;
};

// What a 3D scene holds: vertices and faces over all meshes, and lights.
struct SceneSize {
    long vertices = 0, faces = 0, lights = 0;
};
SceneSize sizeOf(const scenes::s3d::Stage* stage) {
    const model::Scene* scene = stage != nullptr ? &stage->scene : nullptr;
    SceneSize size;
    if (scene == nullptr) return size;
    for (int m = 0; m < scene->meshCount; ++m) {
        size.vertices += scene->meshes[m].vertexCount;
        size.faces += scene->meshes[m].faceCount;
    }
    size.lights = scene->lightCount;
    return size;
}

// The table times frames by the processor time of this thread, so that the time the machine
// gives to other processes between two readings is not counted; on an idle machine it is the
// wall time.
double threadMs() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// The least of `repeats` runs of one frame at the clock's tick: what other processes do to the
// caches only ever adds time, so the least is the frame's own cost. A frame that still comes
// out well above `typical` (the entry's recent median) is run up to `retries` more times, so
// that a burst of other work on the machine is not taken for a slow frame.
double timeFrame(int index, int repeats, double typical, int retries) {
    tour::keepOwedWork();
    double best = 1e30;
    for (int r = 0; r < repeats + retries; ++r) {
        if (r >= repeats && best <= 1.25 * typical) break;
        tour::restoreOwedWork();
        const double start = threadMs();
        tour::frame(index);
        best = std::min(best, threadMs() - start);
    }
    return best;
}

double floorMs(int repeats) {
    uint32_t* pixels = tour::pixels();
    double best = 1e30;
    for (int r = 0; r < repeats; ++r) {
        const double start = threadMs();
        emptyStage().frame(pixels);
        best = std::min(best, threadMs() - start);
    }
    return best;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// FNV-1a over the frame's bytes: enough to tell whether a change to the renderer moved a byte.
uint64_t frameHash(const uint32_t* pixels) {
    uint64_t h = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(pixels);
    for (size_t i = 0; i < 320 * 240 * 4; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

// One line per frame, "entry tick hash": two builds that print the same lines draw the same
// show.
// The stages of the frame just drawn, run again one by one on the same camera. The lighting is
// timed on its own over the faces the list holds, the flares as the difference to a draw pass
// without them; the rest of the draw pass is the fill's (triangle set-ups, clipping, spans).
void timeStages(scenes::s3d::Stage& stage, uint32_t* pixels, EntryTimes& t) {
    model::Scene& scene = stage.scene;
    model::View& view = stage.view;
    double at = threadMs();
    auto lap = [&](EntryTimes::Stage which) {
        const double now = threadMs();
        t.stages[which].push_back(now - at);
        at = now;
    };
    engine::updateCamera(view);
    engine::transformScene(scene, view);
    lap(EntryTimes::kTransform);
    raster::buildRenderList(scene, view);
    lap(EntryTimes::kList);
    const double drawStart = at;
    raster::drawScene(scene, view, runtime::flarePlane());
    const double draw = threadMs() - drawStart;
    engine::presentView(view, pixels);
    // Once more without flares (a pass without the flare image draws none).
    raster::buildRenderList(scene, view);
    at = threadMs();
    raster::drawScene(scene, view, nullptr);
    const double drawWithoutFlares = threadMs() - at;
    engine::presentView(view, pixels);
    at = threadMs();

    raster::sortRenderList(scene);
    const double sort = threadMs() - at;
    static raster::LightSet lights;
    static raster::DistanceCache distances;
    uint32_t firstSlot[model::kMaxMeshes + 1];
    at = threadMs();
    raster::gatherLights(scene, lights);
    uint32_t slots = 0;
    for (int m = 0; m < scene.meshCount; ++m) {
        firstSlot[m] = slots;
        slots += scene.meshes[m].vertexCount;
    }
    raster::beginPass(distances, slots, lights);
    for (int n = 0; n < scene.renderCount; ++n) {
        const uint32_t id = scene.renderList[n].id;
        model::Mesh& mesh = scene.meshes[id >> 16];
        if ((mesh.flags & model::MESH_KIND_MASK) != model::MESH_TRIANGLES) continue;
        const model::Face& face = mesh.faces[id & 0xFFFF];
        const uint32_t base = firstSlot[id >> 16];
        raster::lightCorners(lights, distances, {&mesh.vertices[face.a], base + face.a},
                             {&mesh.vertices[face.b], base + face.b},
                             {&mesh.vertices[face.c], base + face.c});
    }
    const double light = threadMs() - at;
    t.stages[EntryTimes::kSort].push_back(sort);
    t.stages[EntryTimes::kLight].push_back(light);
    t.stages[EntryTimes::kFill].push_back(std::max(0.0, drawWithoutFlares - sort - light));
    t.stages[EntryTimes::kFlares].push_back(std::max(0.0, draw - drawWithoutFlares));
    at = threadMs();
    engine::presentView(view, pixels);
    lap(EntryTimes::kPresent);
}

int frameHashes(uint32_t step) {
    for (int i = 0; i < tour::kEntries; ++i) {
        const tour::Entry& e = tour::entry(i);
        for (uint32_t tick = e.firstFrame; tick < e.end; tick += step) {
            tour::setClock(tick);
            tour::enter(i);
            tour::catchUp(i);
            tour::frame(i);
            std::printf("%s %u %016llx\n", e.name, tick,
                        static_cast<unsigned long long>(frameHash(tour::pixels())));
        }
    }
    return 0;
}

int frameTable(uint32_t step, const std::string& only) {
    const double floor = floorMs(2000);
    std::vector<EntryTimes> times(tour::kEntries);
    for (int i = 0; i < tour::kEntries; ++i) {
        const tour::Entry& e = tour::entry(i);
        EntryTimes& t = times[i];
        if (!only.empty() && only != e.name) continue;
        for (uint32_t tick = e.firstFrame; tick < e.end; tick += step) {
            tour::setClock(tick);
            const double start = threadMs();
            tour::enter(i);
            if (tick == e.firstFrame) t.enterMs = threadMs() - start;
            tour::catchUp(i);
            // The median of the entry's last frames stands for a typical one.
            const size_t recent = std::min<size_t>(t.frames.size(), 32);
            const double typical =
                recent == 0 ? 1e30
                            : median(std::vector<double>(t.frames.end() - recent, t.frames.end()));
            t.frames.push_back(timeFrame(i, 3, typical, 12));
            t.ticks.push_back(tick);
            if (scenes::s3d::Stage* stage = tour::stage(i)) {
                t.listed.push_back(stage->scene.renderCount);
                timeStages(*stage, tour::pixels(), t);
            }
        }
    }

    std::printf("Floor (a 3D frame with nothing to draw: the empty View presented): %.4f ms\n\n",
                floor);
    std::printf(
        "| # | entry | frames timed | median ms | worst ms (at tick) | median / floor | "
        "worst / floor | entry actions ms | target median / worst ms | met | vertices / faces / "
        "lights | faces listed (median) |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|---|---|---|---:|\n");
    for (int i = 0; i < tour::kEntries; ++i) {
        const tour::Entry& e = tour::entry(i);
        const EntryTimes& t = times[i];
        if (t.frames.empty()) continue;
        const double med = median(t.frames);
        const auto worstAt = std::max_element(t.frames.begin(), t.frames.end());
        const double worst = worstAt == t.frames.end() ? 0 : *worstAt;
        const uint32_t worstTick =
            worstAt == t.frames.end() ? 0 : t.ticks[worstAt - t.frames.begin()];
        const double targetMedian = !e.threeD                                ? kTarget2d
                                    : std::strcmp(e.name, kDenseEntry) == 0 ? kTargetDenseMedian
                                                                            : kTarget3dMedian;
        const double targetWorst = e.threeD ? kTarget3dWorst : kTarget2d;
        const bool met = med <= targetMedian && worst <= targetWorst;
        std::printf(
            "| %d | %s (%s) | %zu | %.3f | %.3f (%u) | %.1f | %.1f | %.2f | %.2f / %.2f | %s ",
            i + 1, e.name, e.threeD ? "3D" : "2D", t.frames.size(), med, worst, worstTick,
            med / floor, worst / floor, t.enterMs, targetMedian, targetWorst, met ? "yes" : "no");
        if (e.threeD) {
            const SceneSize size = sizeOf(tour::stage(i));
            std::printf("| %ld / %ld / %ld | %.0f |\n", size.vertices, size.faces, size.lights,
                        median(t.listed));
        } else {
            std::printf("| - | - |\n");
        }
    }
    std::printf(
        "\nWhere a 3D frame's time goes (median ms per stage over the same ticks; the stages are "
        "run again one by one after each timed frame):\n\n");
    std::printf(
        "| # | entry | transform | render list | sort | corner lighting | set-ups, "
        "clipping, spans | flares | present |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (int i = 0; i < tour::kEntries; ++i) {
        const EntryTimes& t = times[i];
        if (t.stages[0].empty()) continue;
        std::printf("| %d | %s |", i + 1, tour::entry(i).name);
        for (int k = 0; k < EntryTimes::kStages; ++k) std::printf(" %.3f |", median(t.stages[k]));
        std::printf("\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dataDir = LOCKSTEP_DATA_DIR;
    long tableStep = 0;
    long hashStep = 0;
    long onlyTick = -1;
    std::string only;
    // Our own options first; the rest go to Google Benchmark.
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            dataDir = argv[++i];
        } else if (std::strcmp(argv[i], "--entry") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else if (std::strcmp(argv[i], "--tick") == 0 && i + 1 < argc) {
            onlyTick = std::max(0L, std::atol(argv[++i]));
        } else if (std::strcmp(argv[i], "--frame-hashes") == 0 && i + 1 < argc) {
            hashStep = std::max(1L, std::atol(argv[++i]));
        } else if (std::strcmp(argv[i], "--frame-table") == 0) {
            tableStep = 1;
            if (i + 1 < argc && argv[i + 1][0] != '-') tableStep = std::atol(argv[++i]);
            if (tableStep < 1) tableStep = 1;
        } else {
            rest.push_back(argv[i]);
        }
    }
    // Loading enters the directory, so every later load needs its full path.
    if (char* full = realpath(dataDir.c_str(), nullptr)) {
        dataDir = full;
        std::free(full);
    }
    if (!tour::load(dataDir.c_str())) return 1;
    if (hashStep > 0) return frameHashes(static_cast<uint32_t>(hashStep));
    if (tableStep > 0) return frameTable(static_cast<uint32_t>(tableStep), only);

    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 2;

    if (onlyTick < 0) {
        benchmark::RegisterBenchmark("Floor", BM_Floor)->Unit(benchmark::kMicrosecond);
    }
    for (int i = 0; i < tour::kEntries; ++i) {
        const tour::Entry& e = tour::entry(i);
        std::vector<uint32_t> ticks = fixedTicks(e, 6);
        if (onlyTick >= 0) {
            ticks.clear();
            if (onlyTick >= e.firstFrame && onlyTick < e.end) {
                ticks.push_back(static_cast<uint32_t>(onlyTick));
            }
        }
        for (uint32_t tick : ticks) {
            const std::string name =
                "Frame/" + std::to_string(i + 1) + "_" + e.name + "/tick:" + std::to_string(tick);
            benchmark::RegisterBenchmark(name.c_str(), BM_Frame, i, tick)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    // Last: it loads afresh, which rewinds every entry.
    if (onlyTick < 0) {
        benchmark::RegisterBenchmark("LoadToFirstFrame", BM_LoadToFirstFrame, dataDir)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
