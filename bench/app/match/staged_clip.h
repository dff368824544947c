#pragma once
// A highlight to time the reel with: a staged collapse 330 ticks into a quiet run on a map.
#include "sim/core/recorder.h"
#include "sim/core/replay.h"
#include "sim/core/world.h"

namespace kor::bench {

// The clip of that collapse, its keyframe at 150.
inline HighlightClip staged_collapse_clip(Map map) {
  World w = *World::create(map, false);
  Recorder r;
  TickInput in;
  while (r.finished.empty()) {
    const std::size_t first = w.events.size();
    r.record(w, in);
    replay::apply_and_step(in, w);
    if (r.tick == 330) w.events.push_back(WorldEvent::highlight(highlight::kBuildingCollapse).put_f32(20, 1.0f));
    r.record_tick_samples(w, first);
  }
  return r.finished.front();
}

}  // namespace kor::bench
