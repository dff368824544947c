// The frame's culling of its draw list: a city frame with the player and sixteen bots, seen from
// a drone behind the player, with the near shadow box; kept instances sorted nearest first.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "render/cull.h"
#include "render/ground/cascades.h"
#include "sim/core/collect_instances.h"
#include "sim/core/world.h"

namespace {

using namespace kor;

void BM_ByDistanceCityFrame(benchmark::State& state) {
  auto made = World::create(Map::City, false);
  if (!made) {
    state.SkipWithError(made.error().message.c_str());
    return;
  }
  World& w = *made;
  const Vec3 p = w.player().pos;
  // Sixteen bots in a 4 by 4 grid ahead of the player, 12 apart: x offsets -18, -6, 6 and 18, z
  // offsets -20, -32, -44 and -56. Bot 6 is in column 2, row 1, so it stands at x + 6, z - 32.
  for (int i = 0; i < 16; ++i)
    w.spawn_enemy(BotKind::Standard, p.x + 12.0f * static_cast<float>(i % 4) - 18.0f,
                  p.z - 20.0f - 12.0f * static_cast<float>(i / 4));
  std::vector<DrawInstance> list;
  world::collect_instances(w, list);

  const glm::vec3 eye(p.x, p.y + 9.0f, p.z + 16.0f), target(p.x, p.y + 2.0f, p.z - 20.0f);
  const glm::mat4 view = glm::lookAt(eye, target, glm::vec3(0, 1, 0));
  glm::mat4 proj(0.0f);
  // A 60 degree vertical field of view at 16:9, since 1.7320508 is 1 / tan(30°). The last two
  // terms give a reversed depth with no far plane: depth is 0.1 / distance, so 1 at 0.1, 0.01 at
  // 10, and falling towards 0 far away.
  proj[0][0] = 1.7320508f / 1.7777778f;
  proj[1][1] = 1.7320508f;
  proj[2][3] = -1.0f;
  proj[3][2] = 0.1f;
  render::Camera cam;
  std::copy_n(glm::value_ptr(view), 16, cam.view.begin());
  std::copy_n(glm::value_ptr(proj), 16, cam.proj.begin());
  cam.pos = {eye.x, eye.y, eye.z};
  cam.focus = {target.x, target.y, target.z};
  render::Mat4 view_proj;
  std::copy_n(glm::value_ptr(proj * view), 16, view_proj.begin());
  const auto planes = render::frame::side_planes(view_proj);
  render::frame::Visibility seen;
  seen.planes = planes;
  // The shadow box is worked out from the camera, so cam must be filled in before this.
  seen.near = render::cascades::near_cascade(cam, {0.4f, 0.43f, 0.8f}, 2048);

  // Kept outside the loop so its memory can be reused between passes, and so the last pass's count
  // can be reported.
  std::vector<render::frame::Ranked> ranked;
  for (auto _ : state) {
    render::frame::by_distance(list, seen, cam, ranked);
    render::frame::sort_nearest_first(ranked);
    benchmark::DoNotOptimize(ranked.data());
  }
  state.counters["instances"] = static_cast<double>(list.size());
  state.counters["kept"] = static_cast<double>(ranked.size());
}
BENCHMARK(BM_ByDistanceCityFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
