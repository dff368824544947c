// The port's layout: the container yard of 6 x 11 blocks with its stacks, the three
// yard warehouses, six gantries, the lamp masts, the quay with three ship-to-shore
// cranes, floodlights and bollards, a ship with containers on deck, warehouse rows
// along the east and north edges and a wall of stacks along the west edge. One
// fixed seed, so every port world is the same; the order of the draws is binding.
#include <algorithm>
#include <cmath>

#include "sim/common/math.h"
#include "sim/common/rng.h"
#include "sim/maps/port.h"

namespace kor::port {
namespace {

constexpr std::uint64_t kSeed = 2424798737u;
constexpr Vec3 kShapeGrey{0.5f, 0.5f, 0.5f};
constexpr Vec3 kBeaconRed{1.0f, 0.08f, 0.04f};

struct Gen {
  Pcg32 g = Pcg32::from_seed(kSeed);
  float u() { return g.next_f32(); }
  std::uint32_t w() { return g.next_u32(); }
  // Scales a 32-bit draw to 0 .. n - 1 by keeping the high half of the product: a draw of 2^31
  // with n = 3 gives 1. It uses one draw whatever n is.
  std::uint32_t pick(std::uint32_t n) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(w()) * n) >> 32);
  }
  std::uint32_t top2() { return w() >> 30; }
  std::uint32_t bit31() { return w() >> 31; }
};

// Gathers everything the port is made of. The add_ methods draw from gen as they go, so moving a
// call, or adding a draw inside one, changes everything generated after it.
struct Builder {
  Gen gen;
  std::vector<BuildingShape> shapes;
  Port port;
  std::vector<glm::vec2> pads;

  // The only place that adds collision boxes. It adds one owner for each shape, so box_owners[i]
  // belongs to shapes[i], and the index it returns is what stacks and cranes keep to find their
  // box.
  std::size_t shape(Vec3 lo, Vec3 hi, float variation, OwnerKind kind, std::uint32_t index = 0) {
    shapes.push_back({lo, hi, kShapeGrey, variation, 0});
    port.box_owners.push_back({kind, index});
    return shapes.size() - 1;
  }

  // Adds something that is drawn but has no collision box. The reference returned is good only
  // until the next prop, which may make the vector move its contents.
  DrawInstance& prop(std::array<float, 4> extra, Vec3 centre, Vec3 size, Vec3 colour,
                     Quat rotation = Quat(1.0f, 0.0f, 0.0f, 0.0f)) {
    DrawInstance d;
    put_rot(d, rotation);
    std::copy(extra.begin(), extra.end(), d.extra);
    put3(d.pos, centre);
    put3(d.scale, size);
    put3(d.color, colour);
    d.mesh = MeshKey::of(MeshTag::UnitBox);
    d.material = kPortStyle;
    port.props.push_back(d);
    return port.props.back();
  }

  // x, y and z are the low corner. Without a box the stack is only recorded, and the caller must
  // cover it with a shape of its own, as the ship's deck does.
  void add_stack(float x, float y, float z, float length, std::uint8_t levels, float hue,
                 std::optional<std::uint64_t> block, bool fixed, bool with_box) {
    Stack s;
    s.block = block;
    s.x = x;
    s.y = y;
    s.z = z;
    s.length = length;
    s.height = static_cast<float>(levels) * kTier;
    s.width = kWide;
    s.hue = hue;
    s.fixed = fixed;
    s.levels = levels;
    // Taken before the push, so it is the position this stack is about to have.
    const auto index = static_cast<std::uint32_t>(port.stacks.size());
    if (with_box)
      s.box_index = static_cast<std::int32_t>(
          shape({x, y, z}, {x + length, static_cast<float>(levels) * kTier + y, z + kWide}, hue, OwnerKind::Stack, index));
    port.stacks.push_back(std::move(s));
  }

