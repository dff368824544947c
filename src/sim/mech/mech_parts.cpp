/*
 * Builds the lists of solid parts from constant tables and returns each by value, with no state
 * kept between calls. A request for a kind either turns that kind's own table straight into parts
 * or starts from the base list, removes what the kind replaces, scales the remainder and appends
 * the kind's extra rows. That order matters: the removals rely on base positions and indices, and
 * the extra rows must escape the scaling. The order of the rows matters too, since drawing takes a
 * part's draw id from its place in the list.
 */
#include "sim/mech/mech_parts.h"

#include <algorithm>
#include <cmath>

namespace kor {

namespace {

// One part as the tables write it, with the fields in the order of a row's braces. The turn stays
// an axis and an angle in radians until to_part makes a quaternion of it.
struct Row {
  // Besides carrying the part, the bone decides how it is drawn: 4 and 5 stretch with the gun
  // model, 8 to 13 change width with the legs model, and 3 to 7, 9, 10, 12 and 13 vanish when the
  // matching part health is gone.
  std::uint8_t bone;
  PartShape shape;
  PartMaterial material;
  Vec3 pos;
  char axis;  // 'x', 'y', 'z' or 0 for no turn
  float angle;
  Vec3 scale;
};

constexpr Vec3 kOne{1.0f, 1.0f, 1.0f};

// The key holds the dimensions themselves, so rows of equal size, such as the eight 60 by 1100 by
// 700 slabs of the base table, carry equal keys.
constexpr PartShape box(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t edge) {
  PartShape k = MeshKey::of(MeshTag::RoundedBox);
  k.d0 = x;
  k.d1 = y;
  k.d2 = z;
  k.d3 = edge;
  return k;
}
// The first radius belongs to the +y end, so swapping the two flips a taper: bone 1's base drum,
// 750 then 850, narrows upwards. The side count goes in a, not in a d field, and as a uint8_t
// cannot exceed 255.
constexpr PartShape cylinder(std::uint8_t sides, std::uint32_t r_top, std::uint32_t r_bottom,
                             std::uint32_t length) {
  PartShape k = MeshKey::of(MeshTag::Frustum);
  k.a = sides;
  k.d0 = r_top;
  k.d1 = r_bottom;
  k.d2 = length;
  return k;
}
// Flattened domes come from the row's scale, not from here: the base table's glass sphere of
// radius 1000 with scale 0.95, 0.72, 0.82 has half-axes of 0.95, 0.72 and 0.82 m before the kind's
// size.
constexpr PartShape sphere(std::uint8_t sides, std::uint32_t radius) {
  PartShape k = MeshKey::of(MeshTag::Sphere);
  k.a = sides;
  k.d0 = radius;
  return k;
}
constexpr PartShape ring(std::uint32_t major, std::uint32_t tube) {
  PartShape k = MeshKey::of(MeshTag::Torus);
  k.d0 = major;
  k.d1 = tube;
  return k;
}

// Positions and scales in metres before the kind's size; rotations about the bone's axes.
const Row kBaseRows[] = {
    {0, box(1950, 800, 1350, 120), PartMaterial::Frame, {0.0f, 0.0f, 0.0f}, 0, 0.0f, kOne},  // 0
    {0, cylinder(20, 440, 440, 550), PartMaterial::Joint, {1.02f, 0.0f, 0.0f}, 'z', kPi / 2.0f, kOne},  // 1
    {0, cylinder(20, 440, 440, 550), PartMaterial::Joint, {-1.02f, 0.0f, 0.0f}, 'z', kPi / 2.0f, kOne},  // 2
    {0, box(500, 500, 300, 60), PartMaterial::Trim, {0.0f, -0.1f, 0.72f}, 0, 0.0f, kOne},  // 3
    {1, cylinder(20, 750, 850, 450), PartMaterial::Joint, {0.0f, 0.2f, 0.0f}, 0, 0.0f, kOne},  // 4
    {1, box(2750, 1950, 2350, 160), PartMaterial::Armour, {0.0f, 1.4f, 0.0f}, 0, 0.0f, kOne},  // 5
    {1, box(2350, 1100, 450, 100), PartMaterial::Armour, {0.0f, 1.0f, 1.22f}, 'x', -0.42f, kOne},  // 6
    {1, box(1900, 500, 500, 80), PartMaterial::Frame, {0.0f, 0.55f, 1.05f}, 'x', -0.2f, kOne},  // 7
    {1, sphere(12, 200), PartMaterial::Sensor, {0.0f, 2.18f, 0.75f}, 0, 0.0f, kOne},  // 8
    {1, box(550, 450, 350, 100), PartMaterial::Sensor, {0.0f, 1.85f, 0.68f}, 0, 0.0f, kOne},  // 9
    {1, box(2150, 1750, 1150, 140), PartMaterial::Frame, {0.0f, 1.6f, -1.6f}, 0, 0.0f, kOne},  // 10
    {1, box(60, 1100, 700, 20), PartMaterial::Joint, {-1.1f, 1.6f, -1.95f}, 0, 0.0f, kOne},  // 11
    {1, box(60, 1100, 700, 20), PartMaterial::Joint, {1.1f, 1.6f, -1.95f}, 0, 0.0f, kOne},  // 12
    {1, box(60, 1100, 700, 20), PartMaterial::Joint, {-1.1f, 1.6f, -1.73f}, 0, 0.0f, kOne},  // 13
    {1, box(60, 1100, 700, 20), PartMaterial::Joint, {1.1f, 1.6f, -1.73f}, 0, 0.0f, kOne},  // 14
    {1, box(60, 1100, 700, 20), PartMaterial::Joint, {-1.1f, 1.6f, -1.51f}, 0, 0.0f, kOne},  // 15
    {1, box(60, 1100, 700, 20), PartMaterial::Joint, {1.1f, 1.6f, -1.51f}, 0, 0.0f, kOne},  // 16
    {1, box(60, 1100, 700, 20), PartMaterial::Joint, {-1.1f, 1.6f, -1.29f}, 0, 0.0f, kOne},  // 17
    {1, box(60, 1100, 700, 20), PartMaterial::Joint, {1.1f, 1.6f, -1.29f}, 0, 0.0f, kOne},  // 18
    {1, cylinder(14, 170, 200, 1050), PartMaterial::Gunmetal, {-0.58f, 2.85f, -1.85f}, 0, 0.0f, kOne},  // 19
    {1, box(950, 900, 1550, 140), PartMaterial::Armour, {-1.62f, 2.05f, 0.02f}, 0, 0.0f, kOne},  // 20
    {1, box(970, 150, 1570, 40), PartMaterial::Trim, {-1.62f, 2.3f, 0.02f}, 0, 0.0f, kOne},  // 21
    {1, box(120, 120, 80, 20), PartMaterial::Lamp, {-1.0f, 1.75f, 1.18f}, 0, 0.0f, kOne},  // 22
    {1, cylinder(14, 170, 200, 1050), PartMaterial::Gunmetal, {0.58f, 2.85f, -1.85f}, 0, 0.0f, kOne},  // 23
    {1, box(950, 900, 1550, 140), PartMaterial::Armour, {1.62f, 2.05f, 0.02f}, 0, 0.0f, kOne},  // 24
    {1, box(970, 150, 1570, 40), PartMaterial::Trim, {1.62f, 2.3f, 0.02f}, 0, 0.0f, kOne},  // 25
    {1, box(120, 120, 80, 20), PartMaterial::Lamp, {1.0f, 1.75f, 1.18f}, 0, 0.0f, kOne},  // 26
    {2, cylinder(6, 25, 40, 2400), PartMaterial::Frame, {0.0f, 1.2f, 0.0f}, 0, 0.0f, kOne},  // 27
    {2, sphere(8, 70), PartMaterial::Beacon, {0.0f, 2.42f, 0.0f}, 0, 0.0f, kOne},  // 28
    {3, box(650, 950, 850, 120), PartMaterial::Joint, {0.0f, 0.0f, 0.0f}, 0, 0.0f, kOne},  // 29
    {3, box(780, 780, 2200, 120), PartMaterial::Armour, {0.12f, -0.35f, 0.95f}, 0, 0.0f, kOne},  // 30
    {3, box(800, 140, 2220, 40), PartMaterial::Trim, {0.12f, -0.02f, 0.95f}, 0, 0.0f, kOne},  // 31
    {3, box(400, 500, 900, 80), PartMaterial::Frame, {0.52f, -0.32f, 0.55f}, 0, 0.0f, kOne},  // 32
    {4, cylinder(12, 100, 100, 1900), PartMaterial::Gunmetal, {0.0f, 0.0f, 0.95f}, 'x', kPi / 2.0f, kOne},  // 33
    {4, cylinder(12, 160, 160, 350), PartMaterial::Gunmetal, {0.0f, 0.0f, 1.85f}, 'x', kPi / 2.0f, kOne},  // 34
    {5, cylinder(12, 100, 100, 1900), PartMaterial::Gunmetal, {0.0f, 0.0f, 0.95f}, 'x', kPi / 2.0f, kOne},  // 35
    {5, cylinder(12, 160, 160, 350), PartMaterial::Gunmetal, {0.0f, 0.0f, 1.85f}, 'x', kPi / 2.0f, kOne},  // 36
    {6, box(650, 950, 850, 120), PartMaterial::Joint, {0.0f, 0.0f, 0.0f}, 0, 0.0f, kOne},  // 37
    {7, box(1050, 1050, 1750, 140), PartMaterial::Armour, {0.0f, 0.0f, 0.0f}, 0, 0.0f, kOne},  // 38
    {7, box(1070, 150, 1200, 40), PartMaterial::Trim, {0.0f, 0.36f, -0.1f}, 0, 0.0f, kOne},  // 39
    {7, cylinder(14, 170, 170, 80), PartMaterial::Gunmetal, {-0.24f, 0.22f, 0.88f}, 'x', kPi / 2.0f, kOne},  // 40
    {7, cylinder(14, 170, 170, 80), PartMaterial::Gunmetal, {0.24f, 0.22f, 0.88f}, 'x', kPi / 2.0f, kOne},  // 41
    {7, cylinder(14, 170, 170, 80), PartMaterial::Gunmetal, {-0.24f, -0.22f, 0.88f}, 'x', kPi / 2.0f, kOne},  // 42
    {7, cylinder(14, 170, 170, 80), PartMaterial::Gunmetal, {0.24f, -0.22f, 0.88f}, 'x', kPi / 2.0f, kOne},  // 43
    {8, box(780, 2600, 900, 140), PartMaterial::Armour, {0.0f, -1.3f, 0.0f}, 0, 0.0f, kOne},  // 44
    {8, box(820, 180, 920, 40), PartMaterial::Trim, {0.0f, -0.55f, 0.0f}, 0, 0.0f, kOne},  // 45
    {8, cylinder(8, 100, 100, 1900), PartMaterial::Gunmetal, {-0.05f, -1.3f, 0.55f}, 0, 0.0f, kOne},  // 46
    {9, sphere(16, 500), PartMaterial::Joint, {0.0f, 0.0f, 0.0f}, 0, 0.0f, kOne},  // 47
    {9, box(660, 2600, 780, 120), PartMaterial::Frame, {0.0f, -1.3f, 0.0f}, 0, 0.0f, kOne},  // 48
    {9, box(780, 950, 500, 120), PartMaterial::Armour, {0.0f, -0.35f, 0.36f}, 0, 0.0f, kOne},  // 49
    {9, cylinder(8, 80, 80, 1800), PartMaterial::Joint, {0.0f, -1.4f, -0.48f}, 0, 0.0f, kOne},  // 50
    {10, sphere(12, 360), PartMaterial::Joint, {0.0f, 0.0f, 0.0f}, 0, 0.0f, kOne},  // 51
    {10, box(1250, 450, 1950, 120), PartMaterial::Frame, {0.0f, -0.4f, 0.28f}, 0, 0.0f, kOne},  // 52
    {10, box(400, 300, 600, 80), PartMaterial::Joint, {0.36f, -0.46f, 1.35f}, 0, 0.0f, kOne},  // 53
    {10, box(400, 300, 600, 80), PartMaterial::Joint, {-0.36f, -0.46f, 1.35f}, 0, 0.0f, kOne},  // 54
    {10, box(500, 300, 500, 80), PartMaterial::Joint, {0.0f, -0.46f, -0.85f}, 0, 0.0f, kOne},  // 55
    {11, box(780, 2600, 900, 140), PartMaterial::Armour, {0.0f, -1.3f, 0.0f}, 0, 0.0f, kOne},  // 56
    {11, box(820, 180, 920, 40), PartMaterial::Trim, {0.0f, -0.55f, 0.0f}, 0, 0.0f, kOne},  // 57
    {11, cylinder(8, 100, 100, 1900), PartMaterial::Gunmetal, {0.05f, -1.3f, 0.55f}, 0, 0.0f, kOne},  // 58
    {12, sphere(16, 500), PartMaterial::Joint, {0.0f, 0.0f, 0.0f}, 0, 0.0f, kOne},  // 59
    {12, box(660, 2600, 780, 120), PartMaterial::Frame, {0.0f, -1.3f, 0.0f}, 0, 0.0f, kOne},  // 60
    {12, box(780, 950, 500, 120), PartMaterial::Armour, {0.0f, -0.35f, 0.36f}, 0, 0.0f, kOne},  // 61
    {12, cylinder(8, 80, 80, 1800), PartMaterial::Joint, {0.0f, -1.4f, -0.48f}, 0, 0.0f, kOne},  // 62
    {13, sphere(12, 360), PartMaterial::Joint, {0.0f, 0.0f, 0.0f}, 0, 0.0f, kOne},  // 63
    {13, box(1250, 450, 1950, 120), PartMaterial::Frame, {0.0f, -0.4f, 0.28f}, 0, 0.0f, kOne},  // 64
    {13, box(400, 300, 600, 80), PartMaterial::Joint, {0.36f, -0.46f, 1.35f}, 0, 0.0f, kOne},  // 65
    {13, box(400, 300, 600, 80), PartMaterial::Joint, {-0.36f, -0.46f, 1.35f}, 0, 0.0f, kOne},  // 66
    {13, box(500, 300, 500, 80), PartMaterial::Joint, {0.0f, -0.46f, -0.85f}, 0, 0.0f, kOne},  // 67
    {1, sphere(28, 1000), PartMaterial::Glass, {0.0f, 2.05f, 0.78f}, 0, 0.0f, {0.95f, 0.72f, 0.82f}},  // 68
    {1, ring(860, 70), PartMaterial::Joint, {0.0f, 1.88f, 0.76f}, 'x', kPi / 2.0f, {1.08f, 0.92f, 1.0f}},  // 69
};

// These rows are appended after the scaling, so their positions are final metres and their scale
// of 0.8 is written out: the first box, 1500 mm wide, comes to 1.2 m. The bone 7 rows stand in for
// the six that brawler_drops removes there. The row numbers start at 57 because 70 base rows less
// 13 dropped leaves 57.
const Row kBrawlerRows[] = {
    {1, box(1500, 1200, 800, 120), PartMaterial::Frame, {0.0f, 1.4f, -1.08f}, 0, 0.0f, {0.8f, 0.8f, 0.8f}},  // 57
    {7, box(500, 1900, 1900, 80), PartMaterial::Armour, {-0.2f, 0.0f, 0.28f}, 0, 0.0f, {0.8f, 0.8f, 0.8f}},  // 58
    {7, box(520, 220, 1920, 40), PartMaterial::Trim, {-0.2f, 0.44f, 0.28f}, 0, 0.0f, {0.8f, 0.8f, 0.8f}},  // 59
    {7, box(520, 220, 1920, 40), PartMaterial::Trim, {-0.2f, -0.44f, 0.28f}, 0, 0.0f, {0.8f, 0.8f, 0.8f}},  // 60
    {7, cylinder(10, 20, 170, 700), PartMaterial::Gunmetal, {-0.2f, -0.48f, 1.28f}, 'x', kPi / 2.0f, {0.8f, 0.8f, 0.8f}},  // 61
    {7, cylinder(10, 20, 170, 700), PartMaterial::Gunmetal, {-0.2f, 0.0f, 1.28f}, 'x', kPi / 2.0f, {0.8f, 0.8f, 0.8f}},  // 62
    {7, cylinder(10, 20, 170, 700), PartMaterial::Gunmetal, {-0.2f, 0.48f, 1.28f}, 'x', kPi / 2.0f, {0.8f, 0.8f, 0.8f}},  // 63
    {1, cylinder(10, 30, 200, 850), PartMaterial::Gunmetal, {-1.296f, 2.32f, 0.016f}, 0, 0.0f, {0.8f, 0.8f, 0.8f}},  // 64
    {1, cylinder(10, 30, 200, 850), PartMaterial::Gunmetal, {1.296f, 2.32f, 0.016f}, 0, 0.0f, {0.8f, 0.8f, 0.8f}},  // 65
    {1, box(2200, 300, 220, 40), PartMaterial::Trim, {0.0f, 1.296f, 1.024f}, 0, 0.0f, {0.8f, 0.8f, 0.8f}},  // 66
};

// The three tilted cylinders lie on one line: from the long one to the frame collar is 1.187 m up
// and 0.394 m ahead, a ratio of 0.332, close to the tangent of 0.32. Changing the angle therefore
// means moving the centres as well. Numbering starts at 66 because four base rows are erased
// first.
const Row kArtilleryRows[] = {
    {1, box(1300, 700, 1300, 100), PartMaterial::Frame, {0.0f, 2.6f, -1.45f}, 0, 0.0f, kOne},  // 66
    {1, cylinder(16, 380, 460, 2600), PartMaterial::Gunmetal, {0.0f, 4.039f, -1.073f}, 'x', 0.32f, kOne},  // 67
    {1, cylinder(16, 500, 500, 260), PartMaterial::Frame, {0.0f, 5.226f, -0.6793f}, 'x', 0.32f, kOne},  // 68
    {1, cylinder(16, 490, 490, 220), PartMaterial::Trim, {0.0f, 3.754f, -1.167f}, 'x', 0.32f, kOne},  // 69
    {2, sphere(16, 1000), PartMaterial::Joint, {0.0f, 2.3f, 0.0f}, 'x', 0.4f, {0.55f, 0.1f, 0.55f}},  // 70
    {7, box(1070, 150, 1200, 40), PartMaterial::Trim, {0.0f, -0.2f, -0.1f}, 0, 0.0f, kOne},  // 71
};

// The front plate, its trim and the frame strip share the tilt of -0.12. The other pieces come in
// pairs mirrored in x, so an edit to one belongs in its twin too. Each trim is 20 mm larger in x
// and z than the armour it bands, which keeps their side faces from coinciding. Nothing is dropped
// for this kind, so numbering goes on from 70.
const Row kHeavyRows[] = {
    {1, box(3400, 2500, 420, 120), PartMaterial::Armour, {0.0f, 1.482f, 1.847f}, 'x', -0.12f, {1.14f, 1.14f, 1.14f}},  // 70
    {1, box(3420, 180, 440, 40), PartMaterial::Trim, {0.0f, 2.85f, 1.687f}, 'x', -0.12f, {1.14f, 1.14f, 1.14f}},  // 71
    {1, box(1500, 160, 100, 30), PartMaterial::Frame, {0.0f, 2.451f, 2.143f}, 'x', -0.12f, {1.14f, 1.14f, 1.14f}},  // 72
    {1, box(1200, 1150, 1850, 160), PartMaterial::Armour, {-1.961f, 2.417f, 0.057f}, 0, 0.0f, {1.14f, 1.14f, 1.14f}},  // 73
    {1, box(1220, 160, 1870, 40), PartMaterial::Trim, {-1.961f, 2.793f, 0.057f}, 0, 0.0f, {1.14f, 1.14f, 1.14f}},  // 74
    {1, box(140, 140, 80, 20), PartMaterial::Lamp, {-0.456f, 2.451f, 2.212f}, 0, 0.0f, {1.14f, 1.14f, 1.14f}},  // 75
    {1, box(1200, 1150, 1850, 160), PartMaterial::Armour, {1.961f, 2.417f, 0.057f}, 0, 0.0f, {1.14f, 1.14f, 1.14f}},  // 76
    {1, box(1220, 160, 1870, 40), PartMaterial::Trim, {1.961f, 2.793f, 0.057f}, 0, 0.0f, {1.14f, 1.14f, 1.14f}},  // 77
    {1, box(140, 140, 80, 20), PartMaterial::Lamp, {0.456f, 2.451f, 2.212f}, 0, 0.0f, {1.14f, 1.14f, 1.14f}},  // 78
};

// A complete list, used without the base rows and without kind_size. Each row rides on bone 1,
// which no lost part hides, so the shape stays whole while it is drawn. The two 3600 mm arms
// turned by 45 degrees end at 1.8 * 0.7071 = 1.27 m in x and z, where the four disc groups sit;
// moving the groups means changing the arms' length.
const Row kSpotterRows[] = {
    {1, box(1400, 500, 1800, 160), PartMaterial::Armour, {0.0f, 0.0f, 0.0f}, 0, 0.0f, kOne},  // 0
    {1, sphere(20, 1000), PartMaterial::Armour, {0.0f, 0.22f, -0.1f}, 0, 0.0f, {0.6f, 0.3f, 0.75f}},  // 1
    {1, box(1420, 120, 500, 40), PartMaterial::Trim, {0.0f, 0.27f, -0.55f}, 0, 0.0f, kOne},  // 2
    {1, box(3600, 140, 240, 50), PartMaterial::Frame, {0.0f, 0.05f, 0.0f}, 'y', kPi / 4.0f, kOne},  // 3
    {1, box(3600, 140, 240, 50), PartMaterial::Frame, {0.0f, 0.05f, 0.0f}, 'y', -kPi / 4.0f, kOne},  // 4
    {1, cylinder(12, 170, 170, 320), PartMaterial::Joint, {1.27f, 0.12f, 1.27f}, 0, 0.0f, kOne},  // 5
    {1, cylinder(24, 800, 800, 40), PartMaterial::Glass, {1.27f, 0.33f, 1.27f}, 0, 0.0f, kOne},  // 6
    {1, box(1500, 30, 120, 5), PartMaterial::Frame, {1.27f, 0.31f, 1.27f}, 'y', 1.6129f, kOne},  // 7
    {1, cylinder(12, 170, 170, 320), PartMaterial::Joint, {-1.27f, 0.12f, 1.27f}, 0, 0.0f, kOne},  // 8
    {1, cylinder(24, 800, 800, 40), PartMaterial::Glass, {-1.27f, 0.33f, 1.27f}, 0, 0.0f, kOne},  // 9
    {1, box(1500, 30, 120, 5), PartMaterial::Frame, {-1.27f, 0.31f, 1.27f}, 'y', -1.6129f, kOne},  // 10
    {1, cylinder(12, 170, 170, 320), PartMaterial::Joint, {1.27f, 0.12f, -1.27f}, 0, 0.0f, kOne},  // 11
    {1, cylinder(24, 800, 800, 40), PartMaterial::Glass, {1.27f, 0.33f, -1.27f}, 0, 0.0f, kOne},  // 12
    {1, box(1500, 30, 120, 5), PartMaterial::Frame, {1.27f, 0.31f, -1.27f}, 'y', -1.6129f, kOne},  // 13
    {1, cylinder(12, 170, 170, 320), PartMaterial::Joint, {-1.27f, 0.12f, -1.27f}, 0, 0.0f, kOne},  // 14
    {1, cylinder(24, 800, 800, 40), PartMaterial::Glass, {-1.27f, 0.33f, -1.27f}, 0, 0.0f, kOne},  // 15
    {1, box(1500, 30, 120, 5), PartMaterial::Frame, {-1.27f, 0.31f, -1.27f}, 'y', 1.6129f, kOne},  // 16
    {1, sphere(14, 300), PartMaterial::Glass, {0.0f, -0.33f, 0.62f}, 0, 0.0f, kOne},  // 17
    {1, box(220, 120, 60, 20), PartMaterial::Lamp, {0.0f, -0.05f, 0.92f}, 0, 0.0f, kOne},  // 18
    {1, box(100, 100, 60, 20), PartMaterial::Lamp, {-1.27f, -0.06f, 1.27f}, 0, 0.0f, kOne},  // 19
    {1, box(100, 100, 60, 20), PartMaterial::Lamp, {1.27f, -0.06f, 1.27f}, 0, 0.0f, kOne},  // 20
    {1, cylinder(6, 20, 25, 900), PartMaterial::Frame, {0.35f, 0.65f, -0.65f}, 0, 0.0f, kOne},  // 21
    {1, sphere(8, 50), PartMaterial::Beacon, {0.35f, 1.1f, -0.65f}, 0, 0.0f, kOne},  // 22
};

// Also complete and unscaled. Limb boxes hang from their joint: bone 8's box is 500 mm tall and
// centred at -0.25, so it spans 0 to -0.5 m. Material means more than colour here, because drawing
// varies this kind's lamp with the windup and holds its trim above a minimum glow.
const Row kTetherRows[] = {
    {0, box(460, 240, 360, 50), PartMaterial::Frame, {0.0f, 0.0f, 0.0f}, 0, 0.0f, kOne},  // 0
    {1, box(600, 440, 780, 70), PartMaterial::Armour, {0.0f, 0.32f, 0.06f}, 'x', 0.18f, kOne},  // 1
    {1, box(500, 150, 200, 40), PartMaterial::Frame, {0.0f, 0.34f, 0.5f}, 0, 0.0f, kOne},  // 2
    {1, box(160, 110, 70, 20), PartMaterial::Lamp, {0.07f, 0.34f, 0.61f}, 0, 0.0f, kOne},  // 3
    {1, box(500, 400, 320, 50), PartMaterial::Trim, {0.08f, 0.56f, -0.4f}, 0, 0.0f, kOne},  // 4
    {1, cylinder(14, 170, 170, 300), PartMaterial::Joint, {-0.18f, 0.8f, -0.34f}, 'z', kPi / 2.0f, kOne},  // 5
    {3, box(130, 150, 620, 30), PartMaterial::Gunmetal, {0.0f, 0.0f, 0.26f}, 0, 0.0f, kOne},  // 6
    {6, cylinder(10, 90, 120, 500), PartMaterial::Gunmetal, {0.0f, 0.0f, 0.25f}, 'x', kPi / 2.0f, kOne},  // 7
    {8, box(150, 500, 170, 40), PartMaterial::Frame, {0.0f, -0.25f, 0.0f}, 0, 0.0f, kOne},  // 8
    {9, box(120, 560, 140, 30), PartMaterial::Armour, {0.0f, -0.28f, 0.0f}, 0, 0.0f, kOne},  // 9
    {10, box(140, 100, 360, 30), PartMaterial::Joint, {0.0f, -0.12f, 0.1f}, 0, 0.0f, kOne},  // 10
    {11, box(150, 500, 170, 40), PartMaterial::Frame, {0.0f, -0.25f, 0.0f}, 0, 0.0f, kOne},  // 11
    {12, box(120, 560, 140, 30), PartMaterial::Armour, {0.0f, -0.28f, 0.0f}, 0, 0.0f, kOne},  // 12
    {13, box(140, 100, 360, 30), PartMaterial::Joint, {0.0f, -0.12f, 0.1f}, 0, 0.0f, kOne},  // 13
};

MechPart to_part(const Row& r) {
  MechPart p;
  // An axis other than the three letters keeps the identity rotation that MechPart starts with,
  // and the angle is then ignored.
  switch (r.axis) {
    case 'x': p.rot = pitch_quat(r.angle); break;
    case 'y': p.rot = yaw_quat(r.angle); break;
    case 'z': p.rot = roll_quat(r.angle); break;
    default: break;
  }
  p.pos = r.pos;
  p.bone = r.bone;
  p.shape = r.shape;
  p.scale = r.scale;
  p.material = r.material;
  return p;
}

// N comes from the array's type, so a table can gain rows without a count to update. Parts go
// after whatever out already holds, in table order.
template <std::size_t N>
void append_rows(std::vector<MechPart>& out, const Row (&rows)[N]) {
  for (const Row& r : rows) out.push_back(to_part(r));
}

// Picks the base rows a brawler replaces by bone, material and position, not by index. The limits
// are in base metres, so it must run before the scaling: at a size of 0.8, slabs at x 1.1 would
// sit at 0.88 and be missed.
bool brawler_drops(const MechPart& p) {
  if (p.bone == 7) return true;
  if (p.bone != 1) return false;
  if (p.material == PartMaterial::Frame && p.pos.z < -1.5f) return true;
  const float ax = std::fabs(p.pos.x);
  // The slabs stand at x of plus or minus 1.1, tested as a band to avoid exact float comparison.
  // Of the eight, those at z -1.95, -1.73 and -1.51 go and the pair at -1.29 stays. That is six
  // rows, which with the six on bone 7 and the frame box at z -1.6 makes 13.
  return p.material == PartMaterial::Joint && ax > 1.05f && ax < 1.15f && p.pos.z < -1.3f;
}

}  // namespace

// Gives the table's parts unscaled. Each call fills a fresh vector, so a caller may alter the
// result, as parts_for_kind does.
std::vector<MechPart> mech::base_parts() {
  std::vector<MechPart> out;
  out.reserve(std::size(kBaseRows));
  append_rows(out, kBaseRows);
  return out;
}

std::vector<MechPart> mech::parts_for_kind(std::uint8_t kind) {
  std::vector<MechPart> out;
  switch (kind) {
    case 4:
      append_rows(out, kSpotterRows);
      return out;
    case 5:
      append_rows(out, kTetherRows);
      return out;
    case 1:
    case 2:
    case 3:
      break;
    // Kind 0 lands here as well, and gets the base list without kind_size being applied.
    default:
      return base_parts();
  }
  out = base_parts();
  // Both removals act on the untouched base list. Kind 2 erases by index, 40 up to but not
  // including 44, so a row inserted earlier in kBaseRows would make it remove the wrong parts;
  // kind 1 goes by position and is not affected by such a shift.
  if (kind == 1) {
    std::erase_if(out, brawler_drops);
  } else if (kind == 2) {
    // The pod's four launch tubes.
    out.erase(out.begin() + 40, out.begin() + 44);
  }
  const float size = kind_size(kind);
  // Offsets and scales change together so that parts stay joined, while the shape keys remain as
  // they are. At a size of 0.8, row 5's offset of 1.4 becomes 1.12 and its height of 1.95 m
  // becomes 1.56 m.
  for (MechPart& p : out) {
    p.pos *= size;
    p.scale *= size;
  }
  // At most one of these runs. After the removals and additions the lists hold 67, 72 and 79 parts
  // for kinds 1, 2 and 3.
  if (kind == 1) append_rows(out, kBrawlerRows);
  if (kind == 2) append_rows(out, kArtilleryRows);
  if (kind == 3) append_rows(out, kHeavyRows);
  return out;
}

}  // namespace kor
