#include "report/run.h"

#include <bit>

#include <fmt/core.h>

#include "sim/camera/drone.h"
#include "sim/common/map.h"
#include "sim/core/contract.h"
#include "sim/mech/loadout.h"

namespace kor::report {
namespace {

// The base item (index 0) travels as the empty text.
template <std::size_t N>
std::string item_name(const std::array<std::string_view, N>& keys, std::uint8_t index) {
  return index > 0 && index < N ? std::string(keys[index]) : std::string();
}

template <class E>
Result<std::uint8_t> item_index(std::string_view what, const std::string& name,
                                std::optional<E> (*from_key)(std::string_view)) {
  if (name.empty()) return std::uint8_t{0};
  const std::optional<E> item = from_key(name);
  if (!item) return fail("{} {} (from a newer build?)", what, quoted(name));
  return static_cast<std::uint8_t>(*item);
}

std::size_t arg_count(std::int32_t kind) {
  switch (kind) {
    case tick_event::kCollapse: case tick_event::kCarBoom: case tick_event::kCraneDrop: return 2;
    case tick_event::kTopple: return 4;
    default: return 0;
  }
}

// One code point at `i`, or U+FFFD for a byte that starts none; `i` moves past it.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b = static_cast<std::uint8_t>(s[i]);
  const std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (len == 0 || s.size() - i < len) {
    ++i;
    return U'\uFFFD';
  }
  char32_t cp = len == 1 ? b : b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<std::uint8_t>(s[i + k]) & 0x3Fu);
  i += len;
  return cp;
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = next_code_point(text, i);
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else if (c == U'\uFFFD' && text.substr(start, 3) != "\xEF\xBF\xBD") {
          out += "\xEF\xBF\xBD";
        } else {
          out.append(text.substr(start, i - start));
        }
    }
  }
  out += '"';
  return out;
}

Origin Origin::from_run(const RunSetup& s) {
  Origin o;
  o.map = s.map < kMapCount ? std::string(kMapKeys[s.map]) : std::string();
  o.seed = s.seed;
  o.sim_time = s.sim_time;
  if (s.player) o.player = {s.player->x, s.player->y, s.player->z};
  o.robots = s.robots != 0;
  o.drone = std::string(camera_style::key(static_cast<CameraStyle>(s.drone & 3)));
  o.run = s.run != 0;
  o.fly = s.fly != 0;
  o.tutorial = s.tutorial != 0;
  o.contract = s.contract < contract::kCount ? std::string(contract::kIds[s.contract]) : std::string();
  o.legs = item_name(kLegsKeys, s.legs);
  o.gun = item_name(kGunKeys, s.gun);
  o.paint = item_name(kPaintKeys, s.paint);
  return o;
}

Result<RunSetup> Origin::to_run_setup() const {
  RunSetup s;
  s.map = map::from_name(map);
  if (s.map == 255) return fail("map {}", quoted(map));
  if (player.size() == 3) s.player = glm::vec3{player[0], player[1], player[2]};
  if (!contract.empty()) {
    s.contract = contract::index_of(contract);
    if (s.contract == contract::kNone) return fail("contract {} (from a newer build?)", quoted(contract));
  }
  const auto l = item_index<Legs>("legs", legs, legs::from_key);
  if (!l) return std::unexpected(l.error());
  const auto g = item_index<Gun>("gun", gun, gun::from_key);
  if (!g) return std::unexpected(g.error());
  const auto p = item_index<Paint>("paint", paint, paint::from_key);
  if (!p) return std::unexpected(p.error());
  s.legs = *l;
  s.gun = *g;
  s.paint = *p;
  s.drone = static_cast<std::uint8_t>(camera_style::parse(drone).value_or(CameraStyle::Agile));
  s.seed = seed;
  s.sim_time = sim_time;
  s.robots = robots ? 1 : 0;
  s.run = run ? 1 : 0;
  s.fly = fly ? 1 : 0;
  s.tutorial = tutorial ? 1 : 0;
  return s;
}

Stage Stage::from_event(std::uint64_t step, const TickEvent& event) {
  if (!tick_event::is_known(event.kind)) panic(fmt::format("report: a run log event of kind {}", event.kind));
  Stage s;
  s.step = step;
  s.kind = std::string(tick_event::kNames[static_cast<std::size_t>(event.kind)]);
  s.args.assign(event.args.begin(), event.args.begin() + static_cast<std::ptrdiff_t>(arg_count(event.kind)));
  return s;
}

