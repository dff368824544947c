// The volcano's vents: each rumbles and erupts on its own period, a new wave
// forces a flank vent into a big eruption whose lava closes a pass, and every
// eruption throws bombs, burns mechs near the mouth, releases ash and pushes a
// lava flow down the vent's path. Bomb throws and ash draw from the volcano's
// generator, the looks from the effects generator.
#include <algorithm>
#include <array>
#include <cmath>

#include "sim/terrain/gen.h"
#include "sim/common/math.h"
#include "sim/common/num.h"
#include "sim/maps/volcano.h"
#include "sim/maps/volcano_live.h"
#include "sim/core/world.h"

namespace kor::volcano {
namespace {

constexpr std::array<float, kPathCount> kPeriods = {27.0f, 31.0f, 24.0f, 29.0f, 34.0f};
// Flow lengths in metres for ordinary eruptions, used in rotation: an eruption count of 1 gives
// 30, 5 gives 90 and 6 gives 30 again. Big eruptions advance the count too.
constexpr std::array<float, 5> kReach = {30.0f, 45.0f, 60.0f, 75.0f, 90.0f};
constexpr float kRumbleTime = 2.6f;
constexpr std::uint8_t kRumbleSound = 33, kEruptionSound = 34;
constexpr std::uint8_t kVentCue = notice::kVolcanoFirst;      // 26: about to blow
constexpr std::uint8_t kPassCue = notice::kVolcanoFirst + 2;  // 28: lava closing a pass

float burn_time(const Vent& v) { return v.big ? 6.0f : 3.5f; }

// The draws come from the volcano's own generator, so adding, dropping or reordering one changes
// every later bomb and cloud. A big eruption skips the first draw and always releases ash; a small
// one does so about 85 % of the time.
void push_cloud(World& w, const Vent& vent, float now) {
  Volcano& v = *w.volcano;
  if (!vent.big && v.rng.next_f32() >= 0.85f) return;
  float radius = 17.0f + 7.0f * v.rng.next_f32();
  if (vent.big) radius *= 1.2f;
  const float life = 55.0f + 20.0f * v.rng.next_f32();
  const float turn = v.rng.next_f32() - 0.5f;
  const float speed = 1.0f + 1.2f * v.rng.next_f32();
  const float c = math::cos(turn), s = math::sin(turn);
  // Turns the unit wind vector by up to half a radian either way. The result is still of unit
  // length, so multiplying by speed gives the drift velocity.
  const float dx = kWindX * c - kWindZ * s, dz = kWindX * s + kWindZ * c;
  // Drops the oldest cloud first, so the push brings the list back to four at most.
  if (v.clouds.size() > 3) v.clouds.erase(v.clouds.begin());
  v.clouds.push_back(AshCloud{vent.pos.x + 6.0f * dx, vent.pos.z + 6.0f * dz, dx * speed, dz * speed,
                              vent.pos.y - 2.0f, now, life, radius});
}

// Turns a rumbling vent into an erupting one and sets up its flow. vent.big must already be
// decided, as it selects the reach, bombs, speed and width. Those flow values are stored on the
// vent because the lava can outlast the burn, which clears big.
void start_eruption(World& w, std::size_t i, float now) {
  Volcano& v = *w.volcano;
  Vent& vent = v.vents[i];
  const int path = static_cast<int>(i);
  v.eruptions += 1;
  vent.eruption_count += 1;
  vent.state = VentState::Erupting;
  vent.timer = 0.0f;
  const float length = path_length(path);
  if (vent.big) {
    v.big_eruptions += 1;
    // Runs 28 m beyond the pass, or to the path's end if that is nearer. On path 0 that is 68.7 +
    // 28 = 96.7 m, nearly 9 s at 11 m/s against a burn of 6 s.
    vent.flow_target = std::min(length, pass_distance(path) + 28.0f);
    vent.bombs_left = 12;
    vent.flow_speed = 11.0f;
    vent.flow_width = 1.55f;
  } else {
    vent.flow_target = std::min(length, kReach[(vent.eruption_count - 1) % kReach.size()]);
    vent.bombs_left = 7;
    vent.flow_speed = 5.0f;
    vent.flow_width = 1.0f;
  }
  vent.flowing = true;
  // A flow still running from an earlier eruption starts again at the mouth.
  vent.front = 0.0f;
  // Zero makes the first bomb leave on the first tick of burn.
  vent.bomb_timer = 0.0f;
  push_cloud(w, vent, now);

  const Vec3 p = vent.pos;
  const std::uint8_t big = vent.big ? 1 : 0;
  w.events.push_back(WorldEvent::sound(kEruptionSound, p.x, p.y, p.z, big));
  const Mech& player = w.player();
  if (player.alive && flat_distance(player.pos, p.x, p.z) <= 60.0f)
    w.events.push_back(WorldEvent::highlight(highlight::kVolcano).put_u8(5, big).put_point(8, p.x, p.y, p.z));
  w.events.push_back(WorldEvent::impact(p.x, p.y, p.z, vent.big ? 0.5f : 0.35f, 70.0f));
  w.events.push_back(WorldEvent::noise(p.x, p.z, 200.0f));

  fx::start_slot_effect(w.fx, p + Vec3(0.0f, 5.0f, 0.0f), {1.0f, 0.5f, 0.18f}, 7000.0f, 0.5f,
                        vent.big ? 5.0f : 3.0f, {1.0f, 0.32f, 0.08f});
  fx::push_glow(w.fx, fx::flash({12.0f, 5.0f, 1.2f}, 1.0f, p + Vec3(0.0f, 2.0f, 0.0f), Vec3(0.0f), 16.0f, 0.25f, 2.0f));
}

void throw_bomb(World& w, std::size_t i) {
  Volcano& v = *w.volcano;
  const Vent& vent = v.vents[i];
  const PathSample first = path_point_at(static_cast<int>(i), 0.0f);
  float a = kTau * v.rng.next_f32() - 3.1415927f;
  // Angles are measured from the path's initial direction. About half the throws are squeezed from
  // +-180 to +-72 degrees, so bombs favour the side the lava runs down.
  if (v.rng.next_f32() < 0.5f) a *= 0.4f;
  const float c = math::cos(a), s = math::sin(a);
  const float dx = first.dir_x * c - first.dir_z * s, dz = first.dir_z * c + first.dir_x * s;
  const float reach = 12.0f + 28.0f * v.rng.next_f32();
  const float tx = std::clamp(vent.pos.x + reach * dx, -235.0f, 235.0f);
  const float tz = std::clamp(vent.pos.z + reach * dz, -235.0f, 235.0f);
  const Vec3 target{tx, w.terrain.height(tx, tz), tz};
  v.bomb_serial += 1;
  const float flight = 1.7f + 0.7f * v.rng.next_f32();
  const Vec3 start = vent.pos + Vec3(0.0f, 1.5f, 0.0f);
  // Solves the throw for gravity of 9.8: the 4.9 * flight term cancels the fall over the flight,
  // so the bomb meets target when its age reaches flight. A level throw of 2 s starts upwards at
  // 9.8 m/s.
  const Vec3 vel{(target.x - start.x) / flight, (target.y - start.y) / flight + 4.9f * flight,
                 (target.z - start.z) / flight};
  // The low 16 bits carry the serial, so ids repeat after 65536 bombs.
  v.bombs.push_back(LavaBomb{0x7b000000u | (v.bomb_serial % 65536u), start, vel, target, 0.0f, flight});
}

void emit_embers(World& w, const Vent& vent, float fade) {
  fx::Fx& fx = w.fx;
  const int n = std::max(sat_cast<int>(fade * (vent.big ? 7.0f : 5.0f)), 0);
  for (int k = 0; k < n; ++k) {
    const float phi = kTau * fx::r(fx);
    const float h = 0.5f + 3.0f * fx::r(fx);
    float up = 9.0f + 10.0f * fx::r(fx);
    if (vent.big) up *= 1.2f;
    const float glow = 0.6f + 0.4f * fx::r(fx);
    const float size = 0.25f + 0.35f * fx::r(fx);
    const float life = 1.4f + 1.2f * fx::r(fx);
    fx::Particle p = fx::flash({9.0f * glow, 3.2f * glow, 0.6f * glow}, 1.0f, vent.pos + Vec3(0.0f, 0.5f, 0.0f),
                               {h * math::cos(phi), up, h * math::sin(phi)}, size, life, 0.6f, 0.02f);
    p.drag = 0.1f;
    p.gravity = 9.8f;
    fx::push_glow(fx, fx::bouncing(p, 0.05f));
  }
}

void blast_near(World& w, const Vent& vent) {
  Volcano& v = *w.volcano;
  for (std::size_t k = 0; k < w.mechs.size(); ++k) {
    const Mech& m = w.mechs[k];
    if (!m.alive || m.kind == BotKind::Spotter) continue;
    const float d = flat_distance(m.pos, vent.pos.x, vent.pos.z);
    if (!(d < m.size * 2.4f * 0.5f + 9.0f)) continue;
    // Copied before scald, since m refers to the live mech and the player's loss is taken as the
    // difference.
    const float hull = m.hull;
    scald(w, k, {0.0f, -1.0f, 0.0f}, (1.0f - 0.5f * std::min(d / 9.0f, 1.0f)) * 38.0f / 60.0f, false, "eruption");
    if (w.mechs[k].is_player) v.player_vent_damage += hull - w.mechs[k].hull;
    // Dead mechs were skipped above, so a death seen here happened in this call and is counted
    // once.
    if (!w.mechs[k].alive) v.kills += 1;
  }
}

void burn(World& w, std::size_t i) {
  Volcano& v = *w.volcano;
  Vent& vent = v.vents[i];
  const float span = burn_time(vent);
  vent.timer += kDt;
  vent.bomb_timer -= kDt;
  // Bombs leave about 0.22 s apart; even the twelve of a big eruption are gone in under 3 s, well
  // within its 6 s.
  if (vent.bomb_timer <= 0.0f && vent.bombs_left != 0) {
    vent.bombs_left -= 1;
    vent.bomb_timer = 0.22f;
    throw_bomb(w, i);
  }
  // Falls from nearly 1 to 0.4 over the burn, thinning the embers.
  emit_embers(w, vent, 1.0f - 0.6f * vent.timer / span);
  if (fx::r(w.fx) < 0.6f) {
    const Vec3 off{4.0f * fx::r(w.fx) - 2.0f, 3.0f * fx::r(w.fx) + 1.0f, 4.0f * fx::r(w.fx) - 2.0f};
    fx::emit_smoke(w.fx, vent.pos + off, vent.big ? 4.0f : 3.0f, 1.0f);
  }
  blast_near(w, vent);
  if (vent.timer >= span) {
    vent.state = VentState::Idle;
    // Cleared after the last use in this tick; burn_time and the effects read it until then.
    vent.big = false;
  }
}

// Moves one vent through idle, rumbling and erupting. next_time is looked at in the idle state
// alone, so a period that ends during a rumble or burn waits until the vent is idle again.
void step_vent(World& w, std::size_t i, float now) {
  Vent& vent = w.volcano->vents[i];
  switch (vent.state) {
    case VentState::Idle: {
      if (!(now >= vent.next_time)) return;
      vent.state = VentState::Rumbling;
      vent.timer = 0.0f;
      // An eruption started by the clock is an ordinary one; trigger_vent sets big for the forced
      // ones.
      vent.big = false;
      // Whole periods keep the vent's phase; a step too small to move the time ends the loop.
      while (!(vent.next_time > now)) {
        const float next = vent.next_time + kPeriods[i];
        if (next == vent.next_time) break;
        vent.next_time = next;
      }
      const Vec3 p = vent.pos;
      w.events.push_back(WorldEvent::sound_amount(kRumbleSound, p.x, p.y, p.z, 0.6f));
      const Mech& player = w.player();
      if (player.alive && flat_distance(player.pos, p.x, p.z) <= 25.0f) w.events.push_back(WorldEvent::notice(kVentCue));
      return;
    }
    case VentState::Rumbling: {
      vent.timer += kDt;
      fx::Fx& fx = w.fx;
      // The chance of steam on a tick climbs from 0.3 to 0.8 during the rumble.
      if (vent.timer * 0.5f / kRumbleTime + 0.3f > fx::r(fx)) {
        const float a = kTau * fx::r(fx);
        const float d = 1.0f + 8.0f * fx::r(fx);
        fx::emit_steam(fx, vent.pos + Vec3(math::cos(a) * d, 0.3f, math::sin(a) * d));
      }
      if (vent.timer >= kRumbleTime) start_eruption(w, i, now);
      return;
    }
    case VentState::Erupting: burn(w, i); return;
  }
}

// Advances the lava front by one tick and lays lava along the stretch covered. It depends on
// flowing, not on the vent's state, so it carries on while the vent is idle or rumbling again.
void flow(World& w, std::size_t i, float now, gen::Noise& noise) {
  Vent& vent = w.volcano->vents[i];
  if (!vent.flowing) return;
  const int path = static_cast<int>(i);
  const float f0 = vent.front;
  // The cap makes the front stop exactly on the target; flowing then turns false, but this last
  // stretch is still laid.
  const float f1 = std::min(f0 + vent.flow_speed / 60.0f, vent.flow_target);
  vent.flowing = f1 < vent.flow_target;
  vent.front = f1;
  // Keeps stamps at most 0.8 m apart, so a 2 m step would get three. At 11 m/s a tick covers 0.18
  // m and gets one.
  const int n = std::max(sat_cast<int>(std::ceil((f1 - f0) / 0.8f)), 1);
  for (int k = 1; k <= n; ++k) {
    const float d = f0 + static_cast<float>(k) * (f1 - f0) / static_cast<float>(n);
    float widen = 1.0f;
    // A wide flow leaves the mouth at normal width and swells between 60 and 35 m short of its
    // target. On path 0, with a target of 96.7 m, that is from 36.7 to 61.7 m, so it has full
    // width at the pass at 68.7 m.
    if (vent.flow_width > 1.0f)
      widen = 1.0f + (vent.flow_width - 1.0f) *
                         static_cast<float>(gen::ss(static_cast<double>((d - (vent.flow_target - 60.0f)) / 25.0f)));
    const PathSample at = path_point_at(path, d);
    add_lava(w.terrain, at.x, at.z, path_width_at(path, d, noise) * widen, now);
  }
  if (fx::r(w.fx) < 0.25f) {
    const PathSample at = path_point_at(path, vent.front);
    const float x = at.x + at.dir_x, z = at.z + at.dir_z;
    fx::emit_smoke(w.fx, {x, w.terrain.height(x, z) + 0.5f, z}, 1.4f, 0.8f);
  }
}

// Acts once for each new wave number, choosing the pass nearest the player among those not used by
// the last two triggers. Two rows at most are excluded out of four, so a row is always found.
void wave_trigger(World& w, float now) {
  Volcano& v = *w.volcano;
  if (w.run_phase != RunPhase::Wave || w.wave == v.last_wave) return;
  // A view into recent_rows, which trigger_vent changes; it must not be read after that call.
  const std::span<const std::uint64_t> recent = newest_rows(v);
  const Mech& player = w.player();
  std::size_t row = 0;
  float best = 0.0f;
  bool found = false;
  for (std::size_t r = 0; r < 4; ++r) {
    if (std::find(recent.begin(), recent.end(), r) != recent.end()) continue;
    const float d = flat_distance(player.pos, kPasses[r].x, kPasses[r].z);
    if (!found || d < best) {
      row = r;
      best = d;
      found = true;
    }
  }
  trigger_vent(w, row, now);
  v.last_wave = w.wave;
  if (w.player().alive) w.events.push_back(WorldEvent::notice(kPassCue).put_u8(5, static_cast<std::uint8_t>(row)));
}

}  // namespace

float flat_distance(Vec3 a, float x, float z) {
  const float dx = a.x - x, dz = a.z - z;
  return std::sqrt(dx * dx + dz * dz);
}

fx::Particle particle(Vec3 colour, float alpha, Vec3 at, Vec3 vel, float size, float life, float fade_in,
                      float fade_power, float end_start, float end_stop) {
  fx::Particle p =
      fx::particle(colour, alpha, at, vel, size, 0.0f, 0.0f, life, {}, {fade_in, fade_power, end_start, end_stop});
  p.emissive = -1.0f;
  return p;
}

// The cause is set just for this one call and reset afterwards, so later damage does not inherit
// it.
void scald(World& w, std::size_t mech, Vec3 dir, float amount, bool splash, std::string_view cause) {
  w.damage_source = {};
  w.damage_cause = cause;
  w.damage_mech(mech, part_tag::kHull, dir, amount, splash, true);
  w.damage_cause.reset();
}

std::span<const std::uint64_t> newest_rows(const Volcano& v) {
  // The newest row is at the front. The min matters because first() may not ask for more elements
  // than there are; an empty history gives an empty span.
  return std::span(v.recent_rows).first(std::min<std::size_t>(v.recent_rows.size(), 2));
}

void trigger_vent(World& w, std::size_t row, float now) {
  if (row > 3) panic("volcano: no such pass row");
  Volcano& v = *w.volcano;
  v.recent_rows.insert(v.recent_rows.begin(), row);
  if (v.recent_rows.size() > 4) v.recent_rows.pop_back();
  Vent& vent = v.vents[row];
  vent.big = true;
  // Overrides whatever the vent was doing: an eruption in progress breaks off and rumbles anew,
  // while its old flow creeps on until start_eruption resets it.
  vent.state = VentState::Rumbling;
  vent.timer = 0.0f;
  // Restarts the vent's clock, so its next ordinary rumble is at least a full period away.
  vent.next_time = now + kPeriods[row];
  w.events.push_back(WorldEvent::sound_amount(kRumbleSound, vent.pos.x, vent.pos.y, vent.pos.z, 1.0f));
}

void update(World& w) {
  if (!w.volcano) return;
  if (w.mechs.empty()) panic("volcano: the tick needs the player's mech");
  // Later code indexes vents by path number without checking, so the count is settled here.
  if (w.volcano->vents.size() != kPathCount) panic("volcano: the record needs its five vents");
  const auto now = static_cast<float>(w.time);
  // Runs before the vents step, so a forced vent starts its rumble in this same tick.
  wave_trigger(w, now);
  gen::Noise noise;
  for (std::size_t i = 0; i < kPathCount; ++i) {
    step_vent(w, i, now);
    // Follows step_vent so that a new eruption lays its first lava at once. The noise cache is
    // shared by all five flows of the tick.
    flow(w, i, now, noise);
  }
  // Comes last, so bombs and ash released above are already in the lists.
  aftermath(w, now);
}

}  // namespace kor::volcano
