#pragma once
// What a camera flight shows of a scene: every panel of a mesh (a flat quad or triangle) is drawn
// into a small picture of panel numbers, depth-tested, at every pose of the flight, culled as the
// show's renderer culls (faces turned away, faces wholly outside the view), and its pixels are
// counted. A scene whose camera keeps to a small region (the lattice folds its camera into one
// cell) sees only some of its panels, and most of those only through gaps: the counts say which
// are worth their cost.
#include <cstdint>
#include <vector>

#include "content/models/model.h"
#include "content/models/tracks.h"

namespace gen::models {

// A camera as the show builds it: axisX and axisY are times their lens factors, so that the
// visible region is |x| <= z and |y| <= z in camera space.
struct Pose {
    V3 eye;
    V3 axisX, axisY, axisZ;
};

// The show's target camera (a level horizon at roll 0, x to the right, y down the picture),
// `roll` in radians without the quarter turn, fields of view in radians.
Pose targetPose(V3 eye, V3 target, double roll, double fovX, double fovY);

// A camera track at track time t (at least 0, below the last key) as the show evaluates it:
// neighbouring keys blended linearly, the roll (radians here) turned the short way round.
struct TrackCamera {
    V3 eye, target;
    double roll;
};
TrackCamera cameraAt(const std::vector<CameraKey>& keys, double t);

// Three or four points of the mesh, counter-clockwise seen from the front, in one plane.
struct Panel {
    uint32_t corner[4];
    int corners;
};

// Pixels are the show's (four to a counted pixel).
struct PanelSight {
    int posesListed = 0;  // poses at which the renderer would draw it (facing, not culled)
    int64_t pixels = 0;   // pixels it shows, summed over the poses
    int mostPixels = 0;   // the most it shows at one pose
};

// The panels are counted in a picture of half the show's width and height, where each pixel
// stands for four of the show's: quick enough to replay a whole flight, and fine enough that a
// beam a pixel or two wide far off still counts about as much as the show will draw of it.
constexpr int kSightScale = 2;
constexpr int kSightWidth = 320 / kSightScale;
constexpr int kSightHeight = 240 / kSightScale;

std::vector<PanelSight> measureSight(const std::vector<V3>& points,
                                     const std::vector<Panel>& panels,
                                     const std::vector<Pose>& poses);

// A panel that never shows more than `most` pixels at a pose, nor more than `mean` on average
// over the poses at which it is drawn, is faint: it stands behind nearer surfaces or out of
// view nearly all the time, and costs the show its set-up and rows for next to nothing.
struct Faint {
    int most;
    double mean;
};
bool isFaint(const PanelSight& sight, Faint faint);

// Leaves out of the builders the triangles that the poses show only faintly (measured together,
// so that each hides the others); finishMesh then leaves out the points only they used.
void keepSeen(const std::vector<MeshBuilder*>& meshes, const std::vector<Pose>& poses, Faint faint);

}  // namespace gen::models
