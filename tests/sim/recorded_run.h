#pragma once
// A recorded tick as the match flow runs it, and a world with something for the
// physics to do, shared by the recorder and replay tests.
#include <vector>

#include "loose_box.h"
#include "sim/recorder.h"
#include "sim/replay.h"
#include "sim/world.h"

namespace kor::test {

// The recorder around one tick; `extra` stands in for what the tick's stages append.
inline void recorded_tick(Recorder& r, World& w, const TickInput& in, bool step = true,
                          const std::vector<WorldEvent>& extra = {}) {
  const std::size_t first = w.events.size();
  r.record(w, in);
  if (step) replay::apply_and_step(in, w);
  w.events.insert(w.events.end(), extra.begin(), extra.end());
  r.record_tick_samples(w, first);
}

// Loose boxes dropped beside the player, spinning, so that bodies move for seconds.
inline void drop_spinning_boxes(World& w, int count) {
  const Vec3 base = w.player().pos + Vec3{6.0f, 0.0f, 0.0f};
  for (int i = 0; i < count; ++i) {
    BodyDesc d;
    d.pose.translation = base + Vec3{0.4f * static_cast<float>(i % 3), 2.0f + 1.3f * static_cast<float>(i), 0.0f};
    d.pose.rotation = glm::quat(0.9950042f, 0.0f, 0.0998334f, 0.0f);
    d.linvel = Vec3{1.5f * static_cast<float>(i % 2) - 0.7f, 0.0f, 0.9f};
    d.angvel = Vec3{0.0f, 2.0f, 1.0f};
    add_loose_box(w.physics, d);
  }
}

// Inputs that change a little every tick.
inline TickInput varied(int tick) {
  TickInput in;
  in.move_x = 0.01f * static_cast<float>(tick % 37);
  in.move_z = 0.5f;
  in.cam_target = Vec3{24.0f + 0.2f * static_cast<float>(tick), 0.0f, 58.0f};
  in.cam_pos = Vec3{24.0f, 40.0f, 100.0f};
  in.yaw = 0.3f;
  return in;
}

}  // namespace kor::test
