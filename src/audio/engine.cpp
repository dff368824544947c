/*
 * Turns commands into engine state: the constructor prepares loops, filters and smoothers for one
 * sample rate, and apply routes each Command to what it changes. Level changes mostly set a
 * smoother's target, so they glide instead of jumping. New sounds take a slot among the voices, or
 * a one-shot slot for turn and pose sounds. Motion derives its wind targets from the weather, time
 * scale and open-ground flag that earlier commands stored, so the order of commands matters.
 * Nothing here locks, so apply and mixing must not overlap.
 */
#include "audio/engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "audio/recipes.h"
#include "base/error.h"

namespace kor::audio {
namespace {

constexpr float kBedDamping = 0.8912509f;  // 10^(-1/20)

// Joins the lambdas in apply into one visitor. There is no catch-all, so a new alternative in
// Command does not compile until it has a handler.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
// Clang before 17 does not deduce an aggregate's arguments by itself.
template <class... F>
Overload(F...) -> Overload<F...>;

// The finite test comes first because std::clamp would pass NaN through. Infinity also gives the
// fallback, not the nearer bound.
float clamp_or(float x, float lo, float hi, float otherwise) { return finite(x) ? std::clamp(x, lo, hi) : otherwise; }

// The total order of floats, as Rust's total_cmp: negative zero before positive zero.
std::int32_t total_key(float x) {
  // Negative floats grow in magnitude as their bits grow, so their lower 31 bits are flipped to
  // make integer order match. Negative zero becomes -1, just below the 0 of positive zero.
  std::int32_t i = std::bit_cast<std::int32_t>(x);
  return i ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(i >> 31) >> 1);
}

// Two heads on one recording, the second shifted by a fraction of the loop so the sides differ.
// The result of pick is used unchecked, so callers must first make sure the kind has a row.
Bed pair(std::uint8_t kind, std::uint64_t ordinal, float rate, float second_phase) {
  const Grain g = *grains::pick(kind, ordinal);
  return Bed{{GrainPlayer::make(g, rate, 0.0f), GrainPlayer::make(g, rate, second_phase)}};
}

}  // namespace

Engine::Engine(std::uint32_t rate_hz) : reverb(static_cast<float>(rate_hz)), motor(static_cast<float>(rate_hz)),
                                        rate(static_cast<float>(rate_hz)), line(static_cast<float>(rate_hz)) {
  if (rate < 23.0f) panic("audio: a sample rate below 23 Hz");
  // The result is dropped: the call makes the bank decode here, not when the first sound needs it.
  grains::samples();
  if (grains::count_of(12) >= 1) bed_a = pair(12, 0, rate, 0.5f);
  // Two rows are needed because pick wraps its ordinal: with one row, bed_b and bed_c would be the
  // same recording.
  if (grains::count_of(13) >= 2) {
    bed_b = pair(13, 0, rate, 0.43f);
    bed_c = pair(13, 1, rate, 0.57f);
  }
  if (grains::count_of(14) >= 4) {
    if (auto heads = grains::kind_players(14, rate, 0, 4)) bed_d = Bed{std::move(*heads)};
  }
  for (Svf& f : wind_filters) f.tune_k(380.0f, 2.0f, rate);
  bed_filters[0].tune_k(3200.0f, kBedDamping, rate);
  bed_filters[1].tune_k(3200.0f, kBedDamping, rate);
  bed_filters[2].tune_k(9000.0f, kBedDamping, rate);
  bed_filters[3].tune_k(9000.0f, kBedDamping, rate);
  // Only the damping is set here. The first call of wind_and_air, at bed_clock 0, tunes these
  // filters before running them.
  for (Svf& f : bed_a_filters) f.k = 1.0f / 0.6f;
  bed_d_filter.tune_k(2500.0f, 1.0f / 0.7f, rate);
  rumble_filter.tune_k(130.0f, kBedDamping, rate);
  wind_noise[0] = Brown::make(960.0f / rate);
  wind_noise[1] = Brown::make(892.8f / rate);
  wind_bed = Smoothed::make(0.0f, 0.3f, rate);
  gust_bed = Smoothed::make(0.0f, 0.3f, rate);
  rumble_level = Smoothed::make(0.0f, 0.2f, rate);
  rumble_hz = Smoothed::make(41.0f, 0.2f, rate);
  wind = Smoothed::make(0.0f, 0.5f, rate);
  wander = Smoothed::make(1.0f, 0.6f, rate);
  bed_flutter = Smoothed::make(1.0f, 0.03f, rate);
  charge = Charge::make(rate);
  // The 0.49 limit keeps the corner below half the rate; it takes over from 90 Hz at rates under
  // about 184 Hz.
  const float dc = pole_coef(std::min(0.49f * rate, 90.0f), rate);
  dc_left.coef = dc;
  dc_right.coef = dc;
  comp_attack = tau_coef(0.004f, rate);
  comp_release = tau_coef(0.3f, rate);
  pause_level = Smoothed::make(1.0f, 0.012f, rate);
  mute_level = Smoothed::make(0.85f, 0.05f, rate);
  master_level = Smoothed::make(1.0f, 0.03f, rate);
}

