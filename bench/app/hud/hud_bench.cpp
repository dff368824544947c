// The HUD of a busy frame: sixteen bots of a running wave beside the player, two of them locking
// on and two of them a tether pair, three shells coming down, a part aimed at, a two-line caption
// and a banner, drawn into the toolkit's "osd" layer with the minimap. Counters: the painter's
// commands (on the recording painter) and the layer's ImGui vertices. Also the minimap's relief,
// built and handed to the texture registry as on a change of map, and the search for the rows
// under the mech on a crowded small screen.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "app/hud/hud.h"
#include "app/hud/minimap.h"
#include "app/match/game.h"
#include "app/ui/context.h"
#include "app/ui/recording.h"
#include "app/ui/textures.h"
#include "app/ui/ui.h"
#include "sim/core/world.h"

namespace kor::hud {
namespace {

constexpr std::uint32_t kW = 1280, kH = 720;

std::unique_ptr<game::Game> busy_game(benchmark::State& state) {
  auto made = game::make_game(Map::Valley);
  if (!made) {
    state.SkipWithError(made.error().message.c_str());
    return nullptr;
  }
  std::unique_ptr<game::Game> g = std::move(*made);
  game::start(*g);
  for (int i = 0; i < 3; ++i) game::frame(*g, 1.0 / 60.0, kW, kH, {});
  World& w = g->world;
  const Mech proto = w.player();
  w.run_phase = RunPhase::Wave;
  for (int i = 0; i < 16; ++i) {
    Mech m = proto;
    m.id = 100 + i;
    m.is_player = false;
    m.pos.x += -40.0f + 5.0f * static_cast<float>(i);
    m.pos.z += (i % 2 ? 12.0f : -12.0f);
    m.role.emplace();
    if (i < 2) {
      m.role->charge_total = 2.0f;
      m.role->attack_timer = 0.6f + 0.5f * static_cast<float>(i);
    }
    if (i == 14 || i == 15) {
      m.kind = BotKind::Tether;
      m.role->group = 3;
    }
    w.mechs.push_back(m);
    w.wave_ids.push_back(m.id);
  }
  for (int i = 0; i < 3; ++i) {
    Lob l;
    l.landing = proto.pos + Vec3{-10.0f + 10.0f * static_cast<float>(i), 0.0f, -20.0f};
    l.elapsed = 0.4f * static_cast<float>(i);
    l.flight_time = 2.0f;
    w.lobs.push_back(l);
  }
  w.player().heat = 0.6f;
  w.player().fuel = 0.5f;
  g->aim_hit = {100, w.mechs.back().hit_spheres()[0].tag};
  g->radio.clock = 5;
  g->radio.current.emplace();
  g->radio.current->text = "Two of them are locking on. Break the line of sight behind the rocks to the north.";
  g->radio.current->priority = 3;
  g->radio.shown.emplace();
  g->radio.shown->at = 4;
  return g;
}

void BM_HudBusyFrame(benchmark::State& state) {
  auto g = busy_game(state);
  if (!g) return;
  HudInput in;
  in.banner = "Signal found";
  in.banner_alpha = 1;
  ui::Ui ui;
  std::size_t vertices = 0;
  for (auto _ : state) {
    ui.begin_frame(kW, kH, 1.0f, 1.0 / 60);
    draw(ui.context(), *g, in, kW, kH, 1.0f);
    benchmark::DoNotOptimize(in.threat_points.data());
    state.PauseTiming();
    vertices = 0;
    for (const ImDrawList* list : ui.context().draw_lists(ui::Order::Background))
      vertices += static_cast<std::size_t>(list->VtxBuffer.Size);
    ui.end_frame();
    state.ResumeTiming();
  }
  ui::RecordingPainter rec(&ui.context().text(), {0, 0, kW, kH});
  paint(rec, {0, 0, kW, kH}, 0, *g, in, kW, kH, 1.0f);
  state.counters["commands"] = static_cast<double>(rec.shapes.size());
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_HudBusyFrame)->Unit(benchmark::kMicrosecond);

// The port at 480 x 270 with the mech beside the position lines and two darts with their labels
// and a kind's glyph down from the top edge: nothing within 48 points of the mech is clear, so the
// search goes on over the whole frame.
void BM_StatusAnchorCrowded(benchmark::State& state) {
  const ui::Rect frame{22, 18, 458, 252};
  const ui::Rect rows[] = {{-33, 45.5f, 33, 50.5f}, {-57, 51.6f, 57, 65.4f}, {-16, 63.6f, 16, 77.4f}};
  const StatusRoom room{frame,
                        {{42, 24.9f, 170.6f, 45.5f}, {256.2f, 24.9f, 466, 45.5f}, {42, 223.5f, 175.9f, 244},
                         {42, 206.7f, 150.5f, 227.2f}, {347.5f, 223.5f, 438, 244}, {355.3f, 206.1f, 438, 226.6f},
                         {384, 188.7f, 438, 209.2f}, {368.2f, 163.3f, 438, 183.8f}, {272, 185.8f, 438, 193.8f},
                         {239.8f, 171.8f, 286.2f, 203.8f}, {42, 100.4f, 154, 200.4f}, {175.7f, 47.9f, 304.3f, 64.5f},
                         {90.1f, 48.4f, 111.8f, 70}, {107.8f, 60.7f, 130.2f, 74.4f}, {133, 48.4f, 155, 70.2f},
                         {150.9f, 60.9f, 173.5f, 74.7f}, {156.2f, 76.7f, 168.2f, 88.7f}, {230.2f, 125.2f, 249.8f, 144.8f}}};
  ui::Vec2 at;
  for (auto _ : state) {
    at = status_anchor({148, 174.6f}, rows, room);
    benchmark::DoNotOptimize(at);
  }
  state.counters["aside"] = at.x - 148;
}
BENCHMARK(BM_StatusAnchorCrowded)->Unit(benchmark::kMicrosecond);

void BM_MinimapRelief(benchmark::State& state) {
  auto made = World::create(static_cast<Map>(state.range(0)), false);
  if (!made) {
    state.SkipWithError(made.error().message.c_str());
    return;
  }
  ui::TextureRegistry textures;
  for (auto _ : state) {
    const ui::TextureId id = textures.add(kReliefSide, kReliefSide);
    textures.find(id)->rgba = relief_image(*made);
    textures.touch(id);
    benchmark::DoNotOptimize(textures.find(id)->rgba.data());
    textures.remove(id);
  }
}
BENCHMARK(BM_MinimapRelief)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kor::hud