  void add_warehouse(float x0, float z0, float x1, float z1, float h) {
    static constexpr Vec3 kTable[4] = {
        {0.32f, 0.34f, 0.36f}, {0.42f, 0.40f, 0.34f}, {0.20f, 0.26f, 0.32f}, {0.36f, 0.22f, 0.18f}};
    const float hue = gen.u() * 97.0f;
    // The top is 2 + h, the same sum that generate writes into block_tops for the yard's
    // warehouses: h = 11 gives 13.
    shape({x0, 1.7f, z0}, {x1, 2.0f + h, z1}, hue, OwnerKind::Warehouse);
    const Vec3 colour = kTable[gen.top2()];
    prop({2.0f, hue, h, 0.17f}, {x0 + (x1 - x0) * 0.5f, 1.7f + ((2.0f + h) - 1.7f) * 0.5f, z0 + (z1 - z0) * 0.5f},
         {x1 - x0, (2.0f + h) - 1.7f, z1 - z0}, colour);
  }

  // The pole and the head get separate boxes that both carry the lamp's index, so a box of either
  // kind leads back to the same lamp. Only the mast and its crossbars become props; emit_instances
  // draws the heads each frame from the lamp's state.
  void add_lamp_mast(float x, float z, bool cold) {
    const auto i = static_cast<std::uint32_t>(port.lamps.size());
    shape({x - 0.3f, 1.8f, z - 0.3f}, {x - 0.3f + 0.6f, 28.2f, z - 0.3f + 0.6f}, 0.0f, OwnerKind::LampPole, i);
    shape({x - 1.7f, 28.3f, z - 1.7f}, {x - 1.7f + 3.4f, 29.7f, z - 1.7f + 3.4f}, 0.0f, OwnerKind::LampHead, i);
    const Vec3 pole{0.42f, 0.43f, 0.43f}, rest{0.3f, 0.3f, 0.3f};
    // Sums such as (x - 0.3) + 0.3 cancel on paper but may round differently from x alone, so
    // shortening them can shift the stored position slightly.
    prop({4.0f, 0.0f, 0.0f, 0.1f}, {(x - 0.3f) + 0.3f, 15.0f, (z - 0.3f) + 0.3f}, {0.6f, 26.4f, 0.6f}, pole);
    prop({4.0f, 0.0f, 0.0f, 0.1f}, {(x - 1.3f) + 1.3f, 27.49f, (z - 1.3f) + 1.3f}, {2.6f, 0.18f, 2.6f}, rest);
    prop({4.0f, 0.0f, 0.0f, 0.12f}, {(x - 1.9f) + 1.9f, 28.92f, (z - 0.12f) + 0.12f}, {3.8f, 0.24f, 0.24f}, rest);
    prop({4.0f, 0.0f, 0.0f, 0.12f}, {(x - 0.12f) + 0.12f, 28.92f, (z - 1.9f) + 1.9f}, {0.24f, 0.24f, 3.8f}, rest);
    Lamp l;
    l.pos = {x, 28.4f, z};
    l.colour = cold ? Vec3{0.82f, 0.9f, 1.0f} : Vec3{1.0f, 0.6f, 0.26f};
    port.lamps.push_back(l);
  }

  // Turns +z onto a unit vector, for props whose length runs along z. Straight back has no cross
  // product to serve as axis, so a half turn about y is used.
  static Quat arc_from_z(Vec3 dir) {
    const Vec3 from{0.0f, 0.0f, 1.0f};
    const float d = glm::dot(from, dir);
    if (d > 0.99999976f) return Quat(1.0f, 0.0f, 0.0f, 0.0f);
    if (d < -0.99999976f) return Quat(0.0f, 0.0f, 1.0f, 0.0f);
    const Vec3 axis = glm::cross(from, dir);
    return glm::normalize(Quat(1.0f + d, axis.x, axis.y, axis.z));
  }

