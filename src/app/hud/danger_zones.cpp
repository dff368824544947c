/*
 * Walks the world's hazards one per call, with a source and an index as the only cursor. The
 * public step first drains the front sources through its helper, then carries on from the same
 * cursor with the volcano's, and after the last one keeps returning none. Nothing is copied up
 * front, so the world must outlive the walk, and its lists should not change during it.
 */
#include "app/hud/danger_zones.h"

#include <algorithm>

#include "sim/core/world.h"
#include "sim/maps/farm_features.h"
#include "sim/maps/volcano.h"

namespace kor::hud {
namespace {

// The order is the walk's order, and the comparisons rely on it: `next_front` handles everything
// up to kTurbines, `next` the rest before kEnd. A source on the wrong side would fall to the
// default case and be skipped.
enum Source : std::uint32_t { kShells, kStrike, kTurbines, kVents, kBombs, kEnd };

float ground(const World& w, float x, float z) { return w.terrain.height(x, z); }

}  // namespace

std::optional<DangerZone> DangerZones::next_front() {
  const World& w = *w_;
  while (source_ <= kTurbines) {
    switch (source_) {
      case kShells:
        while (index_ < w.lobs.size()) {
          // The index moves on before the return, so the next call resumes after this shell.
          const Lob& l = w.lobs[index_++];
          if (l.from_player) continue;  // the player's own shells get landing rings instead
          return DangerZone{l.landing, 8.0f, std::min(l.elapsed / l.flight_time, 1.0f), l.flight_time};
        }
        break;
      case kStrike:
        // The index serves as a once-only flag here: a second call finds it at 1 and goes on to
        // the turbines.
        if (index_++ == 0 && w.farm && w.farm->pending) {
          const StrikeTarget& t = *w.farm->pending;
          // The charge runs down from 1.7, so 0.85 left means a progress of 0.5.
          const float progress = 1.0f - w.farm->charge / 1.7f;
          if (t.kind == StrikeTarget::Kind::Turbine && t.turbine < w.farm->turbines.size()) {
            const Turbine& tb = w.farm->turbines[t.turbine];
            return DangerZone{{tb.x, ground(w, tb.x, tb.z), tb.z}, 9.0f, progress, 1.7f};
          }
          // A target whose id is no longer among the mechs yields no zone.
          if (t.kind == StrikeTarget::Kind::Mech)
            for (const Mech& m : w.mechs)
              if (m.id == t.mech_id) return DangerZone{m.pos, 9.0f, progress, 1.7f};
        }
        break;
      case kTurbines:
        while (w.farm && index_ < w.farm->turbines.size()) {
          const Turbine& t = w.farm->turbines[index_++];
          if (!t.toppled()) continue;
          const float x = t.wreck_x(), z = t.wreck_z();
          return DangerZone{{x, ground(w, x, z), z}, 12.6f, t.topple_weight(), 4.5f};
        }
        break;
      default: break;
    }
    ++source_;
    index_ = 0;
  }
  return std::nullopt;
}

std::optional<DangerZone> DangerZones::next() {
  if (auto z = next_front()) return z;
  const World& w = *w_;
  while (source_ < kEnd) {
    switch (source_) {
      case kVents:
        while (w.volcano && index_ < w.volcano->vents.size()) {
          const volcano::Vent& v = w.volcano->vents[index_++];
          if (v.state == volcano::VentState::Idle) continue;
          // A rumbling vent fills up over 2.6 s, so a timer of 1.3 gives 0.5; any other state but
          // idle counts as full.
          const float progress = v.state == volcano::VentState::Rumbling ? std::min(v.timer / 2.6f, 1.0f) : 1.0f;
          return DangerZone{v.pos, 9.0f, progress, 2.6f};
        }
        break;
      case kBombs:
        // An if is enough, since no bomb is skipped.
        if (w.volcano && index_ < w.volcano->bombs.size()) {
          const volcano::LavaBomb& b = w.volcano->bombs[index_++];
          return DangerZone{b.target, 3.5f, std::min(b.age / b.flight_time, 1.0f), b.flight_time};
        }
        break;
      default: break;
    }
    ++source_;
    index_ = 0;
  }
  return std::nullopt;
}

}  // namespace kor::hud
