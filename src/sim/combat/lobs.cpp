// Mortar and artillery shells: the arc of a launch, where the player's mortar aims,
// and the shells' flight with the incoming warning and the player's dodge credit.
#include <algorithm>
#include <cmath>
#include <utility>

#include "sim/combat/lob.h"
#include "sim/combat/projectiles.h"
#include "sim/combat/weapons.h"
#include "sim/core/world.h"

namespace kor {
namespace {

// Plans and flies mortar shells. lob_target turns an aim into a landing point, flight time and
// apex, leading the player's locked target first, and lob_arc solves the velocity and gravity that
// fit them. lob_stage then moves the shells one step at a time, warns of bot shells, and bursts a
// shell on contact or when its time runs out. Player shells book their hits to the shooter, while
// bot shells that threatened the player are judged as dodged or not.
constexpr float kMinRange = 26.0f, kMaxRange = 150.0f;
constexpr float kThreatRadius = 9.0f;  // a bot shell landing this near the player threatens it
constexpr float kBlastClear = 9.5f;    // a burst this far from the body point missed
constexpr float kWarnAhead = 1.1f;     // s of flight left when the incoming warning goes out
constexpr float kArmAfter = 0.2f;      // s before a shell can strike anything
constexpr std::uint8_t kIncomingSound = 26;
// Shells crack the ice gently, ask for no slow motion and take the shell look.
const weapons::ExplosionOpts kShellBurst{.quiet_ice_b = 1, .style = 1};

// Range 26 gives about 1.47 s, and from 119 on the cap of 2.8 holds.
float flight_time_for(float range) { return std::min(2.8f, range / 70.0f + 1.1f); }

float flat_distance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

void shell_smoke(fx::Fx& f, Vec3 at, Vec3 vel) {
  const float ox = -0.2f + 0.4f * fx::r(f);
  const float oy = -0.2f + 0.4f * fx::r(f);
  const float oz = -0.2f + 0.4f * fx::r(f);
  fx::push_billow(f, fx::particle({0.5f, 0.49f, 0.47f}, 0.35f, at + Vec3{ox, oy, oz}, -0.05f * vel, 0.5f, 1.6f,
                                  0.5f, 2.5f, {.drag = 1.2f, .wind = 0.35f}, {0.05f, 1.5f, 0.05f, 0.6f}));
}

// A bot shell burst at `burst`: the player's dodge credit, the tutorial's dodge
// lesson and the shelled cue.
void judge_dodge(World& w, const Lob& shell, Vec3 burst, float now) {
  Mech& player = w.mechs.front();
  const bool counting = weapons::counting_phase(w);
  const float miss = length(player.body_point() - burst);
  // The dodge has to begin no earlier than the launch, and the 0.6 s gap lets shells bursting
  // together earn one credit.
  const bool dodged = player.alive && counting && player.dodge_stamp >= shell.launched && miss > kBlastClear &&
                      now - w.last_dodge_credit > 0.6f;
  if (player.alive && w.tutorial && w.tutorial->stage == TutorialStage::Dodge) {
    TutorialProgress& lesson = *w.tutorial;
    if (dodged) {
      lesson.dodges += 1;
    } else {
      lesson.shelled += 1;
      if (miss >= kBlastClear) w.events.push_back(WorldEvent::notice(notice::kTutorialHint).put_u8(5, 0));
      if (lesson.shelled == 3) w.events.push_back(WorldEvent::notice(notice::kTutorialHint).put_u8(5, 1));
    }
  }
  if (dodged) {
    w.last_dodge_credit = now;
    w.salvo_dodges += 1;
    player.heat = std::max(player.heat - 0.3f, 0.0f);
    w.slowmo_request = std::min(w.slowmo_request, 0.35);
    w.events.push_back(WorldEvent::notice(notice::kDodgeCredited));
  } else if (player.alive && counting && miss < kBlastClear) {
    w.events.push_back(WorldEvent::notice(notice::kShellNearPlayer));
  }
}

void burst(World& w, const Lob& shell, Vec3 at, float now) {
  if (shell.from_player != 0) {
    w.damage_source = DamageSource{1, shell.shooter};
    w.shot_hits.clear();
    weapons::explode(w, at, 2.0f, kShellBurst);
    w.damage_source = DamageSource{};
    if (!w.shot_hits.empty() && weapons::counting_phase(w)) w.shot_hit_counts[0] += 1;
    w.shot_hits.clear();
    return;
  }
  weapons::explode(w, at, 1.4f, kShellBurst);
  if (shell.threat != 0) judge_dodge(w, shell, at, now);
}

}  // namespace

LobArc lob_arc(Vec3 o, Vec3 landing, float t, float apex) {
  const float d = apex - o.y;
  const float e = landing.y - o.y;
  // Larger root of the apex condition, which puts the top before the landing. From height 0 to 0
  // with apex 10 and t = 2, i = 20, so the upward speed is 20 and gravity 20: top 400 / 40 = 10,
  // down again after 2 s.
  const float i = std::sqrt(std::max(d * d - e * d, 0.0f)) + d;
  return LobArc{Vec3{(landing.x - o.x) / t, 2.0f * i / t, (landing.z - o.z) / t}, 2.0f * (2.0f * i - e) / (t * t)};
}

Vec3 roles::mortar_aim_point(const World& w, Vec3 aim) {
  if (w.mechs.empty()) panic("roles: mortar aim in a world without its player");
  if (w.mortar_lock == 0) return aim;
  const auto target = std::find_if(w.mechs.begin(), w.mechs.end(),
                                   [&](const Mech& m) { return m.alive && m.id == w.mortar_lock_id; });
  // A slow or missing target leaves the aim as given, without the range limits below; NaN speeds
  // count as slow.
  if (target == w.mechs.end() || !(std::hypot(target->vel.x, target->vel.z) >= 0.5f)) return aim;

  const Vec3 p = w.mechs.front().pos;
  const float vx = target->vel.x, vz = target->vel.z;
  const float t1 = flight_time_for(std::hypot(aim.x - p.x, aim.z - p.z));
  const float gx = aim.x + vx * t1, gz = aim.z + vz * t1;
  // Flight time depends on the range and the lead on the flight time, so it is estimated twice.
  // Aim at 70 m with the target leaving at 7 m/s: 2.1 s leads to 84.7 m, then 2.31 s to 86.17 m.
  const float t2 = flight_time_for(std::hypot(gx - p.x, gz - p.z));
  const float mx = aim.x + vx * t2 - p.x, mz = aim.z + vz * t2 - p.z;
  const float len = std::hypot(mx, mz);
  const float scale = std::max(len, 0.001f);
  const float range = std::clamp(len, kMinRange, kMaxRange);
  return Vec3{p.x + mx / scale * range, aim.y, p.z + mz / scale * range};
}

roles::LobPlan roles::lob_target(const World& w, std::int32_t shooter_id, Vec3 launch, Vec3 target) {
  if (w.mechs.empty()) panic("roles: a shell aimed in a world without its player");
  Vec3 t = shooter_id == w.mechs.front().id ? mortar_aim_point(w, target) : target;
  t.y = std::max(w.terrain.height(t.x, t.z), 0.0f);
  const float h = flat_distance(launch, t);
  // Ends at height 0 and 100 m apart give 18; a 30 m roof on the way raises that to 39 through the
  // city branch.
  float apex = 0.08f * h + std::fmax(launch.y, t.y) + 10.0f;
  if (w.terrain.city) {
    const float roof = city::highest_roof_along(*w.terrain.city, {launch.x, launch.z}, {t.x, t.z}, 0, 8, 0.0f);
    apex = std::max(roof + 9.0f, apex);
  }
  return LobPlan{t, flight_time_for(h), apex};
}

Vec3 roles::lob_velocity(const World& w, Vec3 launch, Vec3 target) {
  if (w.mechs.empty()) panic("roles: a shell aimed in a world without its player");
  const LobPlan plan = lob_target(w, w.mechs.front().id, launch, target);
  const Vec3 v = lob_arc(launch, plan.landing, plan.flight_time, plan.apex).vel;
  const float inv = 1.0f / length(v);
  // A zero length makes the inverse infinite, and NaN fails the comparison; both fall back to
  // straight up.
  if (!(inv > 0.0f) || !std::isfinite(inv)) return Vec3{0.0f, 1.0f, 0.0f};
  return v * inv;
}

void world::lob_stage(World& w) {
  if (w.lobs.empty()) return;
  const auto now = static_cast<float>(w.time);
  // The list is emptied before the loop, so a burst that launches new shells adds to w.lobs
  // without disturbing the shells being stepped.
  std::vector<Lob> flying = std::exchange(w.lobs, {});
  std::vector<Lob> kept;
  kept.reserve(flying.size());

  for (Lob s : flying) {
    const Vec3 start = s.pos;
    // Velocity changes before position, in steps of 1/60 s; swapping them would shift the arc.
    s.vel.y -= s.gravity / 60.0f;
    s.pos += s.vel / 60.0f;
    s.elapsed += kDt;
    fx::push_glow(w.fx, fx::frozen_glow({7.0f, 3.2f, 1.2f}, 0.8f, s.pos, 0.3f, s.vel, s.vel, 0.02f));
    if (fx::r(w.fx) < 0.5f) shell_smoke(w.fx, s.pos, s.vel);

    if (s.from_player == 0) {
      const Mech& player = w.mechs.front();
      // Once set it stays set, even when the player moves out of the radius before the burst.
      if (player.alive && flat_distance(player.pos, s.landing) < kThreatRadius) s.threat = 1;
      if (s.warned == 0 && s.flight_time - s.elapsed < kWarnAhead) {
        w.events.push_back(WorldEvent::sound(kIncomingSound, s.pos.x, s.pos.y, s.pos.z)
                               .put_point(16, s.vel.x, s.vel.y, s.vel.z)
                               .put_f32(28, s.gravity)
                               .put_f32(32, s.flight_time - s.elapsed));
        s.warned = 1;
      }
    }

    SegmentHit hit;
    // Tracing the whole step keeps a fast shell from passing through thin things between two
    // positions.
    if (s.elapsed > kArmAfter) hit = w.trace_segment(start, s.pos, s.shooter);
    // A shell that meets nothing gets one second beyond its planned time and then bursts where it
    // is.
    if (hit.hit())
      burst(w, s, weapons::burst_point(hit), now);
    else if (s.elapsed < s.flight_time + 1.0f)
      kept.push_back(s);
    else
      burst(w, s, s.pos, now);
  }

  // Shells launched by what the bursts set off come after the survivors.
  kept.insert(kept.end(), w.lobs.begin(), w.lobs.end());
  w.lobs = std::move(kept);
}

}  // namespace kor