Result<LoggedEvent> Stage::to_event() const {
  std::int32_t type = tick_event::kNone;
  for (std::size_t i = 0; i < tick_event::kNames.size(); ++i)
    if (kind == tick_event::kNames[i]) type = static_cast<std::int32_t>(i);
  if (type == tick_event::kNone) return fail("stage {}", quoted(kind));
  const std::size_t need = arg_count(type);
  if (args.size() < need) return fail("stage {}: {} args", kind, args.size());
  LoggedEvent e;
  e.tick = step;
  e.event.kind = type;
  for (std::size_t i = 0; i < need; ++i) e.event.args[i] = args[i];
  return e;
}

Check Check::from_sample(const Checkpoint& c) {
  Check k;
  k.step = c.step;
  k.player = {std::bit_cast<std::uint32_t>(c.player.x), std::bit_cast<std::uint32_t>(c.player.y),
              std::bit_cast<std::uint32_t>(c.player.z)};
  k.dice = c.dice;
  k.mechs = c.mechs;
  k.bodies = c.bodies;
  k.chunks = c.chunks;
  k.state = c.state;
  return k;
}

Checkpoint Check::to_sample() const {
  const auto word = [&](std::size_t i) { return std::bit_cast<float>(i < player.size() ? player[i] : 0u); };
  Checkpoint c;
  c.step = step;
  c.state = state;
  c.player = {word(0), word(1), word(2)};
  c.dice = dice;
  c.mechs = mechs;
  c.bodies = bodies;
  c.chunks = chunks;
  return c;
}

InputLog InputLog::from_run_log(const RunLog& log) {
  InputLog in;
  in.steps = log.steps;
  in.columns = log.column_bytes();
  in.stages = stages_from_run(log.events);
  in.checks = checks_from_run(log.checks);
  in.broken = log.name.value_or("");
  return in;
}

std::vector<Stage> stages_from_run(std::span<const LoggedEvent> events) {
  std::vector<Stage> out;
  out.reserve(events.size());
  for (const LoggedEvent& e : events) out.push_back(Stage::from_event(e.tick, e.event));
  return out;
}

std::vector<Check> checks_from_run(std::span<const Checkpoint> samples) {
  std::vector<Check> out;
  out.reserve(samples.size());
  for (const Checkpoint& c : samples) out.push_back(Check::from_sample(c));
  return out;
}

std::vector<Bytes> clone_columns(const InputLog& inputs) { return inputs.columns; }

Result<RunLog> repro(const Report& report) {
  if (!report.origin) return fail("no origin: not a run (the title?)");
  Result<RunSetup> setup = report.origin->to_run_setup();
  if (!setup) return std::unexpected(std::move(setup.error()));
  if (!report.inputs) return fail("no inputs");
  const InputLog& in = *report.inputs;
  if (in.columns.empty()) return fail("no inputs ({})", in.broken.empty() ? "none" : in.broken);
  std::vector<LoggedEvent> events;
  events.reserve(in.stages.size());
  for (const Stage& s : in.stages) {
    Result<LoggedEvent> e = s.to_event();
    if (!e) return std::unexpected(std::move(e.error()));
    events.push_back(*e);
  }
  std::optional<std::string> mode;
  if (in.broken == "full" || in.broken == "rebase") mode = in.broken;
  else if (!in.broken.empty()) mode = "dropped";
  std::vector<Checkpoint> samples;
  samples.reserve(in.checks.size());
  for (const Check& c : in.checks) samples.push_back(c.to_sample());
  // The log's own checks bound what the columns may make it decode.
  return runlog::from_columns(*setup, in.steps, clone_columns(in), std::move(events), std::move(samples),
                              std::move(mode));
}

std::uint8_t Report::camera_style() const {
  std::string_view name;
  if (origin) name = camera && !camera->drone.empty() ? camera->drone : origin->drone;
  else if (camera) name = camera->drone;
  return static_cast<std::uint8_t>(camera_style::parse(name).value_or(CameraStyle::Agile));
}

}  // namespace kor::report