void Engine::apply(const Command& c) {
  std::visit(
      Overload{
          [&](const cmd::Listener& l) {
            if (finite(l.position.x) && finite(l.position.y) && finite(l.position.z)) listener.position = l.position;
            const float len = std::sqrt(l.right.x * l.right.x + l.right.y * l.right.y + l.right.z * l.right.z);
            // A zero or NaN length fails the comparison and gives the x axis, so there is no
            // division by zero.
            listener.right = len > 1e-6f ? Vec3f{l.right.x / len, l.right.y / len, l.right.z / len} : Vec3f{1, 0, 0};
            listener.time_scale = finite(l.time_scale) ? std::max(l.time_scale, 0.01f) : 0.82f;
          },
          [&](const cmd::Motion& m) { apply_motion(m.gust, m.speed, m.turn); },
          [&](const cmd::Mute& m) {
            // The flag makes start_voice refuse new voices, while the target fades out what
            // already sounds. The unmuted 0.85 matches the constructor's starting level.
            muted = m.on;
            mute_level.target = m.on ? 0.0f : 0.85f;
          },
          [&](const cmd::Volume& v) {
            const float level = clamp_or(v.level, 0.0f, 1.0f, 1.0f);
            // Squaring gives finer control at the quiet end: a level of 0.5 becomes a gain of
            // 0.25.
            master_level.target = finite(v.level) ? level * level : 1.0f;
          },
          [&](const cmd::Cue&) {
            Play p;
            p.kind = 2;
            p.flag = 0;
            // Places the cue six units along the listener's right axis and two below. It goes
            // through start_voice, so it is silent while muted.
            p.position = {listener.position.x + 6.0f * listener.right.x, listener.position.y - 2.0f,
                          listener.position.z + 6.0f * listener.right.z};
            start_voice(p);
          },
          [&](const cmd::Pause& p) {
            paused = p.on;
            pause_level.target = p.on ? 0.0f : 1.0f;
          },
          [&](const cmd::OpenGround& o) {
            if (o.on == open_ground) return;
            open_ground = o.on;
            reverb.echo_input = o.on ? 0.3f : 1.0f;
            // The values for closed ground must match the constructor's, because a command that
            // repeats the current state returns before tuning.
            const float first = o.on ? 4800.0f : 3200.0f, second = o.on ? 13000.0f : 9000.0f;
            bed_filters[0].tune_k(first, kBedDamping, rate);
            bed_filters[1].tune_k(first, kBedDamping, rate);
            bed_filters[2].tune_k(second, kBedDamping, rate);
            bed_filters[3].tune_k(second, kBedDamping, rate);
          },
          [&](const cmd::Weather& w) {
            weather_wind = clamp_or(w.wind, 0.0f, 1.0f, 0.0f);
            weather_front = clamp_or(w.front, 0.0f, 1.0f, 0.0f);
          },
          [&](const cmd::Town& t) {
            if (t.on == town) return;
            town = t.on;
            reverb.set_town(t.on);
          },
          [&](const cmd::Tunnel& t) {
            if (t.on == tunnel) return;
            tunnel = t.on;
            reverb.set_tunnel(t.on);
            // Leaving a tunnel inside a town applies the town setting again. A Town command could
            // not do it, as its flag is already on.
            if (!t.on && town) reverb.set_town(true);
          },
          [&](const cmd::Acoustics& a) {
            const float room = clamp_or(a.room, 0.0f, 2.0f, 1.0f);
            const float echo = clamp_or(a.echo, 0.0f, 2.0f, 1.0f);
            reverb.set_levels(room, echo);
            // Kept for start_voice, which hands it to each new voice's builder.
            map_level = echo;
          },
          [&](const cmd::Pose& p) { apply_pose(p.p0, p.p1, p.p2, p.p3); },
          [&](const cmd::Charge& c) { charge.charge_level = clamp_or(c.level, 0.0f, 1.0f, 0.0f); },
          [&](const cmd::Play& p) { start_voice(p.play); },
          [&](const cmd::Say& s) { line.say(s); },
          [&](const cmd::Hush&) { line.hush(); },
          [&](const cmd::LineDamage& d) { line.set_damage(d.level); },
          [&](const cmd::LineHit& h) { line.hit(h.amount); },
      },
      c);
}

