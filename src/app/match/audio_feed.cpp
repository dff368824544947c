/*
 * Gathers what the frame's sound depends on and hands it to the audio engine: acoustics, wind, the
 * player's motion and pose, weather, then the queued sounds. The listener is chosen first, with a
 * replay replacing the drone camera and the hangar replacing either. Pending medal chimes join the
 * frame's events before these are played and cleared, and subtitles come last.
 */
#include "app/match/audio_feed.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/comms/feed.h"
#include "app/match/game.h"
#include "audio/audio.h"
#include "sim/common/noise.h"

namespace kor::game {
namespace {

// Per map: the room and echo of its acoustics.
constexpr std::array<std::array<float, 2>, 8> kAcoustics = {{
    {0.55f, 0.35f},  // valley
    {0.5f, 0.4f},    // desert
    {1.0f, 1.0f},    // city
    {1.0f, 1.0f},    // port
    {0.5f, 0.3f},    // lake
    {0.55f, 0.35f},  // wind farm
    {0.75f, 0.6f},   // volcano
    {0.9f, 0.9f},    // canyon
}};

// A unit vector shared by the gusts and the storm front: both travel towards +x and -z.
constexpr double kAxisX = 0.82110924f, kAxisZ = 0.57077104f;

float gust_level(double lx, double lz, double t) {
  // The noise pattern drifts at 0.15 / 0.017, about 8.8 world units per second.
  const double u = 0.017 * lx - kAxisX * 0.15 * t;
  const double v = 0.017 * lz + kAxisZ * 0.15 * t;
  const double p = noise::value2d(u, v);
  const double q = noise::value2d(2.3 * u + 3.1, 2.3 * v + 1.7);
  const double x = 0.35 * q + 0.65 * p;
  // Noise up to 0.5 is calm and from 0.82 full gust, with a smooth curve between: 0.66 gives h =
  // 0.5 and a level of 0.5.
  const double h = std::clamp((x - 0.5) / (0.82 - 0.5), 0.0, 1.0);
  return static_cast<float>(h * h * (3.0 - 2.0 * h));
}

const StormFront* front_of(const World& w) {
  if (w.desert) return &w.desert->storm;
  if (w.ice) return &w.ice->front;
  return nullptr;
}

// Each leg: its foot's stride ahead of the hip (±0.9) and its lift over the ground (±0.4).
std::array<float, 4> leg_state(const Mech& m) {
  const float s = math::sin(m.heading), c = math::cos(m.heading);
  // The floor keeps the divisions below from dividing by zero.
  const float size = std::max(m.size, 0.001f);
  std::array<float, 4> out{};
  for (std::size_t i = 0; i < 2; ++i) {
    const Foot& f = m.feet[i];
    const float ahead = ((f.drawn.x - m.pos.x) * s + (f.drawn.z - m.pos.z) * c) / (4.0f * size);
    const float lift = (f.drawn.y - f.planted.y) / (2.0f * size);
    // The finite test is needed because clamp passes NaN through. With size 1, a foot 2 units
    // ahead gives 0.5.
    out[2 * i] = std::isfinite(ahead) ? std::clamp(ahead, -0.9f, 0.9f) : 0.0f;
    out[2 * i + 1] = std::isfinite(lift) ? std::clamp(lift, -0.4f, 0.4f) : 0.0f;
  }
  return out;
}

}  // namespace

float radio_health(const Game& g) {
  const Mech& m = shown_world(g).player();
  return comms::speech::health_level(m.alive, m.hull, m.hull_max, m.part_health, m.part_health_max);
}

void audio_listen(audio::Audio& a, const World& w, const Listener& l, float lx, float lz,
                  std::vector<WorldEvent>& sounds) {
  const Mech& p = w.player();
  const Map map = w.map();
  // Adding the time not yet ticked lets wind and front move smoothly between ticks.
  const double t = w.time + w.tick_accumulator;
  a.listen(l.position, l.right, l.time_scale);
  a.set_open_ground(map == Map::Desert || map == Map::Lake);
  a.set_town(map == Map::City || map == Map::Port);
  // Rows follow the order of Map; the mask keeps the index within the eight rows.
  const auto& room = kAcoustics[static_cast<std::size_t>(map) & 7];
  a.set_acoustics(room[0], room[1]);
  a.set_tunnel(map == Map::Canyon && p.alive && p.pos.y < 27.0f && std::abs(p.pos.x) <= 7.0f &&
               std::abs(p.pos.z + 134.0f) <= 16.5f);
  const float gust = gust_level(lx, lz, t);
  a.set_motion(gust, std::hypot(p.vel.x, p.vel.z), std::abs(p.turn_rate));
  const auto legs = leg_state(p);
  a.set_pose(legs[0], legs[1], legs[2], legs[3]);
  a.set_charge(p.alive ? std::min(p.lance_charge, 1.1f) / 1.1f : 0.0f);

  const float farm = w.farm ? 0.16f + 0.1f * gust : 0.0f;
  float band = 0.0f, approach = 0.0f;
  if (const StormFront* f = front_of(w); f && f->active()) {
    const float at = (static_cast<float>(t) - f->start_time) * 9.0f + f->offset;
    const float s = 0.82110924f * lx - 0.57077104f * lz;
    // One ramp rises behind the leading edge and a second takes it away behind the trailing edge.
    // With at = 100 and a width of 60, s = 72 gives 1 and s = 12 gives 0.
    band = std::clamp((at - s) / 28.0f, 0.0f, 1.0f) - std::clamp((at - f->band_width - s) / 28.0f, 0.0f, 1.0f);
    // Grows over the 170 units ahead of the front, so s = at + 85 gives 0.5, and stays at 1 until
    // the band has fully passed.
    approach = s < at - f->band_width - 28.0f ? 0.0f : std::clamp(1.0f - (s - at) / 170.0f, 0.0f, 1.0f);
  }
  a.set_weather(std::max(band, farm), approach);
  // Events of other kinds are skipped here, yet cleared with the rest.
  for (const WorldEvent& e : sounds)
    if (e.kind() < event_kind::kSoundCount) a.play(audio::Play::from_world_sound(e));
  sounds.clear();
}

std::atomic<std::uint32_t>& medal_chimes() {
  static std::atomic<std::uint32_t> chimes{0};
  return chimes;
}

void audio_frame(audio::Audio& a, Game& g) {
  const Vec3 eye = g.drone.eye;
  const Vec3 right = g.drone.rotation * Vec3{1.0f, 0.0f, 0.0f};
  Listener l{{eye.x, eye.y, eye.z}, {right.x, right.y, right.z}, static_cast<float>(g.world.time_scale)};
  float listen_x = g.drone.focus.x, listen_z = g.drone.focus.z;
  // A replay is heard from between its camera's eye and target, at its playback speed.
  if (g.reel) {
    if (const std::optional<replay::Listener> c = g.reel->view_center())
      l = Listener{{c->center.x, c->center.y, c->center.z}, {c->right.x, c->right.y, c->right.z}, c->speed};
    listen_x = l.position.x;
    listen_z = l.position.z;
  }
  // Only the listener changes; the point where wind and weather are sampled stays as set above.
  if (const std::optional<Listener> in_hangar = hangar_listener(g)) l = *in_hangar;
  // The exchange takes the count and zeroes it in one step, so a chime added meanwhile waits for
  // the next frame. Two chimes queue eight sounds, placed at the final listener.
  for (std::uint32_t n = medal_chimes().exchange(0); n > 0; --n) {
    const auto [x, y, z] = l.position;
    g.frame_events.push_back(WorldEvent::sound(20, x, y, z));
    for (int i = 0; i < 3; ++i) g.frame_events.push_back(WorldEvent::sound(7, x, y, z));
  }
  audio_listen(a, shown_world(g), l, listen_x, listen_z, g.frame_events);
  comms::speech::subtitle_lines(&a, g.radio, radio_health(g));
}

}  // namespace kor::game
