// The rows under the player's mech drawn by App::frame over a run: on the screen, and clear of
// the co-pilot's caption, whether the mech lies knocked down under a caption or stands low in the
// frame on the port with its sight lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/settings/switches.h"
#include "app/shell/app.h"
#include "app/shell/gpu_state.h"
#include "app/ui/context.h"
#include "app/ui/recording.h"
#include "app/ui/ui.h"
#include "sim/core/world.h"
#include "support.h"

namespace kor::app {
namespace {

std::uint32_t kW = 640, kH = 360;  // the run's size, set by each test

struct LiveRun {
  explicit LiveRun(Map map) {
    env::reset_for_tests();
    started = test::start_headless(app, kW, kH);
    if (!started || !app.game) return;
    test::light_look(app);
    app.ui->context().record_painting(true);
    game::pick_map(*app.game, static_cast<std::uint8_t>(map));
    game::start(*app.game);
    frames(4);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      app.pacer.deadline.reset();
      app.frame();
    }
  }
  // The texts the HUD painted last frame, each its coloured copy.
  std::vector<const ui::Shape*> texts() const {
    std::vector<const ui::Shape*> out;
    for (const ui::Shape* s : app.ui->context().recorded({{ui::Order::Background, "osd"}}))
      if (s->kind == ui::Shape::Kind::Text && !(s->fill.r == 0 && s->fill.g == 0 && s->fill.b == 0)) out.push_back(s);
    return out;
  }
  const ui::Shape* text(std::string_view t) const {
    for (const ui::Shape* s : texts())
      if (s->text == t) return s;
    return nullptr;
  }
  // The last frame as <name>.png in KOR_TEST_PNG_DIR.
  void shot(const std::string& name) {
    if (std::getenv("KOR_TEST_PNG_DIR"))
      (void)test::texture_picture(app, app.gpu->offscreen.get(), kW, kH, true, name);
  }
  App app{std::nullopt};
  bool started = false;
};

bool overlap(const ui::Rect& a, const ui::Rect& b) {
  return a.min_x < b.max_x && b.min_x < a.max_x && a.min_y < b.max_y && b.min_y < a.max_y;
}
bool on_screen(const ui::Rect& r) { return r.min_x >= 0 && r.max_x <= kW && r.min_y >= 0 && r.max_y <= kH; }

// The mech knocked down under a two-row caption, set nearer the camera or farther from it so
// that its line crosses the caption's rows and the screen's bottom, at two sizes.
TEST(HeadlessStatusRows, AKnockedDownMechsLineStaysOnTheScreenAndOffTheCaption) {
  test::fresh_data_base();
  test::ScopedEnv video("SDL_VIDEODRIVER", "dummy");
  for (const auto& [w, h] : {std::pair{1280u, 720u}, std::pair{640u, 360u}}) {
    kW = w;
    kH = h;
    LiveRun r(Map::Valley);
    ASSERT_TRUE(r.started && r.app.game);
    game::Game& g = *r.app.game;
    const std::string line = "Down you go. Wait for the legs, then get up and get out of there.";
    const Vec3 base = g.world.player().pos, eye = g.drone.eye;
    const float d = std::hypot(eye.x - base.x, eye.z - base.z);
    for (const float nearer : {-16.0f, -12.0f, -8.0f, -4.0f, 0.0f, 4.0f, 8.0f, 12.0f}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << ", " << nearer << " m nearer the camera");
      Mech& p = g.world.player();
      p.pos.x = base.x + nearer * (eye.x - base.x) / d;
      p.pos.z = base.z + nearer * (eye.z - base.z) / d;
      p.fall = MechFall::Falling;
      g.radio.say_event("test", comms::RadioLine{line, line});
      r.frames(1);
      const ui::Shape* down = r.text(lang::t("Knocked down · weapons off"));
      const ui::Shape* caption = r.text(line);
      ASSERT_TRUE(down && caption);
      EXPECT_FALSE(overlap(down->rect, caption->rect.grown(10, 4))) << "the knocked-down line is over the caption";
      EXPECT_TRUE(on_screen(down->rect)) << "the knocked-down line runs off the screen";
      if (nearer == -8.0f || nearer == 8.0f)
        r.shot("status_knocked_down_" + std::to_string(w) + (nearer > 0 ? "_near" : "_far"));
    }
  }
}

// On the port, under a floodlight: "Floodlit" under the sight line stays on the screen when the
// mech stands low in the frame, nearer the camera than the camera has caught up with.
TEST(HeadlessStatusRows, ThePortsSightLinesStayOnTheScreen) {
  test::fresh_data_base();
  test::ScopedEnv video("SDL_VIDEODRIVER", "dummy");
  test::ScopedEnv step("KOR_DT", "0.05");
  kW = 640;
  kH = 360;
  LiveRun r(Map::Port);
  ASSERT_TRUE(r.started && r.app.game && r.app.game->world.port);
  game::Game& g = *r.app.game;
  const auto lamp = std::find_if(g.world.port->lamps.begin(), g.world.port->lamps.end(),
                                 [](const Lamp& l) { return l.on && l.level > 0.5f; });
  ASSERT_NE(lamp, g.world.port->lamps.end());
  Mech& p = g.world.player();
  p.pos.x = lamp->pos.x + 3.0f;
  p.pos.z = lamp->pos.z + 3.0f;
  p.pos.y = g.world.terrain.height(p.pos.x, p.pos.z);
  r.frames(60);  // the camera settles on the mech under the lamp
  const Vec3 base = p.pos, eye = g.drone.eye;
  const float d = std::hypot(eye.x - base.x, eye.z - base.z);
  bool floodlit = false;
  for (const float nearer : {0.0f, 4.0f, 8.0f, 12.0f}) {
    SCOPED_TRACE(testing::Message() << nearer << " m nearer the camera");
    p.pos.x = base.x + nearer * (eye.x - base.x) / d;
    p.pos.z = base.z + nearer * (eye.z - base.z) / d;
    r.frames(1);
    const ui::Shape* lit = r.text(lang::t("Floodlit"));
    if (!lit) continue;
    floodlit = true;
    EXPECT_TRUE(on_screen(lit->rect)) << "the floodlit line runs off the screen";
    r.shot("status_port_" + std::to_string(static_cast<int>(nearer)));
    for (const ui::Shape* t : r.texts())
      if (t->text.starts_with("Hidden") || t->text.starts_with("Spotted")) {
        EXPECT_TRUE(on_screen(t->rect)) << t->text;
      }
  }
  EXPECT_TRUE(floodlit) << "the mech under the lamp was never floodlit";
}

}  // namespace
}  // namespace kor::app
