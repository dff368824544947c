// The export driver: its switches, the progress of each phase, cancel and failure, the hold, the
// stall rule, and a closing card made frame by frame through the read-back ring on the GPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "app/export/export.h"
#include "app/export/overlay.h"
#include "app/match/game.h"
#include "app/screens/debrief.h"
#include "app/ui/areas.h"
#include "app/ui/context.h"
#include "app/ui/recording.h"
#include "app/ui/ui.h"
#include "platform/png.h"
#include "render/readable_target.h"
#include "app/shell/gpu_state.h"
#include "app/shell/support.h"
#include "app/telemetry/telemetry.h"
#include "sim/control/autopilot.h"
#include "sim/fixtures/recorded_run.h"

namespace kor::video {
namespace {

using namespace std::chrono_literals;

// A sink that keeps what it is given and can refuse frames for a while.
struct FakeSink final : VideoSink {
  bool is_ready = true;
  std::vector<std::uint64_t> indices;
  std::vector<std::vector<std::uint8_t>> frames;  // the first pixel row of each, RGBA or BGRA as given
  std::vector<std::pair<std::uint64_t, std::size_t>> audio;
  std::vector<float> samples;
  bool finished = false, cancelled = false;
  bool ready() override { return is_ready; }
  Result<void> push_frame(std::uint64_t index, const VideoFrame& f) override {
    indices.push_back(index);
    frames.emplace_back(f.data.begin() + f.bytes_per_row * (f.height / 2),
                        f.data.begin() + f.bytes_per_row * (f.height / 2) + f.width * 4);
    return {};
  }
  Result<void> push_audio(std::uint64_t position, std::span<const float> s) override {
    audio.emplace_back(position, s.size());
    samples.insert(samples.end(), s.begin(), s.end());
    return {};
  }
  std::optional<std::string> error() override { return std::nullopt; }
  Result<void> finish() override {
    finished = true;
    return {};
  }
  OutputPoll output_path() override {
    if (!finished) return std::nullopt;
    return Result<std::filesystem::path>("fake.rgba");
  }
  void cancel() override { cancelled = true; }
};

HighlightClip clip(std::uint64_t start, std::uint64_t end, float score) {
  HighlightClip c;
  c.start = start;
  c.end = end;
  c.score = score;
  return c;
}

std::unique_ptr<Export> made(std::vector<HighlightClip> clips, FakeSink** sink = nullptr,
                             std::optional<Summary> summary = std::nullopt) {
  auto s = std::make_unique<FakeSink>();
  if (sink) *sink = s.get();
  auto r = std::make_unique<replay::Replay>(replay::reel_style_by_name("drone"), std::move(clips), 1);
  return assemble(std::move(s), std::move(r), std::nullopt, std::move(summary));
}

TEST(ExportSwitches, FramesAndHoldParseOrAreAbsent) {
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> frames = {
      {"120", 120}, {"+120", 120}, {"0", 0},         {"+", std::nullopt},  {"", std::nullopt},
      {"-1", std::nullopt}, {"12a", std::nullopt}, {" 12", std::nullopt}, {"18446744073709551616", std::nullopt},
      {"18446744073709551615", 18446744073709551615ull}};
  for (const auto& [text, want] : frames) EXPECT_EQ(parse_frames(text), want) << text;
  EXPECT_EQ(parse_hold("0.5"), 0.5f);
  EXPECT_EQ(parse_hold("1"), 1.0f);
  EXPECT_EQ(parse_hold("half"), std::nullopt);
  EXPECT_EQ(parse_hold(""), std::nullopt);
}

TEST(ExportProgress, EachPhaseHasItsShare) {
  auto e = made({clip(0, 600, 1), clip(1000, 1300, 2)});
  EXPECT_EQ(e->total_ticks, 900u);
  e->phase = ColdOpen{5};
  EXPECT_EQ(progress(*e), 0.0f);
  e->phase = Highlights{};
  EXPECT_EQ(progress(*e), 0.0f);
  e->highlights->index = 1;  // the first clip played out
  EXPECT_NEAR(progress(*e), 0.85f * 600.0f / 900.0f, 1e-6f);
  e->frame_limit = 0;  // a limit of 0 counts as 1: done at once
  e->frames_rendered = 1;
  EXPECT_NEAR(progress(*e), 0.85f, 1e-6f);
  e->frame_limit.reset();
  const std::vector<std::pair<Phase, float>> table = {
      {EndCard{0}, 0.85f},    {EndCard{45}, 0.88f},     {EndCard{200}, 0.91f}, {ResultCard{0}, 0.91f},
      {ResultCard{90}, 0.98f}, {Finishing{}, 0.98f},    {Done{"x"}, 1.0f},     {Failed{"x"}, 1.0f},
      {Cancelled{}, 1.0f}};
  for (const auto& [phase, want] : table) {
    e->phase = phase;
    EXPECT_NEAR(progress(*e), want, 1e-6f) << phase.index();
  }
  // Lengths below zero count as nothing, a total of nothing as one tick.
  EXPECT_EQ(made({clip(50, 10, 1)})->total_ticks, 1u);
}

TEST(ExportEnds, CancelAndFailureRemoveTheOutputOnce) {
  FakeSink* sink = nullptr;
  auto e = made({clip(0, 600, 1)}, &sink);
  e->phase = EndCard{45};
  e->frames_rendered = 77;
  app::test::clear_log();
  cancel(*e);
  EXPECT_TRUE(std::holds_alternative<Cancelled>(e->phase));
  EXPECT_TRUE(sink->cancelled);
  EXPECT_TRUE(app::test::logged("export: cancelled after 77 frames"));
  sink->cancelled = false;
  cancel(*e);  // only an active export is cancelled
  fail(*e, "late");
  EXPECT_FALSE(sink->cancelled);
  EXPECT_TRUE(std::holds_alternative<Cancelled>(e->phase));

  auto f = made({clip(0, 600, 1)}, &sink);
  fail(*f, "readback failed");
  ASSERT_TRUE(std::holds_alternative<Failed>(f->phase));
  EXPECT_EQ(std::get<Failed>(f->phase).message, "readback failed");
  EXPECT_TRUE(sink->cancelled);
  EXPECT_TRUE(app::test::logged("export: readback failed"));
}

TEST(ExportCard, TimerEstimateAndPercent) {
  CardState early = making_state(0.5f, 0.9f);
  EXPECT_EQ(early.kind, 0);
  EXPECT_EQ(timer_text(early), "00:00 / --:--");
  EXPECT_FALSE(seconds_left_text(early));
  const CardState low = making_state(0.08f, 10.0f);
  EXPECT_EQ(low.kind, 0);
  const CardState s = making_state(0.2f, 10.0f);
  EXPECT_EQ(s.kind, 1);
  EXPECT_FLOAT_EQ(s.seconds_left, 40.0f);
  EXPECT_EQ(timer_text(s), "00:10 / 00:50");
  EXPECT_EQ(seconds_left_text(s), "About 40 s left");
  EXPECT_EQ(percent_text(s), "20 %");
  CardState nearly = making_state(0.99f, 30.0f);
  nearly.seconds_left = 0.3f;
  EXPECT_EQ(seconds_left_text(nearly), "About 1 s left");  // never 0
}

// The card is laid out at the height it measured in the frame before: none is kept before the
// first card, 220 points are used then, and the next frame's panel has the content's height.
TEST(ExportCard, TheCardTakesTheHeightItMeasuredAFrameBefore) {
  ui::Ui ui;
  ui::Context& ctx = ui.context();
  const ui::Id id("export-card-h");
  EXPECT_FALSE(export_ui::card_state(ctx, id));
  const auto panel_height = [&] {
    ctx.record_painting(true);
    ui.begin_frame(640.0f, 360.0f, 1.0f, 1.0 / 60.0);
    (void)export_ui::card(ctx, 0, making_state(0.5f, 10.0f));
    std::optional<float> h;
    // The panel: the one filled rect as wide as the card, 380 points on this screen.
    for (const ui::Shape* s : ctx.recorded())
      if (s->kind == ui::Shape::Kind::Rect && !s->fill.transparent() && std::abs(s->rect.width() - 380.0f) < 0.01f)
        h = s->rect.height();
    ui.end_frame();
    return h;
  };
  EXPECT_EQ(panel_height(), 220.0f) << "before any measure";
  const std::optional<float> measured = export_ui::card_state(ctx, id);
  ASSERT_TRUE(measured);
  EXPECT_NE(*measured, 220.0f);
  EXPECT_EQ(panel_height(), measured);
  EXPECT_EQ(export_ui::card_state(ctx, id), measured) << "the same content measures the same";

  export_ui::card_anim(ctx, "other", 123.5f);
  EXPECT_EQ(export_ui::card_state(ctx, "other"), 123.5f);
  ui::store_temp(ctx, "word", 7);
  EXPECT_FALSE(export_ui::card_state(ctx, "word")) << "a value of another type";
}

TEST(ExportColdOpen, TheBestClipAndItsHeaviestMomentOrItsLast) {
  HighlightClip a = clip(0, 300, 5.0f), b = clip(400, 700, 9.0f), c = clip(800, 900, 9.0f);
  HighlightMoment m;
  for (const auto& [tick, weight] : {std::pair{820ull, 2.0f}, {850ull, 2.0f}, {870ull, 1.0f}}) {
    m.tick = tick;
    m.weight = weight;
    c.moments.push_back(m);
  }
  const std::vector<HighlightClip> clips{a, b, c};
  const auto choice = choose_cold_open_clip(clips);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->clip, 2u);  // a tie goes to the later clip
  EXPECT_EQ(choice->search_tick, 850u);  // and to the later of two equal moments
  EXPECT_FALSE(choose_cold_open_clip({}));
  // A multi-kill opens on its last kill, however heavy a moment after it; without moments a clip
  // is sought from its start.
  HighlightClip multi = clip(1000, 1400, 20.0f);
  multi.kind = HighlightKind::MultiKill;
  for (const auto& [tick, weight, killed] : {std::tuple{1050ull, 3.0f, 1u}, {1100ull, 2.0f, 1u}, {1200ull, 9.0f, 0u}}) {
    m.tick = tick;
    m.weight = weight;
    m.killed = killed;
    multi.moments.push_back(m);
  }
  const std::vector<HighlightClip> with_multi{a, multi, c};
  EXPECT_EQ(choose_cold_open_clip(with_multi)->search_tick, 1100u);
  const std::vector<HighlightClip> bare{clip(40, 300, 1.0f)};
  EXPECT_EQ(choose_cold_open_clip(bare)->search_tick, 40u);
  // Built from the prepared replay: its one clip, sought from that tick, at the 9:16 aspect.
  const replay::Replay prepared(replay::reel_style_by_name("drone"), with_multi, 1);
  const std::optional<ColdOpenReplay> cold = cold_open_replay(prepared);
  ASSERT_TRUE(cold);
  EXPECT_EQ(cold->search_tick, 1100u);
  ASSERT_EQ(cold->replay->highlights.size(), 1u);
  EXPECT_EQ(cold->replay->highlights.front().start, 1000u);
  EXPECT_EQ(cold->replay->aspect, kAspect);
  // Nothing within 8 m at the 20th step is the best a candidate can score.
  EXPECT_EQ(candidate_score(clearance({0, 0, 0}, {}), 20), 8.0f);
  DrawInstance near;
  near.pos[0] = 3.0f;
  near.scale[1] = 1.5f;
  EXPECT_FLOAT_EQ(clearance({0, 0, 0}, std::span(&near, 1)), 1.5f);
  EXPECT_NEAR(candidate_score(8.0f, 12), 7.2f, 1e-6f);
  EXPECT_NEAR(candidate_score(8.0f, 28), 7.2f, 1e-6f);
}

TEST(ExportLook, WorldFramesDrawWithCappedDetail) {
  render::Look l;
  l.msaa = 4;
  l.render_scale = 0.5f;
  l.meadow_steps = 12;
  l.tree_detail = 2;
  l.shadow_taps = 12;
  l.shadow_taps_far = 6;
  const render::Look out = export_look(l);
  EXPECT_EQ(out.msaa, 1u);
  EXPECT_EQ(out.render_scale, 1.0f);
  EXPECT_EQ(out.meadow_steps, 6u);
  EXPECT_EQ(out.tree_detail, 1u);
  EXPECT_EQ(out.shadow_taps, 4u);
  EXPECT_EQ(out.shadow_taps_far, 2u);
  EXPECT_EQ(out.exposure, l.exposure) << "the replay's camera grades it";
  EXPECT_EQ(out.bloom, l.bloom);
}

// ---- On the GPU.

class HeadlessExportDriver : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { state_ = app::test::headless_device(64, 64).release(); }
  static void TearDownTestSuite() { delete std::exchange(state_, nullptr); }
  static app::GpuState* state_;
};
app::GpuState* HeadlessExportDriver::state_ = nullptr;