  // Kind 0 is a yard gantry; the other kind is a quay crane, with a longer girder, masts, stays, a
  // house, a cab and a lamp. gx and gz place the trolley, and lb is the load's underside measured
  // from a height of 2.
  void add_crane(std::uint8_t kind, float x, float z, float hx, float hz, float H, float gx, float gz, float lb,
                 Vec3 colour) {
    const auto i = static_cast<std::uint32_t>(port.cranes.size());
    const float D = kind == 0 ? 1.3f : 1.8f;
    // Legs stand on 1.8 and end exactly at the girder's underside: for H = 20 they are 18.2 tall.
    const float legH = (H + 0.2f) - 2.0f;
    static constexpr float kCorners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& [sx, sz] : kCorners) {
      const float cx = sx * hx + x, cz = sz * hz + z;
      shape({cx - D / 2, 1.8f, cz - D / 2}, {D + (cx - D / 2), legH + 1.8f, D + (cz - D / 2)}, 0.0f,
            OwnerKind::CraneLeg, i);
      prop({4.0f, 0.0f, 1.0f, 0.1f}, {(cx - D / 2) + D / 2, legH * 0.5f + 1.8f, (cz - D / 2) + D / 2}, {D, legH, D},
           colour);
      prop({4.0f, 0.0f, 0.0f, 0.14f}, {(cx - 0.9f * D) + 1.8f * D * 0.5f, 2.55f, (cz - 1.6f * D) + 3.2f * D * 0.5f},
           {1.8f * D, 1.1f, 3.2f * D}, {0.12f, 0.12f, 0.12f});
    }
    const float v = kind == 0 ? 1.6f : 2.6f;
    // A gantry's girders reach 1 past its legs at each end. A quay crane's always run from -212 to
    // -96, which takes them right across the ship's hull, whatever z is.
    const float start = kind == 0 ? (z - hz) - 1.0f : -212.0f;
    const float end = kind == 0 ? z + hz + 1.0f : -96.0f;
    const float L = end - start;
    const float top = v * 1.1f + H;
    for (const float xs : {x - hx, x + hx}) {
      shape({xs - v / 2, H, start}, {v + (xs - v / 2), top, start + L}, 0.0f, OwnerKind::CraneGirder, i);
      prop({4.0f, 0.0f, 2.0f, 0.1f}, {v / 2 + (xs - v / 2), 1.1f * v * 0.5f + H, L * 0.5f + start},
           {v, 1.1f * v, L}, colour);
    }
    const float W = v + hx + hx;
    for (const float zc : {((z - hz) - v / 2) + v / 2, ((z + hz) - v / 2) + v / 2})
      prop({4.0f, 0.0f, 2.0f, 0.1f}, {((x - hx) - v / 2) + W * 0.5f, (1.2f * v * 0.5f + H) - 0.2f, zc},
           {W, 1.2f * v, v}, colour);
    if (kind == 0) {
      // The two kinds use different numbers of draws here, one for a gantry and two for a quay
      // crane, so changing a crane's kind also changes what is generated after it.
      const float seed = gen.u();
      prop({4.0f, seed, 3.0f, 0.32f}, {(x - 1.6f) + 1.3f, (H - 4.0f) + 1.7f, (z - 3.0f) + 3.0f}, {2.6f, 3.4f, 6.0f},
           colour * 0.85f);
    } else {
      Vec3 apex{0.0f};
      for (const float xs : {x - hx, x + hx}) {
        prop({4.0f, 0.0f, 1.0f, 0.1f}, {(xs - 0.8f) + 0.8f, (H + 2.6f) + 9.0f, ((z + hz) - 6.0f) + 0.8f},
             {1.6f, 18.0f, 1.6f}, colour);
        // Set anew for each side, but only its x differs, so the beacon code after the loop can
        // use the height and z of the last one.
        apex = {xs, (H + 2.6f) + 18.0f, (z + hz) - 5.2f};
        for (const float ez : {-200.0f, -100.0f}) {
          const Vec3 e{xs, top, ez};
          const Vec3 d = e - apex;
          const float len = glm::length(d);
          prop({8.0f, 0.0f, 0.0f, 0.1f}, {(xs + xs) * 0.5f, (top + apex.y) * 0.5f, (apex.z + ez) * 0.5f},
               {0.35f, 0.35f, len}, colour * 0.8f, arc_from_z(d / len));
        }
      }
      const float house = gen.u();
      prop({4.0f, house, 3.0f, 0.3f}, {(2 * hx + 2) * 0.5f + (x - hx) - 1.0f, top + 2.75f, -102.5f},
           {2 * hx + 2, 5.5f, 11.0f}, colour * 0.9f + 0.04f);
      const float cab = gen.u();
      prop({7.0f, cab, 1.0f, 0.35f}, {(x - 1.6f) + 1.6f, (H - 3.2f) + 1.5f, (gz - 1.6f) + 1.6f}, {3.2f, 3.0f, 3.2f},
           {0.6f, 0.6f, 0.6f});
      Lamp l;
      l.pos = {x, H - 1.0f, (z - hz) + 2.0f};
      l.colour = {0.85f, 0.92f, 1.0f};
      // With this much health the lamp stays lit under any ordinary damage.
      l.health = 1e9f;
      port.lamps.push_back(l);
      prop({5.0f, 2.0f, 1.0f, 0.5f}, {(x - 0.3f) + 0.3f, top + 0.3f, -206.0f}, {0.6f, 0.6f, 0.6f}, kBeaconRed);
      // The beacon sits on the mast top unless that lies beyond z = -200. The quay cranes have it
      // at -123.2, so theirs goes at 64.6 plus 0.3.
      const float by = apex.z < -200.0f ? top : apex.y;
      prop({5.0f, 2.0f, 1.0f, 0.5f}, {(x - 0.3f) + 0.3f, by + 0.3f, (apex.z - 0.3f) + 0.3f}, {0.6f, 0.6f, 0.6f},
           kBeaconRed);
    }
    shape({gx - 3.0f, H - 1.2f, gz - 2.6f}, {gx - 3.0f + 6.0f, H - 1.2f + 2.4f, gz - 2.6f + 5.2f}, 0.0f,
          OwnerKind::CraneTrolley, i);
    // The index of this box is kept in load_box, which drop_load uses to take the box out of the
    // city when the container falls.
    const std::size_t load = shape({gx - 6.095f, lb + 2.0f, gz - 1.22f},
                                   {gx - 6.095f + 12.19f, lb + 2.0f + 2.59f, gz - 1.22f + 2.44f}, 0.0f,
                                   OwnerKind::CraneLoad, i);
    Crane c;
    c.load_hue = gen.u() * 97.0f;
    c.x = x;
    c.z = z;
    c.half_x = hx;
    c.half_z = hz;
    c.height = H;
    c.hook = {gx, H - 1.2f, gz};
    // From the hook down to the container's top. For a quay crane that is 42.8 - 20.59 = 22.21.
    c.cable = (H - 1.2f) - (lb + 2.0f + 2.59f);
    c.tint = colour;
    c.load_box = static_cast<std::int32_t>(load);
    c.kind = kind;
    port.cranes.push_back(c);
  }

  // X and Z hold block edges, so they need one entry more than there are columns and rows.
  void yard(std::span<const float> X, std::span<const float> Z) {
    static constexpr Vec3 kGantry[3] = {{0.62f, 0.48f, 0.08f}, {0.66f, 0.66f, 0.62f}, {0.12f, 0.28f, 0.5f}};
    // Six of these blocks hold the three warehouses, two blocks each. The other two, column 3 in
    // rows 5 and 6, stay open and get a pad each in generate.
    const auto skipped = [](int r, int c) {
      return (c == 0 && (r == 8 || r == 9)) || (c == 4 && (r == 9 || r == 10)) || (c == 1 && (r == 3 || r == 4)) ||
             (c == 3 && (r == 5 || r == 6));
    };
    // The pairs are row, then column.
    const auto gantry = [](int r, int c) {
      static constexpr int kAt[6][2] = {{6, 1}, {1, 2}, {4, 4}, {7, 5}, {2, 0}, {9, 3}};
      return std::any_of(std::begin(kAt), std::end(kAt), [&](const int* rc) { return rc[0] == r && rc[1] == c; });
    };
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        if (skipped(r, c)) continue;
        // Blocks are numbered row by row, the same numbering that generate uses for block_tops:
        // row 8, column 0 is 48.
        const std::uint64_t b = static_cast<std::uint64_t>(r * kCols + c);
        const float x0 = X[c] + 7.0f, x1 = X[c + 1] - 7.0f;
        const float z0 = Z[r] + 6.0f, z1 = Z[r + 1] - 6.0f;
        float& top = port.block_tops[b];
        // This block gets five loose short stacks instead of lanes, and the continue below also
        // skips everything meant for a normal block.
        if (r == 1 && c == 5) {
          for (int k = 0; k < 5; ++k) {
            const float jitter = gen.u() * 2.0f - 1.0f;
            const float z = z0 + 1.0f + gen.u() * 10.0f;
            const float x = (static_cast<float>(k) * 9.5f + (x0 + 3.0f)) + jitter;
            const std::uint8_t levels = (k == 0 || k == 3) ? 2 : 1;
            const float hue = gen.u() * 97.0f;
            add_stack(x, 1.95f, z, 6.06f, levels, hue, b, false, true);
            top = std::max(top, 1.95f + port.stacks.back().height);
          }
          pads.push_back({(x0 + x1) / 2.0f, (z0 + z1) / 2.0f});
          continue;
        }
        const auto base = gen.top2() + 2;
        const bool twenty = gen.u() < 0.25f;
        const bool gap = gen.u() < 0.3f;
        // The lane to leave empty is drawn only when there is a gap. Otherwise 4 stands for no
        // lane, since lanes run from 0 to 3.
        const std::uint32_t empty = gap ? gen.top2() : 4;
        for (std::uint32_t l = 0; l < 4; ++l) {
          if (gap && l == empty) {
            pads.push_back({x0 + static_cast<float>(empty) * 13.0f + 6.5f, (z0 + z1) * 0.5f});
            continue;
          }
          // 0.405 on either side centres a 12.19 container in its 13 wide lane.
          const float lane_x = static_cast<float>(l) * 13.0f + x0 + 0.405f;
          for (int k = 0; k < 6; ++k) {
            const float z = static_cast<float>(k) * 2.5f + z0 + 0.03f;
            const auto h = static_cast<std::int32_t>(base + gen.pick(3));
            // Height and placement are both drawn before the skip, so an empty slot uses two draws
            // and a filled one more.
            const bool place = gen.u() >= 0.07f;
            if (!place) continue;
            // h lies between 2 and 7, and the result between 1 and 5: a base of 5 plus 2 is cut to
            // 6 and becomes 5.
            std::int32_t W = std::min(std::max(h, 2), 6) - 1;
            // The two outer rows are sometimes one tier lower, but never empty because of it.
            if (k == 0 || k == 5) {
              if (gen.u() < 0.3f) W -= 1;
              W = std::max(W, 1);
            }
            if (!twenty) {
              const float hue = gen.u() * 97.0f;
              add_stack(lane_x, 1.95f, z, 12.19f, static_cast<std::uint8_t>(W), hue, b, false, true);
            } else {
              // Two short stacks share the length of a long one, 6.13 + 6.06 = 12.19. The first
              // may be a tier higher, up to 5, and the second a tier lower, down to 1.
              const auto first = static_cast<std::uint8_t>(std::min<std::int32_t>(W + static_cast<std::int32_t>(gen.bit31()), 5));
              const float hue1 = gen.u() * 97.0f;
              const auto second = static_cast<std::uint8_t>(gen.bit31() == 1 ? W : std::max(W - 1, 1));
              const float hue2 = gen.u() * 97.0f;
              add_stack(lane_x, 1.95f, z, 6.06f, first, hue1, b, false, true);
              add_stack(lane_x + 6.13f, 1.95f, z, 6.06f, second, hue2, b, false, true);
            }
            top = std::max(top, static_cast<float>(W) * kTier + 2.0f);
          }
        }
        if (gantry(r, c)) {
          const auto n = static_cast<float>(gen.pick(3));
          // The centre falls on a line between two lanes: n = 0, 1 or 2 gives 13, 26 or 39 from
          // x0.
          const float cx = (x0 + (n + 0.5f) * 13.0f) + 6.5f;
          const float zl = z0 - 1.2f;
          const float cz = (zl + z1 + 10.8f) * 0.5f;
          const float hz = (z1 + 10.8f - zl) * 0.5f;
          const Vec3 colour = kGantry[gen.pick(3)];
          const float hook_x = (gen.u() * 4.0f - 2.0f) + cx;
          // z1 + 6 is the block's far edge, so the load hangs over the lane between the blocks and
          // not over the stacks.
          add_crane(0, cx, cz, 7.5f, hz, 20.0f, hook_x, z1 + 6.0f, 14.4f, colour);
        }
      }
    }
  }
};

}  // namespace

