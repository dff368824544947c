// What the camera drone frames each frame: the enemies it may see, wrecks fading out, hidden
// enemies at their last known place, tether groups, the main subject and the layout hints. The
// drone knows nothing of sight, death or targets; this is where the match tells it.
#include <algorithm>
#include <cmath>

#include "app/match/game.h"
#include "app/tutorial/tutorial.h"
#include "sim/core/tutorial_step.h"
#include "sim/maps/port_live.h"
#include "sim/mech/tether_groups.h"
#include "sim/terrain/terrain.h"

namespace kor::game {
namespace {

constexpr std::uint32_t kGroupBits = 0xFFFF0000u;

float fade(float s) { return 1.0f - s * s * (3.0f - 2.0f * s); }

float flat_distance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// A target's point: a tether bot stands for its group's centre.
Vec3 subject_point(const World& w, const std::vector<TetherGroup>& groups, const Mech& m) {
  if (m.kind == BotKind::Tether)
    for (const TetherGroup& t : groups)
      for (const std::uint64_t i : t.members)
        if (&w.mechs[i] == &m) return t.centre;
  return m.pos;
}

std::optional<Vec3> main_subject(const Game& g, const std::vector<TetherGroup>& groups, float window) {
  const World& w = g.world;
  const Mech& p = w.player();
  // The enemy killed last, while its wreck is fresh; a tether bot hands over to the next rule.
  const Mech* last = nullptr;
  for (const Mech& m : w.mechs)
    if (!m.alive && m.side != p.side && m.dead_time < window && (!last || m.dead_time < last->dead_time)) last = &m;
  if (last && last->kind != BotKind::Tether) return last->pos;

  const auto target = [&](std::optional<std::int32_t> id) -> std::optional<Vec3> {
    if (!id) return std::nullopt;
    const Mech* m = find_mech(w, *id);
    if (!m) return std::nullopt;
    return subject_point(w, groups, *m);
  };
  if (g.touch_controls && !g.touch_aiming && g.touch_target && g.touch_target_delay <= 0.0f)
    if (auto at = target(g.touch_target)) return at;
  if (g.pointer_target && !g.touch_controls)
    if (auto at = target(static_cast<std::int32_t>(*g.pointer_target))) return at;

  // The lock most advanced; the later one on a tie.
  const Mech* locker = nullptr;
  float advance = 0.0f;
  for (const Mech& m : w.mechs) {
    if (!m.alive || !m.role || !(m.role->attack_timer > 0.0f)) continue;
    const float total = m.role->charge_total;
    const float a = total > 0.0f ? 1.0f - m.role->attack_timer / total : 0.0f;
    if (!locker || a >= advance) {
      locker = &m;
      advance = a;
    }
  }
  if (locker) return locker->pos;

  // The visible enemy nearest the player's facing, and near where the player aims.
  const Mech* best = nullptr;
  float best_score = 0.0f;
  for (std::size_t i = 1; i < w.mechs.size(); ++i) {
    const Mech& m = w.mechs[i];
    if (!m.alive || m.side == p.side || !visible(w, m)) continue;
    const float bearing = std::atan2(m.pos.x - p.pos.x, m.pos.z - p.pos.z);
    float score = std::abs(drone::wrap(bearing - p.heading)) + flat_distance(m.pos, p.pos) / 70.0f;
    if (flat_distance(m.pos, w.aim_point) < 25.0f) score -= 2.0f;
    if (!best || score < best_score) {
      best = &m;
      best_score = score;
    }
  }
  if (best) return best->pos;
  return std::nullopt;
}

}  // namespace

bool visible(const World& w, const Mech& m) { return port::mech_visible(w, m.id); }

void camera_subjects(Game& g, const LiveControls& c) {
  Drone& d = g.drone;
  const World& w = g.world;
  const bool portrait = g.aspect < 1.0f;
  const bool tutorial = g.run_active && w.tutorial && w.tutorial->stage != TutorialStage::Done;
  d.aspect = g.aspect;
  d.inset_low = portrait && c.touch_input && !c.touch_forced ? 0.3f : 0.0f;
  d.tutorial_active = tutorial ? 1 : 0;
  d.inset_high = tutorial && portrait ? 0.36f : 0.0f;
  d.hold_yaw = c.pointer && !c.grabbed && !c.touch_input && !c.touch_forced ? 1 : 0;
  d.manual_yaw.reset();
  if (g.camera_yaw && g.pad_aiming) d.manual_yaw = g.camera_yaw;

  d.marks.clear();
  d.claimed.clear();
  d.mark_heights.clear();
  d.pin.reset();
  if (!g.run_active) return;

  const bool short_fade = d.style == CameraStyle::Action || d.style == CameraStyle::Cinema;
  const float t0 = short_fade ? 0.5f : 2.5f, span = short_fade ? 0.7f : 2.5f;
  const Mech& p = w.player();
  const auto now = static_cast<float>(w.time);
  for (std::size_t i = 1; i < w.mechs.size(); ++i) {
    const Mech& m = w.mechs[i];
    if (m.side == p.side || m.kind == BotKind::Tether) continue;
    const bool spotter = m.kind == BotKind::Spotter;
    const auto id = static_cast<std::uint32_t>(m.id);
    const Vec3 lowered = spotter ? m.pos - Vec3{0.0f, 1.2f, 0.0f} : m.pos;
    if (m.alive && !visible(w, m)) {
      // Hidden: framed where it was last seen, for 15 s, gone by 25 s.
      if (!w.port) continue;
      const auto seen = port::last_seen_in(*w.port, id, now);
      if (!seen) continue;
      const float weight = fade(std::clamp((seen->second - 15.0f) / 10.0f, 0.0f, 1.0f));
      d.marks.push_back({id, Vec3{seen->first.x, lowered.y, seen->first.z}, weight});
      d.claimed.push_back(id);
      continue;
    }
    const float weight = m.alive ? 1.0f : fade(std::clamp((m.dead_time - t0) / span, 0.0f, 1.0f));
    if (!(weight > 0.0f)) continue;
    d.marks.push_back({id, lowered, weight});
    if (spotter) d.mark_heights.push_back({id, 2.4f});
  }
  const std::vector<TetherGroup> groups = tether::groups(w.mechs);
  for (const TetherGroup& t : groups) {
    const std::uint32_t id = static_cast<std::uint32_t>(t.key) | kGroupBits;
    d.marks.push_back({id, t.centre, 1.0f});
    d.mark_heights.push_back({id, 0.25f * std::min(t.radius, 8.0f) + 1.9f});
  }
  d.pin = main_subject(g, groups, t0);

  if (tutorial) {
    d.marks.clear();
    d.claimed.clear();
    d.mark_heights.clear();
    d.pin.reset();
    for (const tutorial::TutorialMark& m : tutorial::update_marks(w)) {
      d.marks.push_back({m.id, m.pos, 1.0f});
      if (m.kind == 1) d.mark_heights.push_back({m.id, m.radius});
    }
    if (!d.marks.empty()) d.pin = d.marks.front().pos;
  }
}

}  // namespace kor::game