// Distance, delay, pan and loss are worked out once, from the listener as last set. Only then is a
// slot chosen, since the loudness decides whether the voice may replace another.
void Engine::start_voice(const Play& play) {
  if (muted) return;
  const VoiceParams vp = voice::params_for_kind(play);
  const Vec3f P = vp.position;
  if (!(finite(P.x) && finite(P.y) && finite(P.z))) return;
  const Vec3f L = listener.position, R = listener.right;
  const float s = listener.time_scale;
  const float dx = P.x - L.x, dy = P.y - L.y, dz = P.z - L.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Travel time at 343 units a second plus 5 ms: at 343 units, time scale 1 and 48000 Hz it is
  // 48240 frames. Slow time stretches the travel at most fivefold.
  const std::uint64_t delay = sat_u64(static_cast<double>((d / 343.0f / std::max(s, 0.2f) + 0.005f) * rate));
  const float pan = std::clamp((dx * R.x + dy * R.y + dz * R.z) / 55.0f, -0.9f, 0.9f);
  const float ratio = d / vp.reference;
  // The gain is 1.6 at no distance, 0.8 at the reference distance and 0.32 at twice that.
  const float a = 1.6f / (1.0f + ratio * ratio);
  const float loud = vp.gain * a;
  // The reverb share rises from 0.6 to 1.4 over the first 150 units, so far sounds are wetter.
  const float send = vp.send * (0.6f + 0.8f * std::min(d / 150.0f, 1.0f)) * a;
  // Distance dulls the sound: 18000 Hz close by, 9000 Hz at 70 units, never below 400 Hz unless
  // the sample rate forces it lower.
  float cutoff = std::max(18000.0f / (d / 70.0f + 1.0f), 400.0f);
  const float top = 0.49f * rate;
  if (!std::isnan(top)) cutoff = std::min(cutoff, top);

  std::size_t slot = kVoices;
  for (std::size_t i = 0; i < kVoices; ++i) {
    if (!voices[i].active) {
      slot = i;
      break;
    }
  }
  // With all slots busy, the voice with the lowest peak is replaced, but only if the new one is
  // louder; otherwise the new sound is dropped.
  if (slot == kVoices) {
    slot = 0;
    for (std::size_t i = 1; i < kVoices; ++i) {
      if (total_key(voices[i].peak) < total_key(voices[slot].peak)) slot = i;
    }
    if (voices[slot].peak >= loud) return;
  }
  Voice& v = voices[slot];
  v.active = true;
  v.layer_count = 0;
  v.start = clock + delay;
  v.end = v.start;
  // Equal-power pan: at pan 0 both sides get 0.707, and the squares sum to 1 at any pan.
  const float theta = (pan + 1.0f) * kPi / 4.0f;
  v.gain_left = std::cos(theta) * a;
  v.gain_right = std::sin(theta) * a;
  v.send = send;
  v.peak = 0.0f;
  v.lp1 = 0.0f;
  v.lp2 = 0.0f;
  v.lp1_coef = pole_coef(cutoff, rate);
  v.lp2_coef = v.lp1_coef;
  VoiceBuilder b{v, rng, rate, std::sqrt(std::max(s, 0.01f) / 0.82f), L, map_level, open_ground, grains_ready};
  voice::setup(play, b);
  // Writes the generator back so the next voice continues the sequence instead of repeating it.
  rng = b.rng;
}

// Takes the first empty slot and drops the sound if all four are busy. The fade step spans 6 ms,
// 288 frames at 48000 Hz.
void Engine::start_one_shot(const Grain& g, float step, float gain) {
  for (std::optional<OneShot>& slot : one_shots) {
    if (slot) continue;
    slot = OneShot{GrainPlayer{grains::slice(g), 0.0f, step}, gain, 0.0f, 1.0f / (rate * 0.006f)};
    return;
  }
}

