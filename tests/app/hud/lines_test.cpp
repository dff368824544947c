// The centred lines near the top and the co-pilot's caption, on the recording painter: the
// counter's texts and its held width, its search past a panel, the banner's fade, and the
// caption's colour, fade, wrap and fallback row.
#include "hud_support.h"
#include "app/hud/hud_frame.h"
#include "app/match/contract_run.h"
#include "sim/core/world.h"

namespace kor::hud {
namespace {

using test::kH;
using test::kW;

// A frame of the HUD's stages on a recording painter, for one stage at a time.
struct Stage {
  ui::RecordingPainter p{&test::fonts().text(), test::screen()};
  HudInput in;
  Frame f;
  explicit Stage(const game::Game& g) : f(p, g, in, kW, kH, 1.0f, test::screen(), 0.0) {
    f.next_free_line = f.lay.y0 + 1.9f * f.lay.fs;
  }
  const ui::Shape* text(std::string_view t) const {
    for (const ui::Shape* s : p.texts())
      if (s->text == t && s->fill.r + s->fill.g + s->fill.b > 0) return s;
    return nullptr;
  }
};

// `n` living bots of the current wave, copies of the player standing beside it.
void wave_of(World& w, std::uint32_t n) {
  const Mech proto = w.player();
  w.mechs.resize(1);
  w.wave_ids.clear();
  for (std::uint32_t i = 0; i < n; ++i) {
    Mech m = proto;
    m.id = 100 + static_cast<std::int32_t>(i);
    m.is_player = false;
    m.role.reset();
    m.pos.x += 30.0f + 5.0f * static_cast<float>(i);
    w.mechs.push_back(m);
    w.wave_ids.push_back(m.id);
  }
}

TEST(HudLines, TheCounterReadsThePhaseAndKeepsItsWidthAsContactsFall) {
  auto g = test::run_on(Map::Valley);
  ASSERT_TRUE(g);
  World& w = g->world;
  w.wave = 2;
  w.run_phase = RunPhase::Countdown;
  w.wave_countdown = 4.2f;
  {
    Stage s(*g);
    alert_lines(s.f);
    const ui::Shape* line = s.text(wave_timer(2, 5, 4.2));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->fill, kLightGrey);
    EXPECT_NEAR(line->rect.center().x, kW / 2.0f, 0.01f);
    EXPECT_NEAR(line->rect.center().y, s.f.lay.y0, 0.01f);
  }
  w.run_phase = RunPhase::Wave;
  std::optional<Rect> box;
  for (const auto& [n, text] : {std::pair{8u, "Wave 2/5 · 8 contacts"}, {1u, "Wave 2/5 · 1 contact"}}) {
    wave_of(w, n);
    Stage s(*g);
    alert_lines(s.f);
    const ui::Shape* line = s.text(text);
    ASSERT_TRUE(line) << text;
    EXPECT_EQ(line->fill, kTeal);
    ASSERT_FALSE(s.f.avoid.empty());
    if (box) {
      EXPECT_EQ(s.f.avoid.front(), *box) << "the counter's box stays as the contacts fall";
    }
    box = s.f.avoid.front();
    EXPECT_GE(box->width(), line->rect.width() + 16 - 0.01f);
  }

  // A panel over the top centre: the counter goes down until its box is clear of it.
  const Rect panel{300, 10, 660, 80};
  Stage s(*g);
  s.f.avoid.push_back(panel);
  alert_lines(s.f);
  const ui::Shape* line = s.text("Wave 2/5 · 1 contact");
  ASSERT_TRUE(line);
  EXPECT_GE(line->rect.min_y, panel.max_y - 2);
  EXPECT_LT(line->rect.min_y, panel.max_y + 5);
  const float steps = (line->rect.center().y - s.f.lay.y0) / 3.0f;
  EXPECT_NEAR(steps, std::round(steps), 0.01f) << "3 px steps";

