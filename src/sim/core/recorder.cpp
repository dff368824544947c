/*
 * Keeps rolling rings of keyframes, inputs, samples, wind and trail, and cuts scored clips out of
 * them. In each tick record() must come first, storing the input and any keyframe under the
 * current tick; record_tick_samples() then measures the result, turns new events into moments and
 * advances the tick. Inputs and samples share one base, first_tick, so entry i of either belongs
 * to tick first_tick + i. A moment joins an open clip or opens one, and a clip past its grace time
 * goes through collect_events() into the finished list.
 */
#include "sim/core/recorder.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "sim/core/world.h"

namespace kor {
namespace {

using namespace recorder;

// A copy of the world without its event list, which can be long and which no
// keyframe needs; the list is moved aside rather than copied and cleared.
std::shared_ptr<const World> keyframe_copy(World& w) {
  std::vector<WorldEvent> events = std::exchange(w.events, {});
  auto copy = std::make_shared<const World>(w);
  w.events = std::move(events);
  return copy;
}

// Ticks the walk back from a moment looks at when it opens a clip.
constexpr std::int64_t kLeadNear = 60, kLeadFar = 150, kLeadPad = 30;
constexpr int kQuietTicks = 22;
// The activity above which a tick is busy, both for the lead-in and for extending clips. Motion of
// 0.6 alone gives exactly 0.3 and is still quiet.
constexpr float kActive = 0.3f;

}  // namespace

void Recorder::record(World& world, const TickInput& input) {
  if (log) log->sample(input, world);

  if (force_keyframe != 0 || tick % kKeyframeEvery == 0) {
    force_keyframe = 0;
    // Cleared in the live world before the copy is made, so the live run and a replay from the
    // keyframe go on from the same state. The copy also precedes this tick's input, which a replay
    // applies first.
    world.physics.clear_pipeline_cache();
    keyframes.push_back(Keyframe{keyframe_copy(world), tick});
    while (keyframes.size() > kKeyframesHeld) keyframes.pop_front();
  }
  if (inputs.empty()) first_tick = tick;

  inputs.push_back(input);
  while (inputs.size() > kInputsHeld) {
    // Input, sample and first_tick move together; dropping one alone would shift every later
    // lookup by a tick.
    inputs.pop_front();
    if (!samples.empty()) samples.pop_front();
    ++first_tick;
  }

  if (tick % kWindEvery == 0) {
    if (air::SharedSnapshot snap = air::clone_field(world.air)) winds.push_back(WindEntry{tick, std::move(snap)});
    // An open clip may hold a keyframe already gone from the ring, so clips count too. With winds
    // at 0, 30 and 60 and 45 needed, 0 is dropped and 30 stays.
    std::uint64_t needed = tick;
    for (const Keyframe& k : keyframes) needed = std::min(needed, k.tick);
    for (const HighlightClip& c : clips) needed = std::min(needed, c.keyframe.tick);
    // Keep the newest snapshot at or before the oldest keyframe: it blends into the next.
    while (winds.size() > 1 && winds[1].tick <= needed) winds.pop_front();
  }

  if (tick % kTrailEvery == 0) {
    trail.push_back(TrailPoint{tick, world.player().pos});
    // Ticks are unsigned, so early in a run the plain subtraction would wrap round.
    const std::uint64_t from = tick >= kTrailSpan ? tick - kTrailSpan : 0;
    while (!trail.empty() && trail.front().tick < from) trail.pop_front();
  }
}

// Null for a tick outside the ring. The pointer leads into the ring, so use it before samples are
// added or dropped.
const IntensitySample* Recorder::sample_at(std::uint64_t t) const {
  if (t < first_tick || t - first_tick >= samples.size()) return nullptr;
  return &samples[static_cast<std::size_t>(t - first_tick)];
}

void Recorder::record_tick_samples(const World& world, std::size_t first_event) {
  if (world.mechs.empty()) return;
  const Mech& player = world.player();

  // Must read last_hull before the next line overwrites it, or no hull loss would show.
  const IntensitySample sample = highlight::sample_of(world, last_hull);
  last_hull = player.hull;
  // Sample i belongs to input i; a tick without samples counts as quiet.
  while (samples.size() + 1 < inputs.size()) samples.push_back(IntensitySample{});
  samples.push_back(sample);
  while (samples.size() > inputs.size()) samples.pop_front();

  std::erase_if(stomped, [this](const StompMark& s) { return tick - s.tick >= highlight::kStompMemory; });

  highlight::MomentContext ctx;
  ctx.tick = tick;
  ctx.player_alive = player.alive;
  ctx.body_point = player.body_point();
  ctx.in_action = highlight::in_action(world);
  ctx.slowmo = !inputs.empty() && inputs.back().slowmo != 0;
  ctx.stomped = &stomped;
  for (std::size_t i = first_event; i < world.events.size(); ++i) {
    const std::optional<HighlightMoment> m = highlight::moment_of(world.events[i], ctx);
    if (!m) continue;
    bool joined = false;
    // Newest clip first, and the first one not yet past its grace time decides. If the moment
    // would stretch it too far, older clips are not tried: a clip starting at 1000 takes a moment
    // at 1390 but not at 1391.
    for (auto c = clips.rbegin(); c != clips.rend(); ++c) {
      if (c->end + highlight::kGrace <= m->tick) continue;
      if (c->start + highlight::kMaxJoinSpan >= m->tick + highlight::kTail) {
        c->add_moment(*m);
        joined = true;
      }
      break;
    }
    if (!joined) open_clip(world, *m);
  }

  extend_busy_clips();

  ++tick;
  // Uses the advanced tick: a clip ending at 500 is finished once tick reaches 620. After an
  // erase, i stays put because the next clip has moved into its place.
  for (std::size_t i = 0; i < clips.size();) {
    if (clips[i].end + highlight::kGrace > tick) {
      ++i;
      continue;
    }
    HighlightClip done = std::move(clips[i]);
    clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(i));
    collect_events(std::move(done));
  }
}

