#pragma once
// A run to draw the HUD over: a game in a wave run on a map, its camera settled on the player,
// bots placed in it, a radio line on the air, the HUD painted on the recording painter, and
// lookups of what was painted.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/geometric.hpp>

#include "app/hud/hud.h"
#include "app/match/game.h"
#include "app/shell/support.h"
#include "app/ui/context.h"
#include "app/ui/recording.h"
#include "app/ui/text_layout.h"
#include "sim/core/world.h"

namespace kor::hud::test {

inline constexpr std::uint32_t kW = 960, kH = 540;

// One UI context for the fonts, shared by a test binary.
inline ui::Context& fonts() {
  static ui::Context ctx;
  return ctx;
}

// A new game on `map`, in a data folder of its own.
inline std::unique_ptr<game::Game> new_game(Map map) {
  app::test::fresh_data_base();
  auto made = game::make_game(map);
  EXPECT_TRUE(made.has_value()) << made.error().message;
  if (!made) return nullptr;
  return std::move(*made);
}

// A new game in the training.
inline std::unique_ptr<game::Game> training() {
  std::unique_ptr<game::Game> g = new_game(Map::Valley);
  if (!g) return nullptr;
  game::pick_map(*g, 255);
  game::start(*g);
  EXPECT_TRUE(g->tutorial.has_value());
  return g;
}

// A wave run on `map`, a few frames in, the bots kept away unless asked for.
inline std::unique_ptr<game::Game> run_on(Map map) {
  std::unique_ptr<game::Game> g = new_game(map);
  if (!g) return nullptr;
  game::start(*g);
  for (int i = 0; i < 3; ++i) game::frame(*g, 1.0 / 60.0, kW, kH, {});
  g->radio.clear();
  return g;
}

// The camera's forward on the ground.
inline glm::vec2 forward(const game::Game& g) {
  const Vec3 f = g.drone.rotation * Vec3{0, 0, -1};
  return glm::normalize(glm::vec2{f.x, f.z});
}

// A bot copied from the player at `at` on the ground, of `kind`.
inline Mech& add_bot(World& w, std::int32_t id, glm::vec2 at, BotKind kind) {
  Mech m = w.player();
  m.id = id;
  m.is_player = false;
  m.kind = kind;
  m.pos = {at.x, w.terrain.height(at.x, at.y), at.y};
  m.aim = m.pos + Vec3{0, 0, 50};
  m.role.emplace();
  w.mechs.push_back(m);
  return w.mechs.back();
}

// Juno's line on the air, a second after it began.
inline void on_air(game::Game& g, std::string text) {
  comms::Comms& radio = g.radio;
  if (!radio.current) radio.current.emplace();
  radio.current->text = std::move(text);
  radio.current->seconds = 30;
  radio.shown.emplace();
  radio.shown->text = radio.current->text;
  radio.shown->at = radio.clock - 1;
}

struct Painted {
  std::vector<ui::Shape> shapes;

  // The texts of the last (coloured) copy of each outlined text, in order.
  std::vector<const ui::Shape*> texts() const {
    std::vector<const ui::Shape*> out;
    for (const ui::Shape& s : shapes)
      if (s.kind == ui::Shape::Kind::Text && !(s.fill.r == 0 && s.fill.g == 0 && s.fill.b == 0)) out.push_back(&s);
    return out;
  }
  const ui::Shape* text(std::string_view t) const {
    for (const ui::Shape* s : texts())
      if (s->text == t) return s;
    return nullptr;
  }
  const ui::Shape* text_starting(std::string_view t) const {
    for (const ui::Shape* s : texts())
      if (s->text.starts_with(t)) return s;
    return nullptr;
  }
  const ui::Shape* text_ending(std::string_view t) const {
    for (const ui::Shape* s : texts())
      if (s->text.ends_with(t)) return s;
    return nullptr;
  }
  std::size_t count(ui::Shape::Kind kind) const {
    return static_cast<std::size_t>(std::count_if(shapes.begin(), shapes.end(), [&](const ui::Shape& s) { return s.kind == kind; }));
  }
};

inline ui::Rect screen(std::uint32_t w = kW, std::uint32_t h = kH) {
  return {0, 0, static_cast<float>(w), static_cast<float>(h)};
}

// The whole HUD of one frame at scale 1.
inline Painted paint_hud(const game::Game& g, HudInput& in, ui::Rect s = screen()) {
  ui::RecordingPainter p(&fonts().text(), s);
  paint(p, s, 0.0, g, in, static_cast<std::uint32_t>(s.width()), static_cast<std::uint32_t>(s.height()), 1.0f);
  return {std::move(p.shapes)};
}

}  // namespace kor::hud::test
