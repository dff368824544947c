// Turning a mech into draw instances, one per visible part of its kind's list.
#include <algorithm>
#include <atomic>

#include "sim/mech/mech.h"

namespace kor {

namespace {

std::atomic<bool> g_textured_model{false};

struct LegFactors {
  float limb_width, foot_width;
};
constexpr std::array<LegFactors, 4> kLegFactors = {{{1.0f, 1.0f}, {0.8f, 1.0f}, {1.15f, 1.45f}, {0.8f, 1.0f}}};

struct BarrelFactors {
  float width, length;
};
constexpr std::array<BarrelFactors, 4> kBarrelFactors = {
    {{1.0f, 1.0f}, {0.85f, 1.1f}, {2.1f, 0.6f}, {0.75f, 1.6f}}};

// Scale factors (x, z) of a leg bone's drawing by the legs model; 1 elsewhere.
std::pair<float, float> leg_scale(Legs legs, std::size_t bone) {
  const LegFactors& f = kLegFactors[static_cast<std::size_t>(legs) & 3];
  switch (bone) {
    case 8: case 9: case 11: case 12: return {f.limb_width, f.limb_width};
    // A foot grows in length by half of what it gains in width: a width factor of 1.45 gives 1.225
    // in z.
    case 10: case 13: return {f.foot_width, 1.0f + (f.foot_width - 1.0f) / 2.0f};
    default: return {1.0f, 1.0f};
  }
}

// Whether a bone is hidden by a lost part.
bool bone_lost(const Mech& m, std::size_t bone) {
  // Written as "not greater than zero" so that a NaN health also hides the part. Thighs 8 and 11
  // fall to the default and stay visible, leaving a stump when the rest of the leg is lost.
  switch (bone) {
    case 3: case 4: case 5: return !(m.part_health[0] > 0.0f);
    case 6: case 7: return !(m.part_health[1] > 0.0f);
    case 9: case 10: return !(m.part_health[2] > 0.0f);
    case 12: case 13: return !(m.part_health[3] > 0.0f);
    default: return false;
  }
}

}  // namespace

void mech::set_textured_model(bool on) { g_textured_model.store(on, std::memory_order_relaxed); }
bool mech::textured_model() { return g_textured_model.load(std::memory_order_relaxed); }

// Gives the pose bone with two corrections for drawing, leaving bones itself untouched:
// replacement leg frames for bones 8 to 13, and the lean for bones 1 to 7 of a living, standing
// mech.
Transform Mech::draw_transform(std::size_t bone) const {
  bone = std::min<std::size_t>(bone, kBoneCount - 1);
  Transform t = bones[bone];
  if (bone >= 8) {
    const std::size_t leg = bone >= 11 ? 1 : 0;
    const std::size_t slot = bone - 8;  // 0..5, left thigh first
    // Slots 0 to 5 hold the pose a replacement belongs to and slots 6 to 11 the replacement.
    // Because the match is exact, a bone that has been posed anew is drawn from the pose instead.
    if (leg_frames_on[leg] == 1 && t == leg_frames[slot]) t = leg_frames[6 + slot];
  } else if (bone >= 1 && lean != 0.0f && alive && fall == MechFall::Standing) {
    const Vec3 axis = rotate(bones[0].rot, Vec3{1.0f, 0.0f, 0.0f});
    const Quat q = axis_quat(axis, lean);
    const Vec3 pivot = bones[1].pos;
    // Turning about bone 1's position leaves that bone in place and swings the rest of the upper
    // body round it; bone 0 and the legs do not lean.
    t.pos = pivot + rotate(q, t.pos - pivot);
    t.rot = qmul(q, t.rot);
  }
  return t;
}

void Mech::emit_parts(const std::vector<MechPart>& parts, std::vector<DrawInstance>& out) const {
  emit_parts(parts, out, mech::textured_model());
}

void Mech::emit_parts(const std::vector<MechPart>& parts, std::vector<DrawInstance>& out,
                      bool textured) const {
  if ((!alive && !dying) || parts.empty()) return;
  const bool tether = kind == BotKind::Tether;
  textured = textured && kind == BotKind::Standard;

  const float damage = 0.35f * (1.0f - part_fraction(part_tag::kHull));
  // A dodge burn counts as heat of at least 0.8, so it lifts a cold mech from 0.38 to 0.8 * 0.62 +
  // 0.38 = 0.876.
  const float g = std::min(std::max(heat, dodge_burn > 0.0f ? 0.8f : 0.0f) * 0.62f + 0.38f, 1.0f);
  float tether_lamp = 1.6f;
  // Rises as windup falls: 1.6 at 0.8, 2.7 at 0.4 and close to 3.8 just above zero, then 1.6 again
  // at zero.
  if (role && role->windup > 0.0f) tether_lamp = (1.0f - role->windup / 0.8f) * 2.2f + 1.6f;
  const BarrelFactors& barrel = kBarrelFactors[static_cast<std::size_t>(gun) & 3];

  std::array<Transform, kBoneCount> frames;
  for (std::size_t i = 0; i < kBoneCount; ++i) frames[i] = draw_transform(i);

  auto base = [&](std::int32_t index) {
    DrawInstance d;
    d.extra[0] = damage;
    d.extra[1] = pos.y;
    d.extra[2] = 1.0f;
    d.extra[3] = 1.0f + g;
    d.id = draw_id::mech_part(id, index);
    return d;
  };

  // The antenna of the textured model sits where the model's mast is.
  const Vec3 antenna_shift =
      textured ? rotate(frames[1].rot, Vec3{0.4f * size, -0.62f * size, 1.05f * size}) : Vec3{0.0f};

  for (std::size_t i = 0; i < parts.size(); ++i) {
    const MechPart& p = parts[i];
    const std::size_t bone = std::min<std::size_t>(p.bone, kBoneCount - 1);
    if (bone_lost(*this, bone)) continue;
    if (textured && bone != 2 && bone != 4 && bone != 5) continue;
    const Transform& t = frames[bone];
    DrawInstance d = base(static_cast<std::int32_t>(i));
    if (tether && p.material == PartMaterial::Lamp) d.extra[2] = tether_lamp;
    if (tether && p.material == PartMaterial::Trim) d.extra[3] = 1.0f + std::max(g, 0.85f);
    put_rot(d, qmul(t.rot, p.rot));
    Vec3 local = p.pos;
    Vec3 scale = p.scale;
    if ((bone == 4 || bone == 5) && gun != Gun::Autocannon) {
      // Barrel cylinders are turned a quarter about x, so their length is the mesh's y but runs
      // along the bone's z. At a length factor of 1.6 the centre of the 1.9 m barrel moves from
      // 0.95 to 1.52, which keeps its rear end at the bone.
      local.z *= barrel.length;
      scale.x *= barrel.width;
      scale.z *= barrel.width;
      scale.y *= barrel.length;
    } else if (legs != Legs::Walker) {
      const auto [fx, fz] = leg_scale(legs, bone);
      scale.x *= fx;
      scale.z *= fz;
    }
    Vec3 at = apply(t, local);
    if (bone == 2) at += antenna_shift;
    put3(d.pos, at);
    put3(d.scale, scale);
    const Rgb& color = p.material == PartMaterial::Lamp   ? colors[2]
                       : p.material == PartMaterial::Trim ? colors[1]
                                                          : colors[0];
    put3(d.color, color);
    d.mesh = p.shape;
    d.material = static_cast<std::uint8_t>(p.material);
    out.push_back(d);
  }
  if (!textured) return;

  // Textured pieces: bone and piece number by slot.
  constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 10> kPieces = {
      {{0, 0}, {1, 1}, {3, 2}, {7, 3}, {8, 4}, {9, 5}, {10, 6}, {11, 4}, {12, 5}, {13, 6}}};
  for (std::size_t k = 0; k < kPieces.size(); ++k) {
    const auto [bone, piece] = kPieces[k];
    if (bone != 8 && bone != 11 && bone_lost(*this, bone)) continue;
    const Transform& t = frames[bone];
    const auto [fx, fz] = leg_scale(legs, bone);
    // These ids start past the longest part list: kind 3 has 70 + 9 = 79 parts, indices 0 to 78.
    // The ten slots take 79 to 88.
    DrawInstance d = base(79 + static_cast<std::int32_t>(k));
    put_rot(d, t.rot);
    put3(d.pos, t.pos);
    put3(d.scale, Vec3{fx * size, size, fz * size});
    put3(d.color, colors[0]);
    d.mesh = MeshKey::of(MeshTag::MechModel);
    d.mesh.a = piece;
    d.material = 0;
    out.push_back(d);
    // Bone 0 carries a second mesh, number 7, with the same transform and colour; its id 89
    // follows those of the ten slots.
    if (k == 0) {
      d.id = draw_id::mech_part(id, 89);
      d.mesh.a = 7;
      out.push_back(d);
    }
  }
}

}  // namespace kor
