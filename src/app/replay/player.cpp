/*
 * Drives playback as a three-phase machine: seek() drops the worlds and the camera and enters
 * Loading, load() rebuilds them over several frames until a shot can begin, and play() advances
 * whole ticks until the closing fade hands over to the next index. Frames rarely fall on tick
 * boundaries, so `fraction` and the poses saved by keep_previous() let position(), mech_pose() and
 * collect_draw() show a state between the last two ticks. Smoke and subjects are refreshed before
 * the camera update, because the camera is handed pointers to those shared members.
 */
#include "app/replay/player.h"

#include "render/look.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "app/match/game.h"
#include "app/replay/director.h"
#include "app/replay/step_camera.h"
#include "base/log.h"
#include "sim/common/world_event.h"
#include "sim/core/collect_instances.h"
#include "sim/core/world.h"

namespace kor::replay {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kCatchUpBudget = 0.007;  // s of a frame bringing the world up to its start
constexpr double kAheadBudget = 0.011;    // s of a frame for the look-ahead world
constexpr auto kDirectorBudget = std::chrono::nanoseconds(4'000'000);  // a frame's inline direction
constexpr float kEditWait = 10.0f;  // s a shot waits for its edit before the style films it
constexpr std::uint64_t kAhead = 240;     // ticks the look-ahead runs in front
// The fades are seconds on `timer` once a shot runs. The settle times are the least a highlight
// spends loading: 0.55 s when everything is prepared, 1.05 s when the look-ahead is still short of
// its goal.
constexpr float kFadeIn = 0.35f, kFadeOut = 0.3f, kSettle = 0.55f, kLateSettle = 1.05f;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

bool present(const Mech& m) { return m.alive || m.dying; }

const Mech* mech_by_id(const World& w, std::uint32_t id) {
  for (const Mech& m : w.mechs)
    if (static_cast<std::uint32_t>(m.id) == id) return &m;
  return nullptr;
}

// Kinds whose scene may lie far from the player; frame_subjects() leaves the player out of the
// group for them unless everything is close together. The set in highlight_speed() is narrower and
// decides timing, so the two are not interchangeable.
bool structural(HighlightKind k) {
  using K = HighlightKind;
  switch (k) {
    case K::Spotter: case K::Crushed: case K::Collapse: case K::Topple: case K::CraneDrop: case K::CarChain:
    case K::Sank: case K::Felled: case K::Lightning: case K::Lava: case K::Eruption: case K::BridgeDown:
    case K::Fell: return true;
    default: return false;
  }
}

// Steps a look-ahead world one tick and samples its smoke every fifth tick.
void sim_step(ReplayWorld& ahead, std::vector<std::pair<std::uint64_t, std::vector<SmokePuff>>>& smoke) {
  // A failed step leaves without a sample, and callers notice it by the unchanged tick.
  if (!ahead.step()) return;
  // Nothing consumes the look-ahead's events, so they are dropped here or they would pile up.
  ahead.world.events.clear();
  if (ahead.tick % 5 == 0) smoke.emplace_back(ahead.tick, smoke_puffs(ahead.world));
}

}  // namespace

Replay::Replay(std::unique_ptr<ReelStyle> s, std::vector<HighlightClip> h, std::uint64_t rev)
    : style(std::move(s)), revision(rev), highlights(std::move(h)) {}

// The drawn state lies between tick - 1 and tick: at tick 500 with fraction 0.25 the position is
// 499.25. A fraction of 1 means the current tick exactly.
double Replay::position() const {
  if (!world) return 0.0;
  return static_cast<double>(world->tick) - 1.0 + static_cast<double>(fraction);
}

ShotContext Replay::context() const { return ShotContext{&smoke, &ahead_smoke, world ? world->tick : 0}; }

void Replay::step(float dt) {
  if (paused) return;
  play_time += dt;
  timer += dt;
  // The reel's clocks above still run once it is over, but `index` no longer names a highlight, so
  // nothing below may be reached.
  if (over()) return;
  if (phase != Phase::Loading) shown += dt;
  // Made once, on the first unpaused frame that needs it, and kept across seeks, so cutting for
  // later highlights goes on while earlier ones play.
  if (!director && style->uses_director())
    director = std::make_shared<replay_director::Director>(highlights, edits);
  if (director) director->step(kDirectorBudget);
  const HighlightClip& h = highlights[static_cast<std::size_t>(index)];
  if (phase == Phase::Loading) load(h);
  else play(h, dt);
}