TEST_F(HeadlessExportDriver, ASinkNotReadyForTenSecondsStallsTheExport) {
  ASSERT_TRUE(state_);
  FakeSink* sink = nullptr;
  auto e = made({clip(0, 600, 1)}, &sink);
  sink->is_ready = false;
  Frame frame{state_->gpu, nullptr, {}, {}};
  update(*e, frame, render::Look{}, 2ms);
  EXPECT_TRUE(active(e->phase));  // waiting, within its budget
  EXPECT_GT(e->stages.sink_waits, 0u);
  e->last_progress = std::chrono::steady_clock::now() - 11s;
  app::test::clear_log();
  update(*e, frame, render::Look{}, 2ms);
  ASSERT_TRUE(std::holds_alternative<Failed>(e->phase));
  EXPECT_EQ(std::get<Failed>(e->phase).message, "the encoder stalled");
  EXPECT_TRUE(sink->cancelled);
}

TEST_F(HeadlessExportDriver, AHoldStopsTheExportWhereItStands) {
  ASSERT_TRUE(state_);
  auto e = made({clip(0, 600, 1)});
  e->hold = 0.5f;
  e->phase = EndCard{45};
  Frame frame{state_->gpu, nullptr, {}, {}};
  app::test::clear_log();
  for (int i = 0; i < 3; ++i) update(*e, frame, render::Look{}, 50ms);
  EXPECT_TRUE(e->held);
  EXPECT_EQ(e->stages.steps, 0u);
  EXPECT_TRUE(std::holds_alternative<EndCard>(e->phase));
  const auto lines = app::test::log_lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("export: held at 88 %") != std::string::npos; }), 1);
}