void Recorder::open_clip(const World& world, const HighlightMoment& m) {
  // Lead in from the last busy tick before the moment, so the clip shows the build-up.
  const auto x = static_cast<std::int64_t>(m.tick);
  // With nothing busy found the lead is 60 + 30 = 90 ticks. A busy tick 100 back gives 130, and
  // one 140 back is held to 150.
  std::int64_t busy = x - kLeadNear;
  const std::int64_t lowest = std::max({x - kLeadFar, std::int64_t{0}, static_cast<std::int64_t>(first_tick)});
  int quiet = 0;
  for (std::int64_t l = x - kLeadNear; l >= lowest; --l) {
    const IntensitySample* s = sample_at(static_cast<std::uint64_t>(l));
    if (!s) continue;
    if (highlight::activity(*s) > kActive) {
      busy = l;
      quiet = 0;
    } else if (++quiet >= kQuietTicks) {
      break;
    }
  }
  const std::int64_t lead = std::clamp(x - busy + kLeadPad, kLeadNear, kLeadFar);
  std::int64_t start = std::max<std::int64_t>(x - lead, 0);

  // Clips do not overlap: the one that ends last gives way, but keeps its last moment.
  HighlightClip* before = nullptr;
  for (HighlightClip& c : clips)
    if (!before || c.end >= before->end) before = &c;
  std::optional<std::int64_t> cut;
  if (before && start < static_cast<std::int64_t>(before->end)) {
    const auto last = static_cast<std::int64_t>(before->moments.back().tick);
    // For a moment at 1000 and a wanted start of 910, a last moment at 900 puts the cut at 960,
    // and one at 950 puts it at 980. One at 980 would give 1010, past the moment, so no clip
    // opens.
    start = std::min(x - kLeadPad, std::max(start, last + 2 * kLeadPad));
    start = std::max(start, last + kLeadPad);
    cut = start;
  }
  for (const HighlightClip& c : finished) start = std::max(start, static_cast<std::int64_t>(c.end));
  if (start > x || keyframes.empty()) return;
  // Only a clip that opens takes ticks from the one before it.
  if (cut) before->end = static_cast<std::uint64_t>(*cut);

  // The newest keyframe at or before the start; if all are later, the oldest is used and the start
  // moves up to it.
  const Keyframe* key = &keyframes.front();
  for (const Keyframe& k : keyframes)
    if (static_cast<std::int64_t>(k.tick) <= start) key = &k;
  HighlightClip clip;
  clip.keyframe = *key;
  clip.start = clip.end = std::max(static_cast<std::uint64_t>(start), key->tick);
  clip.wave = world.wave;
  clip.run_clock = world.run_clock;
  clip.add_moment(m);
  clips.push_back(std::move(clip));
}