// Spreads the loading of a highlight over frames. Each call does a limited amount of simulation
// and returns; only when all conditions hold does it create the camera and call begin_shot().
void Replay::load(const HighlightClip& h) {
  fade = 1.0f;
  const Clock::time_point t0 = Clock::now();
  bool created = false;
  if (!world) {
    world = snapshot(h);
    // Every rebuilt world gets a revision that this player has not used before, so ground made for
    // the previous highlight is not taken for this one's.
    ++revision;
    world->world.invalidate_ground(revision);
    created = true;
  }
  // The budget is not checked before the first step, so each frame tries at least one tick even
  // when a single tick costs more than the budget.
  for (bool first = true; world->tick < h.start; first = false) {
    if (!first && seconds_since(t0) >= kCatchUpBudget) break;
    world->step();
    world->world.events.clear();
  }
  // Building the snapshot has already cost this frame time, so the look-ahead waits for the next
  // one.
  if (created) return;

  if (director) {
    SharedEdit edit = replay_director::cut_at(*director, index);
    // With a director there is no look-ahead world. The shot waits for the start tick and the
    // settle time, then for its edit, but no longer than 10 s after the seek, so a slow edit
    // cannot hold up the reel.
    if (world->tick < h.start || timer < kSettle || (!edit && timer < kEditWait)) return;
    smoke = smoke_puffs(world->world);
    if (edit) {
      camera = std::make_unique<StepCamera>(std::move(edit));
    } else {
      log::warn(kTarget, "director: highlight {} filmed without its edit", index);
      camera = style->shot(h, world->world, context());
    }
    begin_shot();
    return;
  }

  if (!ahead_world) ahead_world = snapshot(h);
  const std::uint64_t limit = std::min(h.start + kAhead, h.end);
  for (bool first = true; ahead_world->tick < limit; first = false) {
    // Measured from the same `t0` as the catch-up, so this is a shared limit: after a catch-up
    // that took 7 ms, about 4 ms remain for the look-ahead.
    if (!first && seconds_since(t0) >= kAheadBudget) break;
    const std::uint64_t before = ahead_world->tick;
    sim_step(*ahead_world, ahead_smoke);
    if (ahead_world->tick == before) break;  // its inputs ran out
  }
  const bool started = world->tick >= h.start;
  // Both cases need the world at the clip's start. A look-ahead that is slow or out of inputs only
  // delays the shot to 1.05 s; play() goes on extending it afterwards.
  const bool ready = ahead_world->tick >= limit ? started && timer >= kSettle : started && timer >= kLateSettle;
  if (!ready) return;
  smoke = smoke_puffs(world->world);
  camera = style->shot(h, world->world, context());
  begin_shot();
}

void Replay::begin_shot() {
  const HighlightClip& h = highlights[static_cast<std::size_t>(index)];
  log::info(kTarget, "replay: highlight {} of {}: {} from tick {} to {}", index + 1, highlights.size(), kind_name(h.kind),
            h.start, h.end);
  phase = Phase::Playing;
  timer = 0.0f;
  fraction = 0.0f;
  // Stores the current tick as the previous one too. Blending then has equal ends, and no pose
  // from the last highlight leaks into the first frame.
  keep_previous();
  smoke = smoke_puffs(world->world);
  // A zero `dt` tells the new camera that this is its first update.
  frame(h, 0.0f);
}

void Replay::frame(const HighlightClip& h, float dt) {
  const double at = position();
  const Pose pose = mech_pose(static_cast<std::uint32_t>(world->world.player().id));
  // Set before the subject is chosen, as it is the fallback for a highlight without moments, and
  // frame_subjects() reads both points.
  player_point = pose.body;
  subject_point = current_subject(h, at).value_or(player_point);
  frame_subjects(h, at);
  if (camera) {
    const ShotFrame f{pose, player_point, subject_point, &subjects, world->tick, dt, play_time, aspect};
    camera->update(world->world, context(), f);
  }
}