// Both ends are included, so 0 to kCols gives kCols + 1 edges; a last below first gives none.
std::vector<float> column_edges(std::int32_t first, std::int32_t last) {
  std::vector<float> out;
  for (std::int32_t i = first; i <= last; ++i) out.push_back(static_cast<float>(i) * kPitchX + kLaneX0);
  return out;
}

std::vector<float> row_edges(std::int32_t first, std::int32_t last) {
  std::vector<float> out;
  for (std::int32_t i = first; i <= last; ++i) out.push_back(static_cast<float>(i) * kPitchZ + kLaneZ0);
  return out;
}

PortLayout generate() {
  Builder b;
  const std::vector<float> X = column_edges(0, kCols), Z = row_edges(0, kRows);
  b.add_warehouse((X[0] + 7.0f) + 2.0f, (Z[8] + 6.0f) + 2.0f, (X[1] - 7.0f) - 2.0f, (Z[10] - 6.0f) - 2.0f, 11.0f);
  // 48 and 54 are rows 8 and 9 of column 0, the two blocks this warehouse covers. yard skips them
  // and would leave their tops unset.
  b.port.block_tops[48] = b.port.block_tops[54] = 13.0f;
  b.add_warehouse((X[4] + 7.0f) + 2.0f, (Z[9] + 6.0f) + 2.0f, (X[5] - 7.0f) - 2.0f, (Z[11] - 6.0f) - 2.0f, 12.0f);
  b.port.block_tops[58] = b.port.block_tops[64] = 14.0f;
  b.add_warehouse((X[1] + 7.0f) + 2.0f, (Z[3] + 6.0f) + 2.0f, (X[2] - 7.0f) - 2.0f, (Z[5] - 6.0f) - 2.0f, 13.5f);
  b.port.block_tops[19] = b.port.block_tops[25] = 15.5f;
  b.yard(X, Z);

  // Masts stand at every third lane crossing, shifted by one from each column to the next, and
  // those in the first row give the cold light.
  for (int c = 0; c <= kCols; ++c)
    for (int k = 0; k <= kRows; ++k)
      if ((c + k) % 3 == 0) b.add_lamp_mast(X[c] + 6.0f, Z[k] + 5.0f, k == 0);
  for (const float x : {-155.0f, -55.0f, 45.0f, 145.0f}) b.add_lamp_mast(x, -134.0f, true);
  b.add_lamp_mast(36.0f, 66.0f, false);

  const std::pair<float, Vec3> quay[3] = {
      {-105.0f, {0.55f, 0.08f, 0.05f}}, {-5.0f, {0.12f, 0.26f, 0.5f}}, {95.0f, {0.55f, 0.08f, 0.05f}}};
  for (const auto& [x, colour] : quay) {
    const float hook_x = (b.gen.u() * 4.0f - 2.0f) + x;
    const float hook_z = (b.gen.u() * 6.0f - 3.0f) + -131.0f;
    b.add_crane(1, x, -131.0f, 9.0f, 13.0f, 44.0f, hook_x, hook_z, 16.0f, colour);
  }
  for (int k = 0; k < 16; ++k) b.pads.push_back({-195.0f + 25.0f * static_cast<float>(k), -131.0f});

  const Vec3 hull{0.16f, 0.05f, 0.04f};
  // shape takes two corners while prop takes a centre and a size, so the two calls must be kept in
  // step: -178 to 136 here is centre -21 and size 314 below.
  b.shape({-178.0f, -6.0f, -197.0f}, {136.0f, 17.0f, -159.0f}, 0.0f, OwnerKind::Ship);
  b.prop({3.0f, 1.0f, 0.0f, 0.11f}, {-21.0f, 5.5f, -178.0f}, {314.0f, 23.0f, 38.0f}, hull);
  b.shape({-192.0f, -6.0f, -189.0f}, {-178.0f, 19.0f, -167.0f}, 0.0f, OwnerKind::Ship);
  b.prop({3.0f, 2.0f, 0.0f, 0.11f}, {-185.0f, 6.5f, -178.0f}, {14.0f, 25.0f, 22.0f}, hull);

  for (float x = -172.0f; x < 96.0f; x += 13.4f) {
    const auto base = static_cast<std::int32_t>(b.gen.pick(3)) + 3;
    std::int32_t highest = 0;
    for (int k = 0; k < 15; ++k) {
      // Deck stacks come out between 2 and 6 tiers: base is 3 to 5, the draw adds 0 to 2, and 1 is
      // taken off after the clamp.
      const std::int32_t lv = std::min(std::max(base + static_cast<std::int32_t>(b.gen.pick(3)), 3), 7) - 1;
      const float hue = b.gen.u() * 97.0f;
      b.add_stack(x, 17.0f, (static_cast<float>(k) * 2.5f + -196.0f) + 0.3f, 12.19f, static_cast<std::uint8_t>(lv), hue,
                  std::nullopt, true, false);
      highest = std::max(highest, lv);
    }
    // The whole row shares one box as tall as its highest stack, which is why the stacks were
    // added without boxes.
    b.shape({x, 17.0f, -196.0f}, {x + 12.19f, static_cast<float>(highest) * kTier + 17.0f, -158.3f}, 0.0f,
            OwnerKind::Ship);
  }

  for (const float x : {-130.0f, -40.0f, 50.0f}) {
    Lamp l;
    l.pos = {x, 34.0f, -170.0f};
    l.colour = {0.9f, 0.85f, 0.7f};
    l.health = 1e9f;
    b.port.lamps.push_back(l);
  }

  b.prop({5.0f, 2.0f, 1.0f, 0.5f}, {111.0f, 49.3f, -178.0f}, {0.6f, 0.6f, 0.6f}, kBeaconRed);
  b.prop({4.0f, 0.0f, 1.0f, 0.1f}, {111.0f, 46.0f, -178.0f}, {0.4f, 6.0f, 0.4f}, {0.5f, 0.5f, 0.5f});
  b.shape({100.0f, 17.0f, -193.0f}, {122.0f, 43.0f, -163.0f}, 0.0f, OwnerKind::Ship);
  b.prop({7.0f, 3.0f, 8.0f, 0.27f}, {111.0f, 30.0f, -178.0f}, {22.0f, 26.0f, 30.0f}, {0.7f, 0.7f, 0.7f});
  b.shape({124.0f, 17.0f, -183.0f}, {132.0f, 39.0f, -172.0f}, 0.0f, OwnerKind::Ship);
  b.prop({4.0f, 0.0f, 1.0f, 0.37f}, {128.0f, 28.0f, -177.5f}, {8.0f, 22.0f, 11.0f}, {0.45f, 0.08f, 0.05f});

  b.prop({6.0f, 0.0f, 0.0f, 0.16f}, {0.0f, 1.875f, -149.55f}, {500.0f, 0.75f, 0.9f}, {0.5f, 0.5f, 0.5f});
  for (int i = -1; i < 30; ++i) {
    const float x = i < 0 ? -240.0f : static_cast<float>(i) * 16.0f - 224.0f;
    // The returned reference is used at once to swap the unit box for a tapered mesh, before the
    // next prop can invalidate it.
    DrawInstance& d = b.prop({4.0f, 0.0f, 0.0f, 0.12f}, {x, 2.45f, -148.6f}, {1.0f, 1.0f, 1.0f}, {0.35f, 0.33f, 0.1f});
    d.mesh = MeshKey::of(MeshTag::Frustum);
    d.mesh.a = 10;
    d.mesh.d0 = 320;
    d.mesh.d1 = 380;
    d.mesh.d2 = 900;
  }

  for (float z_row = -149.0f; z_row < 230.0f; z_row += 15.2f) {
    for (int k = 0; k < 6; ++k) {
      const float z = static_cast<float>(k) * 2.5f + z_row;
      // Leaves before any draw is made, so containers that would pass the north edge use up no
      // random numbers.
      if (z + 2.44f > 238.0f) break;
      const std::uint8_t levels = b.gen.u() < 0.4f ? 6 : 5;
      for (const float x : {-245.0f, -232.4f, -219.8f}) {
        const float hue = b.gen.u() * 97.0f;
        b.add_stack(x, 1.95f, z, 12.19f, levels, hue, std::nullopt, true, true);
      }
    }
  }

  for (float z = -149.0f; z < 225.0f;) {
    const float len = b.gen.u() * 20.0f + 40.0f;
    // Each warehouse starts where the last one ended and is cut off at 238. The loop stops at 225,
    // so even the last is more than 13 long.
    const float z_end = std::min(len, 238.0f - z) + z;
    const float h = b.gen.u() * 5.0f + 12.0f;
    b.add_warehouse(206.0f, z, 246.0f, z_end, h);
    z = z_end;
  }
  for (float x = -207.0f; x < 206.0f;) {
    const float len = b.gen.u() * 25.0f + 45.0f;
    const float x_end = std::min(len, 206.0f - x) + x;
    const float h = b.gen.u() * 5.0f + 10.0f;
    b.add_warehouse(x, 196.0f, x_end, 238.0f, h);
    x = x_end;
  }

  for (int j = 0; j <= kRows; ++j)
    for (int c = 0; c < kCols; ++c) b.pads.push_back({(X[c] + X[c + 1]) * 0.5f, Z[j]});
  for (const Crane& c : b.port.cranes)
    if (c.kind == 0) b.pads.push_back({c.hook.x, c.hook.z});
  // These are the two open blocks that yard skips without a warehouse in them.
  for (const int r : {5, 6})
    b.pads.push_back({((X[4] - 7.0f) + (X[3] + 7.0f)) * 0.5f, ((Z[r + 1] - 6.0f) + (Z[r] + 6.0f)) * 0.5f});

  const ObstacleRect water{-262.0f, -262.0f, 262.0f, -149.6f, 1.5f};
  // The shapes are handed over in the order they were added, which is the order that box_owners,
  // box_index and load_box count in.
  City city = city::from_blocks(std::move(b.shapes), X, Z, std::move(b.pads), std::span(&water, 1));
  return {std::move(city), std::move(b.port)};
}

}  // namespace kor::port
