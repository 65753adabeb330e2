// The tracker's tuning values and limits, in one place with their reasons.
#pragma once

#include <cstddef>
#include <cstdint>

namespace flowlink::track {

// Model costs become integers at a resolution of 10^-6 (in units of
// max_distance^2): COST_SCALE integer units per model unit. The solve is then
// exact and the result does not depend on the unit of the coordinates; six
// decimals of a unit cost are far below the noise of any detection.
inline constexpr double COST_SCALE = 1e6;

// EndCost, GapCost, DivisionCost and MergeCost stay at most this many units
// of max_distance^2: a link costs at most 1 + GapCost x skipped frames, so
// larger values change nothing, and with them every integer the solver adds
// (potentials grow by at most one arc cost per node of a part) stays far
// from the limits of int64.
inline constexpr double COST_LIMIT = 1e3;

// Coordinates and MaxDistance beyond this magnitude could overflow in the
// grid's extents.
inline constexpr double COORDINATE_LIMIT = 1e300;

// Doubles hold every whole number up to 2^53 and skip some beyond it.
inline constexpr double WHOLE_NUMBER_LIMIT = 9007199254740992.0;

// Frames beyond this magnitude could not be told apart from their
// neighbours in double precision.
inline constexpr double FRAME_LIMIT = WHOLE_NUMBER_LIMIT;

// Peak memory of a call, per candidate link, that the default candidate
// limit assumes: the candidate arrays, their growth while they are
// gathered, and the per-detection arrays (about 250-370 bytes a detection)
// spread over the candidates. Measured at 10^6 detections: 19 bytes a
// candidate at density 2, 33 at density 4, 64 at density 10 (few
// candidates a detection). Changing it changes the documented default.
inline constexpr std::size_t BYTES_PER_CANDIDATE = 64;

// The calling thread looks at the user's interrupt about this often.
inline constexpr double POLL_SECONDS = 0.01;

// A verbose run prints a progress line about this often.
inline constexpr double PROGRESS_SECONDS = 1.0;

// Grid cells per dimension up to which rounding in cell coordinates stays
// far within the cells' margin over the gate (10^-6): queries of grids with
// more scan a little further to make up for it.
inline constexpr std::int64_t GRID_CELLS_PER_DIMENSION = std::int64_t{1} << 20;

// Grid cells per dimension at most: a frame whose detections spread over
// more gate radii than this (a span of 10^12 gates) gets wider cells, so
// that the rounding in cell coordinates stays far below a cell.
inline constexpr std::int64_t GRID_INDEX_LIMIT = std::int64_t{1} << 40;

// A frame's grid keeps a start for every cell of its bounding box when there
// are at most this many cells per detection (plus a few), otherwise only its
// occupied cells, found by binary search.
inline constexpr std::size_t DENSE_CELLS_PER_DETECTION = 16;

// Gaps below this many frames are searched frame by frame; longer ones a
// level of blocks at a time: grids over 2^k frames at once serve the gaps
// [2^k, 2^(k+1)), so that a source's search over a long MaxGap looks at
// about two blocks a doubling instead of every frame in reach. Each level
// holds every detection once more (about 30 bytes a detection); levels
// exist only where the gap cost leaves such gaps worth searching (never at
// the default costs).
inline constexpr std::int64_t FRAME_BY_FRAME_GAPS = 16;

// A worker thread's share of the address space, for the thread count
// under an address-space limit (ulimit -v): its stack (this figure where
// the system does not say), and the malloc arena that glibc reserves for a
// thread's first allocation (64 MiB on 64-bit systems; kept after the
// thread ends, for the next).
inline constexpr std::uint64_t DEFAULT_THREAD_STACK_BYTES = std::uint64_t{8} << 20;
inline constexpr std::uint64_t THREAD_ARENA_BYTES = std::uint64_t{64} << 20;

// Of the address space left under a limit, threads take at most this
// share: the rest is for the call's data, whose size is not known before
// the candidates are. An arena once reserved stays so, and a call that runs
// out of room after its threads made theirs rarely fits on one thread
// either: measured on 75,000 detections whose one-thread run needs 366 MB,
// half the room admitted two threads 4 MB above that need and failed; a
// quarter admits one up to 150 MB above it, and two at 300 MB above.
inline constexpr double THREADS_SHARE_OF_ROOM = 0.25;

// Below this many rows with candidates the calling thread solves alone:
// starting threads costs more than it saves.
inline constexpr std::size_t ROWS_FOR_THREADS = 20000;

// Up to this many detections a call keeps one pool of threads for all its
// stages: starting 15 threads a stage cost some 8 ms a call at 10^5
// detections (8%). Past it the starts are lost in the call's time, while
// kept threads keep what the allocator cached for each of them all call
// long: 290 MB more at 10^7 detections (5.4 GB in place of 5.1).
inline constexpr std::size_t POOL_DETECTIONS = 2000000;

// Candidate search runs on several threads for at least this many
// detections.
inline constexpr std::size_t DETECTIONS_FOR_THREADS = 50000;

}  // namespace flowlink::track