// A read-back slot's mapping answers through the state it shares: mapped, or failed with the
// error logged; a buffer that is mapped already fails the slot.
TEST_F(HeadlessExportDriver, ASlotsMappingAnswersThroughItsState) {
  ASSERT_TRUE(state_);
  app::test::clear_log();
  SlotStateCell cell{SlotState::Mapping};
  map_done(cell, {});
  EXPECT_EQ(cell.load(), SlotState::Mapped);
  map_done(cell, kor::fail("the device went"));
  EXPECT_EQ(cell.load(), SlotState::MapFailed);
  EXPECT_TRUE(app::test::logged("ERROR kor_app::export: export: map: the device went"));

  std::vector<ReadbackSlot> ring = readback_ring(state_->gpu, kBytesPerRow);
  ASSERT_EQ(ring.size(), kRing);
  ReadbackSlot& slot = ring.front();
  EXPECT_EQ(slot.state->load(), SlotState::Free);
  const auto answered = [&] { return slot.state->load() != SlotState::Mapping; };
  slot.state->store(SlotState::Mapping);
  request_map(slot);
  ASSERT_TRUE(state_->gpu.wait(answered, "test map"));
  EXPECT_EQ(slot.state->load(), SlotState::Mapped);
  // Asked again while mapped: the request fails and says so.
  app::test::clear_log();
  slot.state->store(SlotState::Mapping);
  request_map(slot);
  ASSERT_TRUE(state_->gpu.wait(answered, "test map"));
  EXPECT_EQ(slot.state->load(), SlotState::MapFailed);
  EXPECT_TRUE(app::test::logged("ERROR kor_app::export: export: map: ")) << "the GPU's own text follows";
  gpu::api().buffer_unmap(slot.buffer.get());
}

