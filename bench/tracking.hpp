// Synthetic particle tracking scenes: particles drift and diffuse in a
// square field over several frames, are detected with localisation noise,
// are sometimes missed, appear and vanish, and share the frames with
// clutter. Candidate links join the detections of consecutive frames that
// lie within a search radius of each other, as a nearest-neighbour tracker
// proposes them.
//
// Every number comes from one seeded generator, so a parameter set gives
// the same scene on every run and every platform.
#pragma once

#include <cstdint>
#include <vector>

namespace flowlink::bench {

struct SceneParams {
    std::uint64_t seed = 20240611;
    std::int64_t particles = 1000;  // alive in the first frame
    int frames = 3;
    double density = 0.0067;  // particles per unit area; fixes the field's side
    double drift_x = 2.0;     // mean displacement per frame
    double drift_y = 1.0;
    double diffusion = 2.0;   // Brownian step, standard deviation per axis and frame
    double noise = 0.3;       // localisation error, standard deviation per axis
    double miss = 0.05;       // chance that a particle is not detected in a frame
    double vanish = 0.02;     // chance that a particle disappears after a frame
    double birth = 0.02;      // new particles per frame, as a fraction of `particles`
    double clutter = 0.05;    // false detections per frame, as a fraction of `particles`
    double radius = 10.0;     // search radius of the candidate links
    int decimals = 2;         // detections are rounded to this many decimals
};

struct Detection {
    double x = 0;
    double y = 0;
    double value = 0;           // intensity
    std::int64_t particle = -1;  // -1 for clutter
};

struct Scene {
    double side = 0;  // the field is [0, side] x [0, side]
    // Detections of each frame in raster order (by y, then x).
    std::vector<std::vector<Detection>> frames;
};

Scene generate_scene(const SceneParams& params);

// A candidate link: detection `from` of frame t to detection `to` of frame t + 1.
struct Candidate {
    std::int64_t from = 0;
    std::int64_t to = 0;
};

// All pairs within `radius`, ordered by the first detection and then by
// increasing distance (ties by index). Time: O(points + candidates) with a
// grid of cells of the radius' size.
std::vector<Candidate> candidate_links(const std::vector<Detection>& from, const std::vector<Detection>& to,
                                       double radius);

}  // namespace flowlink::bench