void Replay::play(const HighlightClip& h, float dt) {
  // 1 is fully faded. Playing runs from 1 down to 0, Closing back up to 1, each on a timer
  // restarted at the phase change.
  fade = phase == Phase::Playing ? 1.0f - std::min(timer / kFadeIn, 1.0f) : std::min(timer / kFadeOut, 1.0f);
  speed = style->speed(h, position());
  // Carries the unused part of a tick over to the next frame. At speed 0.82 and 60 frames a
  // second, a fraction of 0 becomes 0.82 with no tick run; the next frame gives 1.64, which runs
  // one tick and leaves 0.64.
  double x = speed * static_cast<double>(dt) * 60.0 + static_cast<double>(fraction);
  const std::uint64_t left = h.end > world->tick ? h.end - world->tick : 0;
  const double whole = std::floor(x);
  // Converting a double beyond the integer's range is undefined, so huge values are pinned to the
  // maximum before the cast.
  const std::uint64_t wanted =
      whole <= 0.0 ? 0
      : whole >= static_cast<double>(std::numeric_limits<std::uint64_t>::max()) ? std::numeric_limits<std::uint64_t>::max()
                                                                                   : static_cast<std::uint64_t>(whole);
  const std::uint64_t n = std::min(left, wanted);
  for (std::uint64_t i = 0; i < n; ++i) {
    x -= 1.0;
    // Only the state just before the last tick is needed for blending, so the copy is made once
    // however many ticks the frame runs.
    if (i + 1 == n) keep_previous();
    if (!world->step()) {
      x = 0.0;
      break;
    }
    after_tick(h);
  }
  fraction = world->tick < h.end ? static_cast<float>(std::clamp(x, 0.0, 1.0)) : 1.0f;

  if (ahead_world) {
    const std::uint64_t limit = std::min(world->tick + kAhead, h.end);
    // Up to six ticks a frame let a look-ahead that started short gain on the playing world
    // without one long frame.
    for (int i = 0; i < 6 && ahead_world->tick < limit; ++i) {
      const std::uint64_t before = ahead_world->tick;
      sim_step(*ahead_world, ahead_smoke);
      if (ahead_world->tick == before) break;
    }
  }
  // The newest sample at or before the current tick stays first.
  const auto later = std::ranges::upper_bound(ahead_smoke, world->tick, {},
                                              &std::pair<std::uint64_t, std::vector<SmokePuff>>::first);
  // With samples at 100, 105 and 110 and the world at 107, `later` points at 110, so 100 goes and
  // 105 stays as the smoke that holds now.
  if (later != ahead_smoke.begin()) ahead_smoke.erase(ahead_smoke.begin(), later - 1);
  smoke = smoke_puffs(world->world);
  frame(h, dt);

  const double at = position();
  if (phase == Phase::Closing) {
    // seek() destroys the world and the camera, so it has to remain the last thing done in the
    // frame.
    if (timer >= kFadeOut) seek(index + 1);
  } else if (world->tick >= h.end ||
             (static_cast<double>(h.end) - at) / 60.0 / std::max(speed, 0.05) < static_cast<double>(kFadeOut)) {
    // Closing starts when the real time left drops below the fade-out, so the picture is gone as
    // the clip ends. At speed 0.82 that is under 14.76 ticks from the end.
    phase = Phase::Closing;
    timer = 0.0f;
  }
}

void Replay::after_tick(const HighlightClip& h) {
  World& w = world->world;
  const std::uint64_t tick = world->tick;
  const auto it = std::ranges::find(h.trail, tick, &TrailPoint::tick);
  if (it != h.trail.end()) {
    const Vec3 now = w.player().pos;
    const Vec3 was = it->position;
    // Compared exactly, not within a tolerance: the re-simulation is meant to repeat the run, so
    // the smallest difference counts. `diverged` keeps later ones out of the log.
    const bool same = now.x == was.x && now.y == was.y && now.z == was.z;
    if (!same && !diverged) {
      log::warn(kTarget, "replay: {} went another way at step {} ({:.2f} m off)", kind_name(h.kind), tick,
                glm::length(now - was));
      diverged = true;
    }
  }
  std::vector<WorldEvent> fresh = std::move(w.events);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly before the next
  // tick adds to it.
  w.events.clear();
  for (const WorldEvent& e : fresh) {
    const std::uint8_t kind = e.kind();
    const Vec3 at{e.f32_at(4), e.f32_at(8), e.f32_at(12)};
    // Sound kinds are queued for the outside reader of `events`; impacts and blasts shake the
    // camera here, impacts at 0.6 of their strength.
    if (kind < event_kind::kSoundCount) events.push_back(e);
    else if (kind == event_kind::kImpact && camera) camera->shake(at, 0.6f * e.f32_at(16));
    else if (kind == event_kind::kBlast && camera) camera->shake(at, e.f32_at(16));
  }
}