// The cold-open search over a played run's best clip: every step the replay plays either draws a
// candidate or brings the world's render data (smoke, particles, air) to its moment.
TEST_F(HeadlessExportDriver, TheColdOpenSearchKeepsTheWorldsRenderDataAtEachStep) {
  ASSERT_TRUE(state_);
  app::test::fresh_data_base();
  app::test::ScopedEnv reel("KOR_REEL", "steady");
  auto made_game = game::make_game(Map::Valley);
  ASSERT_TRUE(made_game) << made_game.error().message;
  game::Game& g = **made_game;
  game::start(g);
  autopilot::Autopilot pilot = autopilot::start(g.world);
  for (int t = 0; t < 640; ++t) {
    TickInput in = autopilot::drive_player(pilot, g.world);
    std::vector<WorldEvent> staged;
    if (t % 200 == 150) staged.push_back(WorldEvent::highlight(highlight::kBuildingCollapse).put_f32(20, 1.0f));
    test::recorded_tick(g.recording, g.world, in, true, staged);
    g.world.events.clear();
  }
  game::dev_award_medals(g, true);
  for (int i = 0; i < 400 && g.highlights.empty(); ++i) game::update(g, 1.0 / 60.0, 320, 180, {});
  ASSERT_FALSE(g.highlights.empty());
  std::optional<replay::Replay> first = game::prepare_export_replay(g);
  ASSERT_TRUE(first);
  std::optional<ColdOpenReplay> cold = cold_open_replay(*first);
  ASSERT_TRUE(cold);
  auto e = assemble(std::make_unique<FakeSink>(), std::make_unique<replay::Replay>(std::move(*game::prepare_export_replay(g))),
                    std::move(cold), std::nullopt);
  ASSERT_TRUE(create_targets(*e, state_->gpu, gpu::abi::TextureFormat::RGBA8Unorm));
  int drawn = 0, prepared = 0;
  Frame frame{state_->gpu, nullptr, [&](gpu::abi::CommandEncoder, gpu::abi::TextureView, const WorldDraw&) { ++drawn; },
              [&](const WorldDraw& d) {
                EXPECT_NE(d.world, nullptr);
                ++prepared;
              }};
  const Result<bool> found = choose_picture(*e, frame, render::Look{});
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_TRUE(*found);
  EXPECT_GE(drawn, 1) << "the first candidate is drawn";
  EXPECT_GT(prepared, 0) << "the steps not drawn bring the render data along";
  EXPECT_GE(drawn + prepared, 31) << "the counted steps 0 to 30 at least, each drawn or prepared";
  EXPECT_FALSE(e->cold_open) << "used once";
}

