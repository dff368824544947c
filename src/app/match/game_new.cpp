// The match record's creation and the two small files of match memory.
#include <cmath>
#include <limits>

#include "app/match/game.h"
#include "app/settings/state_records.h"
#include "app/settings/store.h"
#include "base/log.h"
#include "platform/env.h"

namespace kor::game {
namespace {

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The count is parsed in 64 bits and checked before narrowing, so 4294967296 gives none instead of
// wrapping to 0.
std::optional<std::uint32_t> parse_u32(std::string_view s) {
  const std::optional<std::uint64_t> v = platform::parse_count(trim(s));
  if (!v || *v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

// Has to run before trim, which does not count these three bytes as blanks and would leave them in
// front of the digits or the tag.
std::string_view skip_bom(std::string_view s) {
  if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
  return s;
}

// The file parsed; a file that exists but does not read is kept aside, so that the next write
// does not replace what it held with the defaults.
template <class Parse>
auto read_or_keep(std::string_view name, std::size_t most, Parse parse, std::string_view why)
    -> decltype(parse(std::string_view())) {
  // A missing file also ends in none, but only a text that was loaded and failed to parse is put
  // aside.
  if (const std::optional<std::string> text = store::load_text(name, most)) {
    auto value = parse(*text);
    if (!value) store::keep_bad(name, why);
    return value;
  }
  return std::nullopt;
}

// The tally's writer writes a line per line of the co-pilot's that was heard: a few KiB.
constexpr std::size_t kMaxTallyBytes = 64 * 1024;

// The built-in drone tuning (the record's defaults), never the stored Tune's.
DroneTune builtin_tune() { return DroneTune{}; }

}  // namespace

std::optional<std::uint32_t> parse_record(std::string_view text) {
  text = skip_bom(text);
  // An empty text is a valid score of 0, so read_or_keep does not put an empty file aside as bad.
  if (trim(text).empty()) return 0;
  return parse_u32(text);
}

std::optional<comms::Heard> parse_tally(std::string_view text) {
  text = skip_bom(text);
  if (trim(text).empty()) return comms::Heard{};
  // The tag is checked ahead of the parse, so a text without it gives none and read_or_keep keeps
  // the file.
  if (!comms::Heard::tagged(text)) return std::nullopt;
  return comms::Heard::parse(text);
}

Result<std::unique_ptr<Game>> make_game(Map map, std::optional<Terrain> ground) {
  // For the port a given ground is ignored and the world generates its own. The ground is moved
  // from only on the first branch.
  auto world = ground && map != Map::Port ? World::create(map, false, std::move(*ground), std::nullopt)
                                          : World::create(map, false);
  if (!world) return fail("game: {}", world.error().message);
  // Checked before the record is built, because the drone below is placed at the player's
  // position.
  if (world->mechs.empty()) return fail("game: the world of map {} has no player", static_cast<int>(map));
  // The clone has to come before the move on the next line, which empties the world. Whatever is
  // changed on the live world further down, such as the dirty marks, does not reach this copy.
  World copy = world->clone();
  auto g = std::make_unique<Game>(std::move(*world), std::move(copy));
  g->drone = Drone::make(g->world.player().pos, builtin_tune());
  g->title_map = static_cast<std::uint8_t>(map);
  if (map != Map::Valley) {
    g->world.terrain.dirty_rect = terrain::Rect{0, 0, 416, 416};
    g->world.terrain.marks_dirty = true;
  }
  // With the file missing or unreadable, the radio keeps the empty tally the record was created
  // with.
  if (auto heard = read_or_keep("voice.txt", kMaxTallyBytes, parse_tally, "not a \"voice 1\" tally"))
    g->radio.heard = std::move(*heard);
  g->best_score = read_or_keep("record.ron", store::kWordFile, parse_record, "not a score").value_or(0);
  return g;
}

bool restore_player(Game& g, const settings::Snapshot& snapshot) {
  World& w = g.world;
  if (w.mechs.empty()) panic("game: the live world has no player mech");
  const float x = snapshot.player[0], y = snapshot.player[1], z = snapshot.player[2];
  // Everything is tested before the first write, so a refused snapshot leaves the mech, the clock
  // and the drone as they were.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(snapshot.time)) {
    log::warn("kor_app::match", "{}: a position or time that is not finite; not resumed", settings::kStateFile);
    return false;
  }
  // The new mech takes the front slot, replacing the old player and leaving the other mechs in
  // place. Only x and z are passed, together with the terrain; the snapshot's y serves just the
  // aim point below.
  w.mechs.front() = Mech::create(world::kPlayerId, 0, true, world::kPlayerColors, x, z, kPi, world::kPlayerHull,
                                 world::kPlayerSpeed, world::WorldGround(w.terrain));
  w.time = snapshot.time;
  // The aim starts 30 units towards negative z and 3 up: a player at z = 50 aims at z = 20.
  w.aim_point = Vec3{x, y + 3.0f, z - 30.0f};
  // Comes after the mech is replaced, since it reads the new player's position.
  g.drone = Drone::make(w.player().pos, builtin_tune());
  return true;
}

}  // namespace kor::game