void Replay::seek(std::uint64_t i) {
  index = i;
  shown = 0.0f;
  phase = Phase::Loading;
  timer = 0.0f;
  world.reset();
  camera.reset();
  ahead_world.reset();
  ahead_smoke.clear();
  fade = 1.0f;
}

void Replay::previous() {
  const std::uint64_t back = index > 0 ? index - 1 : 0;
  // `shown` counts only time outside Loading. Going back within the first second reaches the
  // highlight before, later it restarts this one. From the end of a reel of three, index 3 leads
  // to 2.
  const std::uint64_t j = phase == Phase::Loading || shown < 1.0f ? back : index;
  seek(std::min<std::uint64_t>(highlights.size(), j));
}

std::pair<bool, std::uint64_t> Replay::vote(std::uint8_t value) {
  const auto i = static_cast<std::size_t>(index);
  // Voting stays open while Closing, although `timer` restarts there. An entry of 2 is still free,
  // and any other value blocks a second vote.
  const bool refused = over() || phase == Phase::Loading || (phase == Phase::Playing && timer < 1.0f) ||
                       (i < votes.size() && votes[i] != 2);
  if (refused) return {false, index};
  if (votes.size() < highlights.size()) votes.resize(highlights.size(), 2);
  votes[i] = value;
  last_vote = std::pair{index, play_time};
  return {true, index};
}

std::vector<SharedEdit> Replay::cuts() const {
  return director ? replay_director::results(*director) : edits;
}

Pose Replay::mech_pose(std::uint32_t id) const {
  if (!world) return {};
  const Mech* m = mech_by_id(world->world, id);
  if (!m) return {};
  const Pose now{m->pos, m->body_point()};
  const auto was = prev_mechs.find(id);
  // A mech that moved 5 or more between ticks was relocated rather than walking, and blending
  // would slide it across the map. The negated test also sends a NaN distance to the current pose.
  if (was == prev_mechs.end() || !(glm::length(was->second.position - now.position) < 5.0f)) return now;
  const float f = fraction;
  return Pose{was->second.position * (1.0f - f) + now.position * f, was->second.body * (1.0f - f) + now.body * f};
}

std::optional<Vec3> Replay::current_subject(const HighlightClip& h, double at) const {
  if (h.moments.empty()) return std::nullopt;
  const HighlightMoment* m = &h.moments.back();
  for (const HighlightMoment& x : h.moments)
    if (static_cast<double>(x.tick) + 90.0 > at) {
      m = &x;
      break;
    }
  // For a kill, `value` is looked up as a mech id, and the subject follows that mech while it
  // lives or is dying. Otherwise the recorded place is used.
  if (m->killed == 1 && world)
    if (const Mech* mech = mech_by_id(world->world, m->value); mech && present(*mech)) return mech_pose(m->value).body;
  return m->position;
}

void Replay::frame_subjects(const HighlightClip& h, double at) {
  subjects.clear();
  subjects.push_back(subject_point);
  for (const HighlightMoment& m : h.moments) {
    const double offset = (static_cast<double>(m.tick) - at) / 60.0;
    // Keeps moments from 1.5 s past to 3 s ahead, in simulated time, so the camera can widen
    // before the next one happens.
    if (offset < -1.5 || offset > 3.0) continue;
    const Mech* mech = m.killed == 1 && world ? mech_by_id(world->world, m.value) : nullptr;
    subjects.push_back(mech && present(*mech) ? mech_pose(m.value).body : m.position);
  }
  const bool near = std::ranges::all_of(subjects, [this](Vec3 p) { return glm::length(p - player_point) < 45.0f; });
  if (!structural(h.kind) || near) subjects.push_back(player_point);
}

void Replay::keep_previous() {
  prev_mechs.clear();
  if (!world) return;
  std::vector<DrawInstance> list;
  world::collect_instances(world->world, list);
  prev_instances.remember(list);
  for (const Mech& m : world->world.mechs)
    prev_mechs[static_cast<std::uint32_t>(m.id)] = Pose{m.pos, m.body_point()};
}

void Replay::collect_draw(std::vector<DrawInstance>& out) const {
  if (!world) return;
  const std::size_t first = out.size();
  world::collect_instances(world->world, out);
  // Blends only the instances appended here; whatever the caller already had in `out` is left as
  // it was.
  prev_instances.blend(std::span<DrawInstance>(out).subspan(first), fraction);
}

