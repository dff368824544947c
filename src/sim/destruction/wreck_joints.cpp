// A wreck's joints after death: motors that hold its pose at first and then let it sag,
// joints that break under the load of the piece hanging on them, and the cook-off fuse.
#include <algorithm>
#include <cmath>

#include "sim/destruction/wreck.h"

namespace kor::wreck {
namespace {

const WreckPiece* find(const std::vector<WreckPiece>& pieces, std::uint32_t id) {
  const auto p = std::find_if(pieces.begin(), pieces.end(),
                              [id](const WreckPiece& w) { return w.id == static_cast<std::int32_t>(id); });
  return p == pieces.end() ? nullptr : &*p;
}

bool any_cut(const std::vector<WreckShape>& shapes) {
  return std::any_of(shapes.begin(), shapes.end(), [](const WreckShape& s) { return s.present && s.is_cut(); });
}

// Slow cut fragments come to rest under heavy damping once the break-up is over.
void settle_fragments(const Wreck& wreck, Physics& physics, const std::vector<WreckPiece>& pieces) {
  // Ids without a record, and pieces none of whose present shapes is cut, are passed over.
  for (const std::uint32_t id : wreck.ids) {
    const WreckPiece* p = find(pieces, id);
    if (!p || !any_cut(p->shapes)) continue;
    const Body& b = physics.body(p->body);
    // Damping of 1.6 doubles as the mark of a settled body: once it is set the body is skipped, so
    // it is not woken again on each call and can fall asleep.
    if (!(b.angular_damping < 1.6f) || !(length(b.linvel) < 3.0f)) continue;
    BodyMut m = physics.body_mut(p->body);
    m->wake_up();
    m->linear_damping = 0.35f;
    m->angular_damping = 1.6f;
  }
}

}  // namespace

// Returns true on one call only, the first on which the age has reached the fuse; cooked_off keeps
// later calls at false.
bool update_joints(Wreck& wreck, float dt, Physics& physics, const std::vector<WreckPiece>& pieces) {
  wreck.age += dt;
  // start_break_up puts a BreakStart into break_up, so fragments settle only after that variant
  // has been emptied again.
  if (wreck.break_up_started && std::holds_alternative<std::monostate>(wreck.break_up) && !wreck.ids.empty())
    settle_fragments(wreck, physics, pieces);

  for (WreckJoint& j : wreck.joints) {
    if (j.broken) continue;
    const WreckPiece* child = j.child < kPieceCount && wreck.pieces[j.child].present
                                  ? find(pieces, wreck.pieces[j.child].id)
                                  : nullptr;
    // A child without a record counts as mass 1, so its joint still has a finite breaking load.
    const float m = child ? child->mass : 1.0f;
    const Joint* joint = physics.try_joint(j.joint);
    if (!joint) {
      j.broken = true;
      continue;
    }
    // The limit scales with the child's mass, so heavy and light pieces hang equally well from
    // joints of one kind.
    if (length(joint->impulse) > m * kBreakLoad[static_cast<std::size_t>(j.kind)]) {
      j.broken = true;
      physics.remove_joint(j.joint);
      continue;
    }
    // Motors are left alone after this age: with hold {0.4, 0.5} that is 0.4 + 4 + 1 = 5.4. The
    // breaking test above goes on regardless.
    if (!(wreck.age <= j.hold[0] + 8.0f * j.hold[1] + 1.0f)) continue;
    // Stiffness is full up to hold[0], then decays with time constant hold[1]: with {0.4, 0.5}
    // about 37% is left at age 0.9.
    float k = wreck.age < j.hold[0] ? kWreckStiffness
                                    : kWreckStiffness * math::exp(-(wreck.age - j.hold[0]) / j.hold[1]);
    float damping = 2.0f * std::sqrt(k) + 4.0f;
    // The tail of the decay is cut to zero, while a damping of 4 stays so that the limp joint does
    // not swing freely.
    if (k < 0.5f) {
      k = 0.0f;
      damping = 4.0f;
    }
    JointMut mj = physics.joint_mut(j.joint);
    for (const std::uint8_t a : j.free_axes) {
      JointAxis& axis = mj->axes[a];
      axis.motor = true;
      axis.target = 0.0f;
      axis.stiffness = k;
      axis.damping = damping;
    }
  }

  if (wreck.age >= wreck.fuse && !wreck.cooked_off) {
    wreck.cooked_off = true;
    return true;
  }
  return false;
}

std::optional<Vec3> torso_position(const Wreck& wreck, const Physics& physics, const std::vector<WreckPiece>& pieces) {
  if (!wreck.pieces[0].present) return std::nullopt;
  const WreckPiece* torso = find(pieces, wreck.pieces[0].id);
  if (!torso) return std::nullopt;
  return physics.body(torso->body).pose.translation;
}

}  // namespace kor::wreck