  // No phase: no counter; the banner fades in below an alpha of one half.
  w.run_phase = RunPhase::Idle;
  for (const auto& [alpha, k] : {std::pair{0.8f, 1.0f}, {0.25f, 0.5f}, {-1.0f, 0.0f}}) {
    Stage b(*g);
    b.in.banner = "Signal lost";
    b.in.banner_alpha = alpha;
    alert_lines(b.f);
    EXPECT_FALSE(b.p.texts().empty());
    const ui::Shape* banner = b.p.texts().back();
    EXPECT_EQ(banner->text, "Signal lost");
    EXPECT_EQ(banner->fill, ui::scale(kWhite, k)) << alpha;
    EXPECT_EQ(banner->font, ui::bold(16));
    EXPECT_FALSE(b.text("Wave 2/5 · 1 contact"));
  }
}

TEST(HudLines, ASandstormLineFadesInWithTheDepthOfTheFront) {
  auto g = test::run_on(Map::Desert);
  ASSERT_TRUE(g);
  World& w = g->world;
  ASSERT_TRUE(w.desert);
  w.run_phase = RunPhase::Idle;  // no counter above it
  const Vec3 p = w.player().pos;
  struct Case {
    float depth;
    const char* text;  // none: no line
    float alpha;
  };
  for (const Case c : {Case{0.19f, nullptr, 0}, {0.3f, "Sandstorm · close in: lock-on 58 m", 0.5f},
                       {1.0f, "Sandstorm · close in: lock-on 32 m", 1}}) {
    StormFront& front = w.desert->storm;
    front.flags = 1;
    front.start_time = static_cast<float>(w.time + w.tick_accumulator);
    front.band_width = 200;
    front.offset = StormFront::axis_position(p.x, p.z) + 28 * c.depth;
    Stage s(*g);
    alert_lines(s.f);
    const ui::Shape* line = nullptr;
    for (const ui::Shape* t : s.p.texts())
      if (t->text.starts_with("Sandstorm")) line = t;
    ASSERT_EQ(line != nullptr, c.text != nullptr) << c.depth;
    if (!line) continue;
    EXPECT_EQ(line->text, c.text);
    EXPECT_EQ(line->fill, ui::scale(kWarningRed, c.alpha)) << c.depth;
    EXPECT_NEAR(line->rect.center().y, s.f.lay.y0 + 1.9f * s.f.lay.fs, 0.01f);
  }
}

TEST(HudLines, AContractShowsItsObjectiveInPlaceOfTheCounterWhileAWaveRuns) {
  auto g = test::run_on(Map::Valley);
  ASSERT_TRUE(g);
  game::start_contract(*g, 0);  // hold the ridge
  for (int i = 0; i < 3; ++i) game::frame(*g, 1.0 / 60.0, kW, kH, {});
  World& w = g->world;
  ASSERT_TRUE(w.contract);
  for (const RunPhase phase : {RunPhase::Wave, RunPhase::Countdown, RunPhase::Idle}) {
    w.run_phase = phase;
    Stage s(*g);
    alert_lines(s.f);
    const ui::Shape* line = nullptr;
    for (const ui::Shape* t : s.p.texts())
      if (t->text.starts_with("Reach the ridge · ") && t->text.ends_with(" m")) line = t;
    EXPECT_EQ(line != nullptr, phase != RunPhase::Idle) << int(phase);
    if (line) {
      EXPECT_EQ(line->fill, (Color{255, 200, 87, 255}));
      EXPECT_NEAR(line->rect.center().y, s.f.lay.y0, 0.01f);
    }
    for (const ui::Shape* t : s.p.texts()) EXPECT_FALSE(t->text.starts_with("Wave ")) << t->text;
  }
}

// On a small screen the caption takes a row clear of the readouts and the minimap.
TEST(HudLines, OnASmallScreenTheCaptionKeepsOffTheReadoutsAndTheMinimap) {
  auto g = test::run_on(Map::Valley);
  ASSERT_TRUE(g);
  const std::string line = "The port at night. Our heat gives us away.";
  comms::Comms& radio = g->radio;
  radio.clock = 10;
  radio.current.emplace();
  radio.current->text = line;
  radio.current->priority = 1;
  radio.shown.emplace();
  radio.shown->text = line;
  radio.shown->at = 9;
  HudInput in;
  const test::Painted painted = test::paint_hud(*g, in, test::screen(480, 270));
  std::optional<Rect> caption;
  for (const ui::Shape* t : painted.texts())
    if (t->font == ui::bold(19))
      caption = caption ? Rect{std::min(caption->min_x, t->rect.min_x), std::min(caption->min_y, t->rect.min_y),
                               std::max(caption->max_x, t->rect.max_x), std::max(caption->max_y, t->rect.max_y)}
                        : t->rect;
  ASSERT_TRUE(caption) << "no caption";
  const auto meet = [](Rect a, Rect b) {
    return a.min_x < b.max_x && b.min_x < a.max_x && a.min_y < b.max_y && b.min_y < a.max_y;
  };
  for (const ui::Shape* t : painted.texts())
    if (t->font != ui::bold(19)) {
      EXPECT_FALSE(meet(*caption, t->rect)) << "the caption covers \"" << t->text << "\"";
    }
  for (const ui::Shape& s : painted.shapes)
    if (s.kind == ui::Shape::Kind::Image) {
      EXPECT_FALSE(meet(*caption, s.rect)) << "the caption covers the minimap";
    }
}

TEST(HudLines, TheCaptionFadesInWrapsAndFallsBackWhenNoRowIsFree) {
  auto g = test::run_on(Map::Valley);
  ASSERT_TRUE(g);
  comms::Comms& radio = g->radio;
  const float wrap = (938.0f - 22.0f) - 2 * 38.0f;
  struct Case {
    std::string text;
    std::uint8_t priority;
    double age;
    bool blocked;  // every row taken
    Color color;
    float y;       // the caption's centre
  };
  const std::string long_line(160, 'w');
  const std::string words = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "contact ";
    return s + "end";
  }();
  const Case cases[] = {
      {"Green hills, bad company. Stay sharp.", 1, 1.0, false, kWhite, 0.64f * kH},
      {"Incoming salvo!", 3, 0.15, false, ui::scale(kWarningRed, 0.5f), 0.64f * kH},
      {words, 1, 2.0, false, kWhite, 0.64f * kH},
      {"Left flank.", 1, 1.0, true, kWhite, 0.64f * kH},
      {long_line, 1, 1.0, false, kWhite, 0.64f * kH},
  };
  for (const Case& c : cases) {
    radio.clock = 10;
    radio.current.emplace();
    radio.current->text = c.text;
    radio.current->priority = c.priority;
    radio.shown.emplace();
    radio.shown->text = c.text;
    radio.shown->at = 10 - c.age;
    Stage s(*g);
    if (c.blocked) s.f.avoid.push_back(test::screen());
    caption(s.f);
    ASSERT_TRUE(s.f.caption) << c.text;
    const Rect r = *s.f.caption;
    EXPECT_NEAR(r.center().x, kW / 2.0f, 0.5f) << c.text;
    EXPECT_NEAR(r.center().y, c.y, 1.6f) << c.text;
    EXPECT_LE(r.width(), wrap + 0.5f) << c.text;
    // The plate under it, then four outline copies and the caption.
    ASSERT_FALSE(s.p.shapes.empty());
    const ui::Shape& plate = s.p.shapes.front();
    EXPECT_EQ(plate.kind, ui::Shape::Kind::Rect);
    EXPECT_EQ(plate.rect, r.grown(10, 4));
    const float fade = static_cast<float>(std::min(1.0, c.age / 0.3));
    EXPECT_EQ(plate.fill, ui::black(70 * fade));
    const auto texts = s.p.texts();
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(texts.back()->fill, c.color) << c.text;
    for (std::size_t i = texts.size() - 5; i + 1 < texts.size(); ++i)
      EXPECT_EQ(texts[i]->fill, ui::black(150 * fade)) << "outline copy " << i << " of " << c.text;
    EXPECT_EQ(texts.back()->font, ui::bold(19));
    if (c.text == words) {
      EXPECT_GT(r.height(), 2 * 19.0f) << "wrapped over lines";
    }
    if (c.text == long_line) {
      // One word wider than the line: cut with the overflow mark, not over the frame.
      EXPECT_GE(r.min_x, 22.0f);
      EXPECT_LE(r.max_x, 938.0f);
    }
  }

  // A button in the line: its chip in the look of the pad in use, Xbox-type letters without one.
  radio.current->text = "Close enough to kick. Press \uE103.";
  for (const auto& [current, letter] : {std::pair{std::uint8_t{0}, "Y"}, {std::uint8_t{2}, "Y"}, {std::uint8_t{4}, "X"}}) {
    HudInput pad;
    pad.pad_family = current;
    const test::Painted p = test::paint_hud(*g, pad);
    const ui::Shape* chip = p.text(letter);
    ASSERT_TRUE(chip) << int(current);
    const ui::Shape* line = p.text_starting("Close enough to kick.");
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->rect.contains(chip->rect.center())) << int(current);
  }

  // A finished tutorial waiting for its screen, or no current line: no caption.
  HudInput in;
  radio.current->text = "Left flank.";
  g->tutorial_completed = true;
  EXPECT_FALSE(test::paint_hud(*g, in).text("Left flank."));
  g->tutorial_completed = false;
  EXPECT_TRUE(test::paint_hud(*g, in).text("Left flank."));
  radio.current.reset();
  EXPECT_FALSE(test::paint_hud(*g, in).text("Left flank."));
}

}  // namespace
}  // namespace kor::hud
