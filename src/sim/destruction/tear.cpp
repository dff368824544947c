// Splitting a wreck piece's body along its cut plan.
#include <algorithm>

#include "sim/destruction/tear.h"

namespace kor::tear {
namespace {

float fragment_weight(const std::vector<wreck::FragmentShape>& entries) {
  float w = 0.0f;
  // Weight here is collider volume, so shapes that are only drawn add nothing.
  for (const wreck::FragmentShape& e : entries)
    if (e.collider) w += e.collider->volume;
  return w;
}

bool holds(const wreck::Cell& cell, Vec3 p) {
  // A cell with no half-spaces holds every point. The 0.02 margin lets a point on a cut belong to
  // both sides, and the joint search below then takes the first cell.
  return std::all_of(cell.begin(), cell.end(),
                     [&](const wreck::HalfSpace& h) { return dot(h.normal, p) - h.offset <= 0.02f; });
}

// The fragment's drawing: only the shapes that lie in its cell are present.
std::vector<wreck::WreckShape> fragment_shapes(const std::vector<wreck::FragmentShape>& entries) {
  std::vector<wreck::WreckShape> out;
  out.reserve(entries.size());
  for (const wreck::FragmentShape& e : entries) {
    wreck::WreckShape s = e.shape;
    // Shapes are marked as not present instead of dropped, so index k means the same shape in
    // every fragment.
    if (e.state == wreck::FragmentState::Absent || e.state == wreck::FragmentState::Outside) s.present = false;
    out.push_back(s);
  }
  return out;
}

}  // namespace

// The checks all come before the first physics change, and the plan is a copy, so an early return
// leaves the world as it was.
std::optional<wreck::TornResult> tear_body(wreck::CutPlan plan, std::vector<wreck::WreckPiece>& pieces,
                                           Physics& physics, std::uint32_t& next_id) {
  const std::optional<std::size_t> at = bodies::piece_index(pieces, plan.piece_id);
  // A cell's index later picks an entry of out.pieces, so there must not be more cells than
  // fragments.
  if (!at || plan.cells.size() > plan.fragments.size()) return std::nullopt;
  const std::vector<wreck::WreckShape>& now = pieces[*at].shapes;
  for (std::vector<wreck::FragmentShape>& entries : plan.fragments) {
    for (std::size_t k = 0; k < entries.size(); ++k) {
      // Shapes the piece has lost since the plan was made must not come back as colliders or count
      // as weight.
      if (k < now.size() && now[k].present) continue;
      entries[k].collider.reset();
      entries[k].shape.cuts = {};
    }
  }
  std::vector<float> weights;
  float total = 0.0f;
  for (const auto& entries : plan.fragments) {
    weights.push_back(fragment_weight(entries));
    total += weights.back();
  }
  // Also turns away a plan with no fragments, which the code below needs at index 0, and keeps
  // total usable as a divisor.
  if (!(total > 0.0f)) return std::nullopt;
  // With a spread of 0.1 and a total volume of 2, each fragment needs at least 0.2.
  for (const float w : weights)
    if (w < plan.spread * total) return std::nullopt;

  const BodyHandle split = pieces[*at].body;
  const Body before = physics.body(split);
  // Read before the colliders go, since the mass comes from them. An immovable body, whose inverse
  // mass is 0, counts as 0.5.
  const float m = before.mass_props.inv_mass > 0.0f ? std::max(1.0f / before.mass_props.inv_mass, 0.5f) : 0.5f;
  for (const ColliderHandle c : std::vector<ColliderHandle>(before.colliders)) physics.remove_collider(c);

  wreck::TornResult out;
  out.faces = plan.faces;
  for (std::size_t g = 0; g < plan.fragments.size(); ++g) {
    // Fragment 0 keeps the old body and id, so existing references to the piece stay valid; the
    // others get new ones.
    wreck::TornPiece made{split, pieces[*at].id};
    if (g > 0) {
      BodyDesc d;
      // Sharing the old pose keeps every fragment in the same local frame, so collider poses and
      // joint anchors need no conversion.
      d.pose = before.pose;
      d.linvel = before.linvel;
      d.angvel = before.angvel;
      d.gravity_scale = 1.0f;
      d.linear_damping = 0.05f;
      d.angular_damping = 0.4f;
      made = {physics.insert_body(d), static_cast<std::int32_t>(++next_id)};
    }
    std::vector<Collider> cs;
    std::vector<std::optional<ColliderHandle>>& entries = out.colliders.emplace_back();
    for (const wreck::FragmentShape& e : plan.fragments[g]) {
      if (!e.collider) continue;
      Collider c;
      c.shape = e.collider->shape;
      c.parent = made.body;
      c.local = e.collider->pose;
      // Mass is shared by volume: 300 split over volumes 1 and 2 gives 100 and 200.
      c.mass = e.collider->volume * m / total;
      c.friction = 0.7f;
      c.restitution = 0.05f;
      c.memberships = physics::group::kMoving;
      c.filter = wreck::kLooseFilter;
      c.filter_contacts = true;  // the split body's excluded pairs are copied to every fragment
      c.force_events = true;
      c.force_threshold = 60.0f * (weights[g] * m / total);
      c.user = UserData{static_cast<std::uint32_t>(made.id), wreck::kWreckPieceKind, 0};
      cs.push_back(std::move(c));
    }
    std::vector<ColliderHandle> handles = physics.insert_colliders(std::move(cs));
    std::size_t next = 0;
    // Handles come in the order of insertion, so `next` advances only for shapes with a collider:
    // with, without, with becomes handle 0, none, handle 1.
    for (const wreck::FragmentShape& e : plan.fragments[g])
      entries.push_back(e.collider ? std::optional<ColliderHandle>{handles[next++]} : std::nullopt);
    physics.body_mut(made.body)->wake_up();
    out.pieces.push_back(made);
  }

  {
    // This reference lives only in its block because the push_back below may move the vector's
    // storage; the paint is copied for the same reason.
    wreck::WreckPiece& torn = pieces[*at];
    torn.shapes = fragment_shapes(plan.fragments[0]);
    torn.heat = 1.0f;
    const Body& b = physics.body(split);
    torn.mass = b.mass_props.inv_mass == 0.0f ? 0.0f : 1.0f / b.mass_props.inv_mass;
  }
  const wreck::PiecePaint paint = pieces[*at].paint;
  for (std::size_t g = 1; g < out.pieces.size(); ++g) {
    // Without this a new fragment would collide with neighbours the old body was set to ignore.
    physics.copy_excluded_pairs(split, out.pieces[g].body);
    wreck::WreckPiece p = wreck::WreckPiece::create(out.pieces[g].id, fragment_shapes(plan.fragments[g]),
                                                    out.pieces[g].body, physics, paint);
    p.heat = 1.0f;
    pieces.push_back(std::move(p));
  }

  const auto& joints = physics.joints();
  for (std::size_t i = 0; i < joints.slot_count(); ++i) {
    if (!joints.slot(i).value) continue;
    const JointHandle h = joints.handle_at(i);
    const Joint& j = *joints.slot(i).value;
    const bool first = j.body1 == split;
    if (!first && j.body2 != split) continue;
    const Vec3 anchor = first ? j.frame1.translation : j.frame2.translation;
    const auto cell = std::find_if(plan.cells.begin(), plan.cells.end(), [&](const wreck::Cell& c) { return holds(c, anchor); });
    // A joint anchored in the first cell or in none stays on the old body, which is fragment 0.
    if (cell == plan.cells.end() || cell == plan.cells.begin()) continue;
    const BodyHandle to = out.pieces[static_cast<std::size_t>(cell - plan.cells.begin())].body;
    {
      JointMut mj = physics.joint_mut(h);
      (first ? mj->body1 : mj->body2) = to;
    }
    physics.body_mut(to)->wake_up();
    // Both ends are woken so that the joint acts on them at once.
    physics.body_mut(first ? j.body2 : j.body1)->wake_up();
  }
  return out;
}

}  // namespace kor::tear