void Engine::apply_motion(float gust, float speed, float turn) {
  if (!finite(gust)) gust = 0.0f;
  if (!finite(speed)) speed = 0.0f;
  const float g0 = std::clamp(gust, 0.0f, 1.0f);
  const float w = std::isnan(weather_wind) ? g0 : std::max(g0, weather_wind);
  const float front2 = weather_front * weather_front;
  // A strong front sets a floor under the wind: at front 1 the target is at least 0.7, even with
  // no gust.
  wind.target = std::max(0.7f * front2, w);
  const float wn = wind.target;
  wind_bed.target = 0.16f * weather_wind + 0.06f * front2 + 0.015f + 0.05f * wn;
  gust_bed.target = open_ground ? 0.05f * 0.3f * front2 + 0.05f * weather_wind + 0.06f * std::max(wn - 0.25f, 0.0f)
                                : 0.05f * wn + 0.008f;
  // Pitch is 1 at time scale 0.82 and halves at a quarter of that, 0.205.
  pitch = std::sqrt(std::max(listener.time_scale, 0.01f) / 0.82f);
  motor.turn(finite(turn) ? std::abs(turn) : 0.0f, pitch);
  const std::uint8_t edge = motor.edge;
  const float edge_level = motor.edge_level;
  // The edge is copied and cleared at once so each turn start or end sounds at most once, even if
  // the beds are off.
  motor.edge = 2;
  motor.edge_level = 0.0f;
  speed_level.target = std::clamp(speed / 9.0f, 0.0f, 1.5f);
  if (edge <= 1 && beds_on) {
    const std::uint32_t x = xorshift(grain_rng);
    // A turn start picks among ordinals 0 to 4, a turn end between 5 and 6.
    const std::uint64_t ordinal = edge == 1 ? x % 5 : 5 + (x & 1);
    const std::optional<Grain> g = grains::pick(15, ordinal);
    const std::uint32_t y = xorshift(grain_rng);
    if (g) {
      const float step = g->rate / rate * (0.92f + 0.16f * unit_of(y)) * (0.65f + 0.5f * edge_level) * pitch;
      start_one_shot(*g, step, edge == 1 ? 0.05f : 0.06f);
    }
  }
  rumble_level.target = 0.03f + 0.012f * speed;
  // Speed raises the rumble's pitch by at most 12%, reached at speed 10.
  rumble_hz.target = 41.0f * pitch * (1.0f + 0.012f * std::min(speed, 10.0f));
}

void Engine::apply_pose(float p0, float p1, float p2, float p3) {
  // A pose with a non-finite part is ignored whole, so the last good pose and its age stay the
  // reference.
  if (!(finite(p0) && finite(p1) && finite(p2) && finite(p3))) return;
  float change = 0.0f;
  bool known_rate = false;
  // An age of zero means no time has passed since the last pose, and the rate below would divide
  // by zero.
  if (pose_known && pose_age > 0) {
    const float d = std::abs(p0 - pose[0]) + std::abs(p1 - pose[1]) + std::abs(p2 - pose[2]) + std::abs(p3 - pose[3]);
    if (finite(d)) {
      // Summed change per second: 0.04 over 960 frames at 48000 Hz is 2, above the 1.2 that
      // triggers a sound.
      change = d / (static_cast<float>(pose_age) / rate);
      known_rate = true;
    }
  }
  if (known_rate && change > 1.2f && beds_on && pose_cooldown == 0) {
    static constexpr std::uint64_t kPoseOrdinals[] = {7, 8, 9, 0, 2};
    const std::uint32_t x = xorshift(grain_rng);
    const std::optional<Grain> g = grains::pick(15, kPoseOrdinals[x % 5]);
    const std::uint32_t y = xorshift(grain_rng);
    if (g) {
      const float step =
          g->rate / rate * (0.9f + 0.2f * unit_of(y)) * (0.6f + 0.25f * std::min(change / 3.6f, 1.0f));
      start_one_shot(*g, step, 0.06f);
    }
    pose_cooldown = sat_u32(0.35f * rate);
  }
  // Stored during the cooldown too, so the next change is measured from the latest pose.
  pose = {p0, p1, p2, p3};
  pose_known = true;
  pose_age = 0;
}

}  // namespace kor::audio