// The frame limit counts the cold open and never cuts it: with a limit below its 21 frames the
// video has max(n, 21) frames before its cards (here only the closing card's 90, without a
// summary; the reel's one cut counts as played, as this fixture has no run to replay).
TEST_F(HeadlessExportDriver, AFrameLimitBelowTheColdOpenKeepsItWhole) {
  ASSERT_TRUE(state_);
  FakeSink* sink = nullptr;
  auto e = made({clip(0, 600, 1)}, &sink);
  ASSERT_TRUE(create_targets(*e, state_->gpu, gpu::abi::TextureFormat::RGBA8Unorm));
  e->frame_limit = 10;
  e->highlights->index = 1;
  e->phase = ColdOpen{0};
  Frame frame{state_->gpu, nullptr, {}, {}};
  for (int i = 0; i < 800 && active(e->phase); ++i) update(*e, frame, render::Look{}, 400ms);
  ASSERT_TRUE(std::holds_alternative<Done>(e->phase));
  EXPECT_EQ(sink->indices.size(), std::max<std::size_t>(10, 21) + 90);
}

// The end card shows the debrief's summary of the run as the debrief lays it out: the same texts
// in the same fonts at the same places relative to each other, 0.86 of the card wide, over the
// dimmed frame.
TEST_F(HeadlessExportDriver, TheEndCardShowsTheDebriefsSummary) {
  ASSERT_TRUE(state_);
  Summary sum;
  world::RunResult& r = sum.run.result;
  r.won = 1;
  r.waves = 5;
  r.kills = 17;
  r.dodges = 4;
  r.hull = 0.73f;
  r.time = 247.0f;
  r.grade = 'A';
  r.score = 12840;
  sum.best = 20000;
  // The export's screen of 390 points across, drawn at half its pixels.
  constexpr std::uint32_t kW = kWidth / 2, kH = kHeight / 2;
  constexpr float kPoints = 390.0f;
  const float ppp = static_cast<float>(kW) / kPoints;
  ui::Ui u;
  ui::Context& c = u.context();
  c.record_painting(true);
  u.begin_frame(kPoints, static_cast<float>(kH) / ppp, ppp, 1.0 / 30);
  OverlayInput in;
  in.mode = Mode::EndCard;
  in.t = 1.5f;
  in.summary = &sum;
  overlay(c, in);
  std::vector<ui::Shape> card;
  for (const ui::Shape* shape : c.recorded({{ui::Order::Middle, "export-result"}}))
    if (shape->kind == ui::Shape::Kind::Text) card.push_back(*shape);
  u.end_frame();

  ui::RecordingPainter own(&c.text());
  debrief::Column column(own, 0.86f * kPoints);
  debrief::summary(column, sum.run, false, sum.best, 1.15f);
  column.paint({0, 0});
  const std::vector<const ui::Shape*> want = own.texts();
  ASSERT_EQ(card.size(), want.size());
  ASSERT_FALSE(want.empty());
  const ui::Vec2 card_at = card.front().a, want_at = want.front()->a;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(card[i].text, want[i]->text);
    EXPECT_EQ(card[i].font.size, want[i]->font.size) << want[i]->text;
    EXPECT_NEAR(card[i].a.x - card_at.x, want[i]->a.x - want_at.x, 0.01f) << want[i]->text;
    EXPECT_NEAR(card[i].a.y - card_at.y, want[i]->a.y - want_at.y, 0.01f) << want[i]->text;
  }
  // Centred on the card, raised 20 points.
  const float top = card.front().a.y, left = card_at.x;
  EXPECT_NEAR(left + column.width() * 0.5f, kPoints * 0.5f, 0.01f);
  EXPECT_NEAR(top + column.height() * 0.5f, static_cast<float>(kH) / ppp * 0.5f - 20.0f, 0.5f);

  // A picture of it.
  gpu::Gpu& g = state_->gpu;
  const render::test::ReadableTarget target = render::test::readable_target(g, kW, kH);
  gpu::CommandEncoder encoder = g.encoder("end card");
  {
    gpu::abi::RenderPassColorAttachment color{};
    color.view = target.view.get();
    color.load_op = gpu::abi::LoadOp::Clear;
    color.clear_value = {0.2, 0.3, 0.25, 1.0};
    gpu::abi::RenderPassDescriptor desc{};
    desc.color_attachment_count = 1;
    desc.color_attachments = &color;
    gpu::RenderPass pass = gpu::begin_render_pass(encoder.get(), desc);
    gpu::api().render_pass_end(pass.get());
  }
  auto painted = u.paint(g, encoder.get(), target.view.get(), gpu::abi::TextureFormat::RGBA8Unorm, kW, kH);
  ASSERT_TRUE(painted) << painted.error().message;
  g.submit(std::move(encoder));
  auto image = g.read_texture(target.texture.get(), kW, kH);
  ASSERT_TRUE(image) << image.error().message;
  if (const char* dir = std::getenv("KOR_TEST_PNG_DIR"))
    (void)platform::write_png(std::string(dir) + "/export_end_card.png", kW, kH, image->rgba);
  std::size_t white = 0, accent = 0;
  for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
    const int red = image->rgba[i], green = image->rgba[i + 1], blue = image->rgba[i + 2];
    white += red > 200 && green > 200 && blue > 200;
    accent += red < 120 && green > 170 && blue > 160;
  }
  EXPECT_GT(white, 500u) << "no headline, figures or points";
  EXPECT_GT(accent, 100u) << "no grade";
}