std::optional<Listener> Replay::view_center() const {
  if (!camera) return std::nullopt;
  const Vec3 eye = camera->eye(), target = camera->target();
  const Vec3 d = target - eye;
  // The view direction turned a quarter in the ground plane: looking along -z gives +x. A view
  // straight up or down has no such direction and falls back to +x.
  Vec3 right{-d.z, 0.0f, d.x};
  const float length = glm::length(right);
  right = length > 0.0f && std::isfinite(length) ? right / length : Vec3{1.0f, 0.0f, 0.0f};
  return Listener{(eye + target) * 0.5f, right, static_cast<float>(speed)};
}

std::optional<game::CameraView> Replay::camera_view(float a) const {
  if (!world || !camera) return std::nullopt;
  // Follows position(): one tick behind the world's clock plus the fraction.
  const double time = world->world.time - 1.0 / 60.0 + static_cast<double>(fraction) / 60.0;
  return camera->view(a, static_cast<float>(time), play_time);
}

void Replay::apply_grade(render::Look& look) const {
  if (!camera || phase == Phase::Loading) return;
  const auto [exposure, bloom] = camera->grade();
  look.exposure *= exposure;
  look.bloom *= bloom;
}

float Replay::progress() const {
  if (over()) return 1.0f;
  if (phase == Phase::Loading) return 0.0f;
  const HighlightClip& h = highlights[static_cast<std::size_t>(index)];
  // Signed arithmetic and a span of at least 1 keep an empty clip from dividing by zero. The first
  // frame lies one tick before the start, which the clamp turns into 0.
  const double span = std::max(static_cast<double>(h.end) - static_cast<double>(h.start), 1.0);
  return static_cast<float>(std::clamp((position() - static_cast<double>(h.start)) / span, 0.0, 1.0));
}

float Replay::caption_ramp() const {
  if (over() || phase == Phase::Loading) return 0.0f;
  if (phase == Phase::Closing) return 1.0f;
  const HighlightClip& h = highlights[static_cast<std::size_t>(index)];
  if (h.moments.empty()) return 0.0f;
  const double at = position();
  const auto last = static_cast<double>(h.moments.back().tick);
  // The ramp starts 48 ticks after the last moment and takes 48 more: for a moment at 1000 it is 0
  // at 1048, 0.5 at 1072 and 1 at 1096.
  const double u = std::clamp((at - (last + 48.0)) / 48.0, 0.0, 1.0);
  const double a = u * u * (3.0 - 2.0 * u);
  const double r = (static_cast<double>(h.end) - at) / 60.0 / std::max(speed, 0.05);
  // A second ramp brings the caption in as the real time left falls from 2.1 s to 1.5 s, for clips
  // that end soon after their last moment. The larger ramp wins, unless this one is NaN.
  const double b = 1.0 - std::clamp((r - 1.5) / 0.6, 0.0, 1.0);
  return static_cast<float>(std::isnan(b) ? a : std::max(a, b));
}

std::vector<SmokePuff> smoke_puffs(const World& world) {
  std::vector<SmokePuff> out;
  for (const fx::Particle& p : world.fx.billow.particles) {
    if (p.frozen != 0 || p.life <= 0.0f) continue;
    // `t` is the share of life left, so density thins out and the threshold moves from
    // `erosion_start` to `erosion_end` as it runs down.
    const float t = p.life_total > 0.0f ? p.life / p.life_total : 1.0f;
    const float f = p.fade_in > 0.0f ? std::min(p.age / p.fade_in, 1.0f) : 1.0f;
    const float density = std::pow(t, p.fade_power) * f * p.alpha;
    const float radius = p.size * 0.5f;
    // Faint or tiny puffs are left out; written as a negation so that NaN values are dropped too.
    if (!(density > 0.03f && radius > 0.3f)) continue;
    out.push_back(SmokePuff{p.position.x, p.position.y, p.position.z, radius, density,
                            t * (p.erosion_start - p.erosion_end) + p.erosion_end});
  }
  return out;
}

std::vector<float> fill_levels(std::size_t count, std::size_t n, float x) {
  std::vector<float> out(count, 0.0f);
  // For five entries, n = 2 and x = 0.4 the result is 1, 1, 0.4, 0, 0.
  for (std::size_t i = 0; i < count; ++i) out[i] = i < n ? 1.0f : i == n ? std::clamp(x, 0.0f, 1.0f) : 0.0f;
  return out;
}

float smoothstep(float a, float b, float x) {
  // `a` and `b` must differ. With `a` above `b` the curve falls instead: from 1 to 0, x = 0.25
  // gives t = 0.75 and a result of about 0.84.
  const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

}  // namespace kor::replay
