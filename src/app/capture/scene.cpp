// Staged scenes (KOR_STAGE) and the scripted touch scene (KOR_TOUCH): one encounter set up
// around the player on the first frame of a run, then the run's recording starts afresh from it.
#include "app/capture/scene.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/capture/capture.h"
#include "app/input/input.h"
#include "app/match/game.h"
#include "app/match/script.h"
#include "app/settings/switches.h"
#include "base/log.h"
#include "sim/combat/kick.h"
#include "sim/common/math.h"
#include "sim/common/num.h"
#include "sim/core/clear_ground.h"
#include "sim/maps/port_live.h"
#include "sim/mech/jet_shift.h"
#include "sim/mech/tether_groups.h"

namespace kor::capture {
namespace {

// One latch for each entry point, stage() and touch(), so both can run in the same process.
std::atomic<bool> stage_latch{false}, touch_latch{false};

// The dark port's bot, reported once a tick has let the knocked-out lamps fade.
struct LostReport {
  std::int32_t bot = 0;
  // On the world's time, not real_time, because the report waits for a tick.
  double staged_at = 0.0;
};
std::optional<LostReport> lost_report;

// Runs on every call of stage() and does nothing until world time has passed staged_at. It then
// reports once and clears itself, even if the bot is gone by then.
void report_lost(const World& w) {
  if (!lost_report || !w.port || !(w.time > lost_report->staged_at)) return;
  for (const Mech& m : w.mechs) {
    if (m.id != lost_report->bot) continue;
    const auto seen = port::last_seen_in(*w.port, static_cast<std::uint32_t>(m.id), static_cast<float>(w.time));
    log::info(kTarget, "stage lost: bot {} in light {:.2f}, last seen {}", m.id, port::light_at(*w.port, m.pos),
              seen ? fmt::format("Some({:.1f} s ago)", seen->second) : "None");
  }
  lost_report.reset();
}

// For bots that should outlast the scene; "kick:kill", in contrast, leaves its bot 30.
constexpr float kBotHull = 100000.0f;

// Finds dead mechs too. The pointer holds until mechs next grows or shrinks, so don't keep it
// across a spawn.
Mech* mech_by_id(World& w, std::int32_t id) {
  for (Mech& m : w.mechs)
    if (m.id == id) return &m;
  return nullptr;
}

// Keeps whatever bots are there and starts no wave; stage() counts the scene as placed although it
// reports no bots.
void fly(game::Game& g) {
  World& w = g.world;
  w.player().fuel = 0.45f;
  jet::shift_mech(w, 0, 7.0f, Vec3{0.0f, 0.0f, -3.0f});
}

// Face to face at kicking distance; "kill" leaves the bot weak, "floored" puts the player down.
std::uint32_t kick_scene(game::Game& g, std::string_view arg) {
  World& w = g.world;
  clear_field(w);
  Mech& p = w.player();
  // Copied before the spawn, which can move the mechs; from there on the player is fetched again
  // rather than read through p.
  const float h = p.heading;
  const std::int32_t id = w.spawn_enemy(arg == "heavy" ? BotKind::Heavy : BotKind::Brawler,
                                        p.pos.x + 5.6f * math::sin(h), p.pos.z + 5.6f * math::cos(h));
  const world::WorldGround ground(w.terrain);
  w.player().reset_stance(h, ground);
  Mech& bot = w.mechs.back();
  // The bot stands straight ahead of the player, so the heading plus half a turn faces it back.
  bot.reset_stance(h + kPi, ground);
  if (arg == "kill") bot.hull = 30.0f;
  harden_player(w);
  if (arg == "floored") {
    // The push runs against the player's heading, which is away from the bot in front.
    kick::apply(w, 0, Vec3{-math::sin(h), 0.0f, -math::cos(h)}, 6.5f);
    w.mechs.back().hull = 1000000.0f;
  }
  make_wave(w, 2, {id});
  // Half a second after the set-up the scripted kick follows, except when the player starts on the
  // floor.
  if (arg != "floored") g.scripted_kick = w.real_time + 0.5;
  return 1;
}

// The dark port: a bot waits 85 m ahead with the lamps around it out.
std::uint32_t lost_scene(game::Game& g) {
  World& w = g.world;
  clear_field(w);
  const auto [placed, index] = port::clear_ahead(w, 85.0f);
  // Returning 0 tells stage() that nothing was placed, and the recording is then not rebased.
  if (!placed) return 0;
  Mech& bot = w.mechs[index];
  bot.hull = kBotHull;
  make_wave(w, 4, {bot.id});
  lost_report = LostReport{bot.id, w.time};
  return 1;
}

std::uint32_t tether_scene(game::Game& g, std::string_view arg) {
  World& w = g.world;
  clear_field(w);
  const std::vector<std::int32_t> ids = spawn_showcase_group(w, 4, 22.0f);
  // The wires go out one after another.
  float hold = 0.4f;
  for (const std::int32_t id : ids) {
    Mech* m = mech_by_id(w, id);
    if (m == nullptr || !m->role) continue;
    m->role->wire_cooldown = hold;
    hold += 0.5f;
  }
  harden_player(w);
  const auto groups = tether::groups(w.mechs);
  // Without a group the notice points at the player's own position, and announce() then falls back
  // to its fixed direction.
  const Vec3 towards = groups.empty() ? w.player().pos : groups.front().centre;
  make_wave(w, 2, ids);
  announce(w, 1u << 5, 2, towards);
  g.forced_target.reset();
  if (arg == "fire" && !ids.empty()) g.forced_target = static_cast<std::uint32_t>(ids.front());
  if (arg == "dash") g.scripted_dash = -1.0;
  return static_cast<std::uint32_t>(ids.size());
}

// One bot of a kind on a ring around the player, and for some rows a second one beside it.
std::uint32_t ring_scene(game::Game& g, std::string_view name, std::string_view arg) {
  World& w = g.world;
  struct Row {
    std::string_view name;
    BotKind kind;
    float radius;
  };
  constexpr Row kRows[] = {{"heavy", BotKind::Heavy, 32.0f},
                           {"brawler", BotKind::Brawler, 40.0f},
                           {"spotter", BotKind::Standard, 45.0f},
                           {"artillery", BotKind::Artillery, 60.0f}};
  // The row for a name not in the table: one standard bot at 60 m. stage() relies on it for
  // unknown scenes.
  Row row{name, BotKind::Standard, 60.0f};
  for (const Row& r : kRows)
    if (r.name == name) row = r;
  const auto index = w.spawn_enemy_near_player(row.radius, row.kind);
  if (!index) return 0;
  const bool fire = arg == "fire";
  Mech& first = w.mechs[*index];
  // With "fire" the first bot keeps its normal hull, so that it can be shot down.
  if (!fire) first.hull = kBotHull;
  std::vector<std::int32_t> ids{first.id};
  // Both positions are copied before the second spawn, which can move the mechs and invalidate
  // first. Don't use first below this point.
  const Vec3 p = w.player().pos, b = first.pos;
  if (name == "spotter") ids.push_back(w.spawn_enemy(BotKind::Spotter, p.x + 22.0f, p.z + 10.0f));
  // Mirrors the player through the first bot: with the player at x = 0 and the bot at x = 60, the
  // second one stands at x = 120, behind it on the same line.
  if (name == "artillery") ids.push_back(w.spawn_enemy(BotKind::Standard, 2.0f * b.x - p.x, 2.0f * b.z - p.z));
  g.forced_target.reset();
  // The last id is the second bot where there is one, so "spotter:fire" aims at the spotter
  // itself.
  if (fire) g.forced_target = static_cast<std::uint32_t>(ids.back());
  harden_player(w);
  make_wave(w, 4, ids);
  // The spotter row places a standard bot first, so its kind would announce the wrong one; bit 4
  // gives a mask of 16 instead.
  const std::uint8_t kind = name == "spotter" ? 4 : static_cast<std::uint8_t>(row.kind);
  announce(w, static_cast<std::uint8_t>(1u << kind), 4, b);
  return static_cast<std::uint32_t>(ids.size());
}

}  // namespace

// Returns a view into the same characters, so the caller's text has to outlive it. The range from
// tab to carriage return also covers line feeds, and a text of blanks gives an empty view.
std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

void clear_field(World& w) {
  // Keeps element 0, the player, and drops the rest. References to other mechs are invalid
  // afterwards.
  w.mechs.resize(1);
  w.clear_enemies();
  // So far off that no wave arrives by itself during a scene.
  w.wave_countdown = 1.0e9f;
}

void harden_player(World& w) {
  Mech& p = w.player();
  // The maximum is raised along with the hull, so the hull does not exceed it.
  p.hull = p.hull_max = 1000000.0f;
}

// Replaces the list of the wave's bots, so ids has to name the whole wave, not just additions.
void make_wave(World& w, std::uint32_t wave, std::vector<std::int32_t> ids) {
  w.run_phase = RunPhase::Wave;
  w.wave = wave;
  w.wave_ids = std::move(ids);
}

// Sends the wave notice with a unit vector on the ground from the player towards the given point.
// The mask carries one bit for each announced kind.
void announce(World& w, std::uint8_t mask, std::uint32_t wave, Vec3 at) {
  const Vec3 p = w.player().pos;
  float dx = at.x - p.x, dz = at.z - p.z;
  const float len = std::sqrt(dx * dx + dz * dz);
  // A point on the player or a length that is not finite has no usable direction; dividing by it
  // would put NaN or infinity into the notice, so +z is sent.
  if (len > 0.0f && std::isfinite(len)) {
    dx /= len;
    dz /= len;
  } else {
    dx = 0.0f;
    dz = 1.0f;
  }
  w.events.push_back(WorldEvent::notice(notice::kWaveArrived)
                         .put_u8(5, mask)
                         .put_u32(8, wave)
                         .put_u32(12, 5)
                         .put_f32(16, dx)
                         .put_f32(20, dz));
}

std::vector<std::int32_t> spawn_showcase_group(World& w, std::uint32_t count, float distance) {
  if (w.map() == Map::City && w.terrain.city && !w.terrain.city->is_static) city::ensure_fine_nav(*w.terrain.city);
  const Mech& p = w.player();
  const auto point = [&](float b) { return Vec3{p.pos.x + distance * math::sin(b), 0.0f, p.pos.z + distance * math::cos(b)}; };
  // Stays straight ahead if none of the sixteen bearings has clear ground, so the group is spawned
  // in any case.
  float bearing = p.heading;
  for (int i = 0; i < 16; ++i) {
    // Steps of 22.5 degrees, starting at the player's own heading, so the first clear line found
    // is the one used.
    const float b = p.heading + static_cast<float>(i) * kTau / 16.0f;
    const Vec3 at = point(b);
    bool clear = true;
    // A line of six points 3 m apart, square to the bearing.
    for (int k = 0; k < 6 && clear; ++k)
      clear = world::is_clear_ground(w, at.x + 3.0f * k * math::cos(b), at.z - 3.0f * k * math::sin(b));
    if (clear) {
      bearing = b;
      break;
    }
  }
  const Vec3 at = point(bearing);
  // The negated sine and cosine point from the group back to the player.
  const std::vector<std::int32_t> ids =
      w.spawn_group(count, at.x, at.z, -math::sin(bearing), -math::cos(bearing), 1.0f, 1.0f);
  for (const std::int32_t id : ids)
    if (Mech* m = mech_by_id(w, id); m != nullptr && m->role) m->role->alert = 1;
  return ids;
}

std::optional<TickEvent> nearest_car_boom(const World& w, float x, float z) {
  const Car* best = nullptr;
  float best_d = 0.0f;
  for (const Car& c : w.cars.list) {
    const float d = std::sqrt((c.pos.x - x) * (c.pos.x - x) + (c.pos.z - z) * (c.pos.z - z));
    // A car replaces the best one only when it is nearer, so of two equally near cars the earlier
    // in the list stays.
    if (best == nullptr || total_less(d, best_d)) {
      best = &c;
      best_d = d;
    }
  }
  if (best == nullptr) return std::nullopt;
  return TickEvent{tick_event::kCarBoom, {best->pos.x, best->pos.z, 0.0f, 0.0f}};
}

// Picks the stack with index n by distance, 0 being the nearest. The list is built anew on each
// call, so n counts among the stacks standing at that moment.
std::optional<TickEvent> container_topple(float px, float pz, std::size_t n, const Port* port) {
  if (port == nullptr) return std::nullopt;
  struct Candidate {
    float x, z, d;
  };
  std::vector<Candidate> tall;
  for (const Stack& s : port->stacks) {
    if (!s.standing || s.fixed || s.levels < 3) continue;
    // The centre, from the corner and the size: x = 10 with a length of 12 gives 16.
    const float x = s.x + s.length * 0.5f, z = s.z + s.width * 0.5f;
    tall.push_back({x, z, std::sqrt((x - px) * (x - px) + (z - pz) * (z - pz))});
  }
  // The stable sort keeps equally distant stacks in list order, so the same world yields the same
  // choice.
  std::stable_sort(tall.begin(), tall.end(), [](const Candidate& a, const Candidate& b) { return total_less(a.d, b.d); });
  if (n >= tall.size()) return std::nullopt;
  const Candidate& c = tall[n];
  float dx = c.x - px, dz = c.z - pz;
  // The stack falls away from the player; if the player is exactly at its centre, it falls towards
  // +z.
  if (c.d > 0.0f) {
    dx /= c.d;
    dz /= c.d;
  } else {
    dx = 0.0f;
    dz = 1.0f;
  }
  return TickEvent{tick_event::kTopple, {c.x, c.z, dx, dz}};
}

bool finds_target(const World& w, const std::optional<TickEvent>& event) {
  if (!event) return false;
  switch (event->kind) {
    case tick_event::kCollapse: {
      // Only a city that can be damaged has buildings that fall, and only those of several storeys.
      if (!w.terrain.city || w.terrain.city->is_static) return false;
      const City& c = *w.terrain.city;
      // Shapes and frames are read in pairs, so the loop stops at the end of the shorter list.
      for (std::size_t i = 0; i < c.shapes.size() && i < c.frames.size(); ++i)
        if (c.shapes[i].floors > 1 && c.frames[i].intact) return true;
      return false;
    }
    case tick_event::kCraneDrop:
      return w.port && std::any_of(w.port->cranes.begin(), w.port->cranes.end(), [](const Crane& c) { return c.holding; });
    default:
      return true;  // a car's blast and a stack's topple are staged only where one was found
  }
}

void stage(game::Game& g) {
  // Has to come before the latch: everything below runs once, while the report waits for a later
  // frame.
  report_lost(g.world);
  const auto value = env::text("KOR_STAGE");
  // The latch is tried last, so calls made before a run is active do not use it up.
  if (!value || !g.run_active || !take(stage_latch)) return;
  // "kick:heavy" splits into the name "kick" and the word "heavy"; without a colon the whole value
  // is the name. Both are views into value, which lives until the end of this function.
  const std::size_t colon = value->find(':');
  const std::string_view name = std::string_view(*value).substr(0, colon);
  const std::string_view arg = colon == std::string::npos ? std::string_view() : std::string_view(*value).substr(colon + 1);
  // Each scene with the words it takes after ":".
  struct Scene {
    std::string_view name;
    std::array<std::string_view, 3> words;
  };
  // Unfilled words are empty views, so the check below tests for an empty arg before it searches
  // them.
  constexpr Scene kScenes[] = {{"fly", {}},        {"kick", {"heavy", "kill", "floored"}},
                               {"lost", {}},       {"tether", {"fire", "dash"}},
                               {"heavy", {"fire"}}, {"brawler", {"fire"}},
                               {"spotter", {"fire"}}, {"artillery", {"fire"}}};
  const auto scene = std::find_if(std::begin(kScenes), std::end(kScenes), [&](const Scene& s) { return s.name == name; });
  if (scene == std::end(kScenes))
    log::bad_switch(kTarget, "KOR_STAGE", *value,
                    "is no scene (fly, kick, lost, tether, heavy, brawler, spotter, artillery); one standard bot instead");
  else if (!arg.empty() && std::find(scene->words.begin(), scene->words.end(), arg) == scene->words.end())
    log::bad_switch(kTarget, "KOR_STAGE", *value, fmt::format("has a word the scene does not take; the plain {}", name));
  std::uint32_t bots = 0;
  if (name == "fly") {
    fly(g);
  } else if (name == "kick") {
    bots = kick_scene(g, arg);
  } else if (name == "lost") {
    bots = lost_scene(g);
  } else if (name == "tether") {
    bots = tether_scene(g, arg);
  } else {
    bots = ring_scene(g, name, arg);
  }
  // The lost port and the ring scenes can fail to find a spot, which shows as 0 bots; the
  // recording then goes on unchanged.
  const bool placed = bots > 0 || name == "fly" || name == "kick" || name == "tether";
  if (placed) g.recording.rebase();
  log::info(kTarget, "stage {}: {} bots, wave {}, at {:.1f} s", *value, bots, g.world.wave, g.world.real_time);
}

void touch(game::Game& g, input::InputState& in, const touch::TouchLayout& layout) {
  if (!env::is_set("KOR_TOUCH") || !g.run_active || !take(touch_latch)) return;
  World& w = g.world;
  // If no spot is found the scene goes on without a bot, and the fingers are still pressed.
  if (const auto index = w.spawn_enemy_near_player(45.0f, BotKind::Standard)) {
    w.mechs[*index].hull = kBotHull;
    make_wave(w, 3, {w.mechs[*index].id});
  }
  harden_player(w);
  g.recording.rebase();
  // Pressed and never released: the player walks and fires for the rest of the run.
  const float s = layout.size;
  // Two finger ids keep the stick and the fire button apart. With a layout size of 100 the stick
  // finger moves by 100 in x and -30 in y.
  input::touch_event(in, 901, input::Phase::Started, layout.stick_x, layout.stick_y, layout);
  input::touch_event(in, 901, input::Phase::Moved, layout.stick_x + s, layout.stick_y - 0.3f * s, layout);
  input::touch_event(in, 902, input::Phase::Started, layout.fire_x + 6.0f, layout.fire_y + 4.0f, layout);
  log::info(kTarget, "touch: {} bots, the stick pushed and fire held", w.mechs.size() - 1);
}

}  // namespace kor::capture