// Without a summary the export goes straight to the closing card: 90 frames, in order, from
// black to the card, with 1,600 stereo samples a frame fading out over 1.2 s.
TEST_F(HeadlessExportDriver, TheClosingCardIsNinetyFramesThroughTheRing) {
  ASSERT_TRUE(state_);
  FakeSink* sink = nullptr;
  auto e = made({clip(0, 600, 1)}, &sink);
  ASSERT_TRUE(create_targets(*e, state_->gpu, gpu::abi::TextureFormat::RGBA8Unorm));
  e->phase = ResultCard{0};
  Frame frame{state_->gpu, nullptr, {}, {}};
  for (int i = 0; i < 400 && active(e->phase); ++i) update(*e, frame, render::Look{}, 400ms);
  ASSERT_TRUE(std::holds_alternative<Done>(e->phase));
  ASSERT_EQ(sink->indices.size(), 90u);
  for (std::uint64_t i = 0; i < 90; ++i) EXPECT_EQ(sink->indices[i], i);
  EXPECT_EQ(e->frames_pushed, 90u);
  EXPECT_EQ(e->samples_made, 90u * kSamplesPerFrame);
  EXPECT_EQ(sink->samples.size(), 90u * kSamplesPerFrame * 2);
  for (std::size_t k = 1; k < sink->audio.size(); ++k)
    EXPECT_EQ(sink->audio[k].first, sink->audio[k - 1].first + sink->audio[k - 1].second / 2);
  // The middle row: black at the card's first frame, the card's floor and text by its end.
  const auto brightness = [](const std::vector<std::uint8_t>& row) {
    double sum = 0;
    for (std::size_t i = 0; i < row.size(); i += 4) sum += row[i] + row[i + 1] + row[i + 2];
    return sum / static_cast<double>(row.size() / 4);
  };
  EXPECT_LT(brightness(sink->frames.front()), 3.0);
  EXPECT_GT(brightness(sink->frames.back()), brightness(sink->frames.front()) + 5.0);
}

}  // namespace
}  // namespace kor::video
