// The HUD of a busy frame: sixteen bots of a running wave beside the player, two of them locking
// on and two of them a tether pair, three shells coming down, a part aimed at, a two-line caption
// and a banner, drawn into the toolkit's "osd" layer with the minimap. Counters: the painter's
// commands (on the recording painter) and the layer's ImGui vertices. Also the minimap's relief,
// built and handed to the texture registry as on a change of map.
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
