#pragma once
// Sand: a 96 m window of loose sand over the ground near the camera, 640 x 640
// cells of 0.15 m, that follows the camera target in steps of 14.4 m. Feet,
// skids, shots and blasts press dents into it, heaping what they dig on a rim,
// and every dent slides toward the sand's angle of repose for 4 s. It also
// carries the desert's soft spots and the tick's footfalls.
//
// Other names met for the same things:
//   Sand::new      = Sand::make
//   Sand.origin    = Sand::origin_x, origin_z
//   pending stamps = Sand::slides (x, z, amount), read by the weather stage
//   slide requests = Sand::footfalls (x, z, weight), taken whole by the weather stage
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kor {

struct Sand {
  static constexpr int kCells = 640;
  static constexpr float kCell = 0.15f;
  static constexpr float kStep = 14.400001f;  // the window moves in steps of this

  struct Rect {  // inclusive cell indices
    std::uint64_t min_x = 0, min_z = 0, max_x = 0, max_z = 0;
    bool operator==(const Rect&) const = default;
  };
  struct Region {
    Rect cells;
    float seconds_left = 0.0f;
    // After a pass that moved nothing, one past the last change mark then: the region's cells
    // stay as they are until a block under it takes a mark as high. 0 while it moves, kBrisk
    // while its last pass slid more than 0.1 micron somewhere.
    static constexpr std::uint64_t kBrisk = ~std::uint64_t{0};
    std::uint64_t still_until = 0;
  };
  struct Slide {
    float x = 0.0f, z = 0.0f, amount = 0.0f;
  };
  struct SoftSpot {
    float x = 0.0f, z = 0.0f, radius = 0.0f, phase = 0.0f;
  };
  struct Footfall {
    float x = 0.0f, z = 0.0f, weight = 0.0f;
  };

  std::optional<Rect> dirty;       // cells the renderer has not taken yet
  std::vector<float> depth;        // offset of each cell, metres: row-major by z, index 640 j + i
                                   // (written through the operations below, which mark the change)
  std::vector<Region> settling;    // areas still sliding
  std::vector<Slide> slides;       // found by the last update
  std::vector<SoftSpot> soft_spots;
  std::vector<Footfall> footfalls;  // this tick's, emptied by the world step
  float origin_x = 0.0f, origin_z = 0.0f;  // the window's corner, a multiple of kStep
  float repose = 0.62f;            // steepest stable rise between neighbour cells, per metre
  // Change marks: each block of 16 x 16 cells holds the mark of the last write within it.
  static constexpr int kBlock = 16;
  static constexpr int kBlocks = kCells / kBlock;
  std::array<std::uint64_t, static_cast<std::size_t>(kBlocks) * kBlocks> block_marks{};  // row-major by z, index 40 j + i
  std::uint64_t last_mark = 0;

  // An undisturbed window around the follow point, wholly dirty.
  static Sand make(float follow_x, float follow_z, float repose);

  float at(int i, int j) const { return depth[static_cast<std::size_t>(j) * kCells + static_cast<std::size_t>(i)]; }

  // Moves the window with the follow point; what leaves it is lost, all settling ends.
  void recentre(float x, float z);
  void update(float dt);

  // Every cell's depth times k, as a front fills the window in.
  void scale(float k);
  // Gives the blocks under the cells a new change mark: call after writing their depth.
  void mark(const Rect& cells);

  void crater(float x, float z, float r, float d);
  void groove(float x0, float z0, float x1, float z1, float r, float d);
  // A foot: a rectangle of half width w across and half length l along the yaw, corners rounded.
  void imprint(float x, float z, float yaw, float w, float l, float d);

  float softness(float x, float z) const;
  // A walker's wanted velocity (vx, vz) at (px, pz) bent around the soft spots.
  std::array<float, 2> around_soft_spots(float px, float pz, float vx, float vz) const;
  // The depth at a point, bilinear between the four cell centres around it; 0 off the window.
  float depth_at(float x, float z) const;
};

}  // namespace kor