void Recorder::extend_busy_clips() {
  const std::size_t n = std::min<std::size_t>(highlight::kBusyWindow, samples.size());
  if (n == 0) return;
  float sum = 0.0f;
  for (std::size_t i = samples.size() - n; i < samples.size(); ++i) sum += highlight::activity(samples[i]);
  if (!(sum / static_cast<float>(n) > kActive)) return;
  const std::uint64_t reach = tick + highlight::kBusyWindow;
  // A clip already over is not revived. At tick 1000 an end of 1010 moves to 1024, or to 1020 if
  // the clip began at 300; the outer max keeps the length limit from shortening it.
  for (HighlightClip& c : clips)
    if (c.end > tick && c.end <= reach) c.end = std::max(c.end, std::min(c.start + highlight::kMaxLength, reach));
}

void Recorder::collect_events(HighlightClip clip) {
  ++finished_count;
  const std::uint64_t key = clip.keyframe.tick;
  // The clip is dropped unless the ring holds every input from its keyframe to its end, as a
  // replay needs them without gaps. finished_count has counted it all the same.
  if (key < first_tick || clip.end > first_tick + inputs.size()) return;

  const auto at = [this](std::uint64_t t) { return static_cast<std::ptrdiff_t>(t - first_tick); };
  clip.inputs.assign(inputs.begin() + at(key), inputs.begin() + at(clip.end));
  clip.trail.clear();
  for (const TrailPoint& p : trail)
    if (p.tick >= key && p.tick < clip.end) clip.trail.push_back(p);
  clip.samples.clear();
  for (std::uint64_t t = key; t < clip.end; ++t) {
    const IntensitySample* s = sample_at(t);
    clip.samples.push_back(s ? *s : IntensitySample{});
  }
  // Starts at the last snapshot not after the keyframe, so the wind is known from the first
  // replayed tick.
  std::size_t from = 0;
  for (std::size_t i = 0; i < winds.size(); ++i)
    if (winds[i].tick <= key) from = i;
  clip.winds.assign(winds.begin() + static_cast<std::ptrdiff_t>(from), winds.end());

  if (clip.start >= clip.end) return;
  clip.score_samples();
  finished.push_back(std::move(clip));
  if (finished.size() > highlight::kMaxFinished) {
    // The new clip competes too and may be the one removed; on equal scores the earliest in the
    // list goes.
    auto lowest = finished.begin();
    for (auto it = finished.begin(); it != finished.end(); ++it)
      if (it->score < lowest->score) lowest = it;
    finished.erase(lowest);
  }
}

void Recorder::drain_events() {
  std::vector<HighlightClip> open = std::exchange(clips, {});
  for (HighlightClip& c : open) {
    // Ticks from here on have no input yet, and a later end would make collect_events drop the
    // clip. The rings are cleared only after the loop because it copies from them.
    c.end = std::min(c.end, tick);
    collect_events(std::move(c));
  }
  keyframes.clear();
  inputs.clear();
}

void Recorder::rebase() {
  if (log && !log->name) log->name = "rebase";
  keyframes.clear();
  // Unlike drain_events, this discards open clips unfinished; finished ones stay. The forced
  // keyframe lets clips open again without waiting for the next regular one.
  clips.clear();
  inputs.clear();
  samples.clear();
  winds.clear();
  force_keyframe = 1;
}

}  // namespace kor
