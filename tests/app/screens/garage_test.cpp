// The garage, the contract list and the hangar: purchases offered by salvage, the grids by
// width, the preview hand-off, the staged swap as the world events it plays, and the camera's
// framing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>

#include <fmt/format.h>

#include "app/garage/contract_debrief.h"
#include "app/garage/contract_select.h"
#include "app/garage/emblems.h"
#include "app/garage/hangar.h"
#include "app/garage/medal_screen.h"
#include "app/garage/preview.h"
#include "app/garage/screen.h"
#include "app/match/audio_feed.h"
#include "app/match/game.h"
#include "app/progress/availability.h"
#include "app/progress/contracts.h"
#include "app/progress/contract_end.h"
#include "app/progress/progress.h"
#include "app/progress/purchases.h"
#include "app/settings/store.h"
#include "app/ui/context.h"
#include "app/ui/recording.h"
#include "app/ui/ui.h"
#include "../shell/support.h"

namespace kor {
namespace {

// Plays the garage, contract, hangar and medal code without a window and compares the results with
// worked numbers. Screens are drawn through a ui::Ui by begin_frame, the screen call and
// end_frame, and a card can be looked up and clicked only after a frame has laid it out. Saved
// progress and the preview hand-off are state shared by the whole process, so the fixtures seed or
// reset them around their tests. The hangar tests step update by hand and read the events, lists
// and camera it leaves behind.
constexpr float kGarageW = 1280, kGarageH = 720;

using app::test::seed_progress;

// The data directory is made once for the suite, while progress is reset after each test, so parts
// owned in one test do not reach the next.
class Garage : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    app::test::fresh_data_base();
    std::filesystem::create_directories(store::data_dir());
  }
  void TearDown() override { progress::reset_for_tests(); }

  // The last argument of begin_frame is the time step, not a clock: each call moves the interface
  // on by 1/60 s.
  garage::GarageAction frame() {
    garage::GarageAction a = garage::kNoAction;
    ui_.begin_frame(kGarageW, kGarageH, 1.0f, 1.0 / 60);
    ui::Context& c = ui_.context();
    a = garage::screen(c, c.painter({ui::Order::Background, "garage"}), c.screen_rect(), c.screen_rect(), false, {});
    ui_.end_frame();
    return a;
  }
  // Rebuilds the id under which the screen registers a card's hit area, slot before row. The chain
  // has to match the screen's own, or the lookup comes back empty.
  std::optional<ui::Rect> card(std::uint64_t slot, std::size_t row) {
    return ui_.context().rect_of(ui::Id("contracts").with(ui::Id("part").with(slot).with(row)).with("hit"));
  }
  // Hover, press and release over the rectangle's centre; the action of those frames.
  garage::GarageAction click(ui::Rect r) {
    // A frame is drawn with the pointer in place before the button goes down, so the press meets a
    // card that is already hovered.
    ui_.on_cursor(r.center().x, r.center().y);
    garage::GarageAction got = frame();
    ui_.on_button(0, true);
    ui_.on_button(0, false);
    // Press and release are both queued before the next frame, so the action may come a frame or
    // more later. 255 means no action yet; a click that does nothing runs all three frames and
    // returns the last empty action.
    for (int i = 0; i < 3 && got.first == 255; ++i) got = frame();
    return got;
  }

  ui::Ui ui_;
};

TEST_F(Garage, StriderIsBoughtFromTwoHundredAndFiftySalvage) {
  // 249 is one short of the price and 250 is exactly the price, so a comparison off by one fails
  // in one of the two rounds.
  for (const auto& [salvage, want] :
       {std::pair{249u, garage::kNoAction}, std::pair{250u, garage::GarageAction{1, 1}}}) {
    seed_progress(fmt::format("salvage {}\n", salvage));
    (void)frame();
    const auto strider = card(0, 1);
    ASSERT_TRUE(strider) << "the legs slot shows first";
    EXPECT_EQ(click(*strider), want) << salvage;
    // The pointer leaves and a frame is drawn, so the next round starts without a hovered card.
    ui_.on_cursor_left();
    (void)frame();
  }
}

TEST_F(Garage, OwnedPartsFitFreeAndTheFittedOneAsksNothing) {
  // With no salvage at all, a fit that comes through can only be free.
  seed_progress("salvage 0\nowns stompers\nlegs stompers\n");
  (void)frame();
  EXPECT_EQ(click(*card(0, 2)), garage::kNoAction) << "Stompers are on the mech";
  ui_.on_cursor_left();
  (void)frame();
  EXPECT_EQ(click(*card(0, 0)), (garage::GarageAction{1, 0})) << "Walker is owned from the start";
}

TEST_F(Garage, TheGridAndTheSlotFollowTheLayout) {
  // 1280 x 720: the 500-wide panel gives one column of legs cards, 360 wide.
  const garage::GridFit legs = garage::fit_grid(4, false, 500, 528, 14);
  // Four cards in one column leave three gaps of 14 in the 528 of height: (528 - 42) / 4 = 121.5.
  // The width stops at 360 although 500 is there.
  EXPECT_EQ(legs.columns, 1u);
  EXPECT_FLOAT_EQ(legs.width, 360);
  EXPECT_FLOAT_EQ(legs.height, 121.5f);
  EXPECT_FALSE(legs.compact);
  const garage::GridFit tight = garage::fit_grid(9, true, 300, 200, 10);
  EXPECT_TRUE(tight.compact);
  EXPECT_EQ(garage::first_slot("gun"), 2u);
  EXPECT_EQ(garage::first_slot("paint"), 3u);
  // Names are matched by case, and one that matches nothing falls back to slot 0, the legs.
  EXPECT_EQ(garage::first_slot("Gun"), 0u);
}

TEST_F(Garage, ThePreviewHandOffAddsDragsAndDropsOnAnAction) {
  // The hand-off outlives a test, so it is reset and emptied first; a drag left in it would be
  // added to the sum below.
  garage::preview_reset();
  (void)garage::preview_take();
  // Two inputs arrive before one take, as when the screen draws more often than the hangar reads.
  // The drags add up, 5 + 7 = 12, while the preview kind and the pressed flag are those of the
  // later call.
  garage::preview_input({0, 0, 1000, 500}, {400, 50, 1000, 450}, 2, 0, 3, 255, 5.0f, true);
  garage::preview_input({0, 0, 1000, 500}, {400, 50, 1000, 450}, 3, 1, 2, 255, 7.0f, false);
  garage::GaragePreview p = garage::preview_take();
  EXPECT_FLOAT_EQ(p.drag_total, 12.0f);
  EXPECT_EQ(p.focus, 2);
  EXPECT_EQ(p.preview_kind, 1);
  EXPECT_FALSE(p.pressed);
  // The stage is handed over as fractions of the screen: 400 / 1000 = 0.4 and 50 / 500 = 0.1.
  EXPECT_FLOAT_EQ(p.stage_rect[0], 0.4f);
  EXPECT_FLOAT_EQ(p.stage_rect[1], 0.1f);
  EXPECT_FLOAT_EQ(garage::preview_take().drag_total, 0.0f) << "taken once";
  // The argument that was 255 above is 1 here, which reports an action in the same frame. Peeking
  // does not consume, so both checks below read the same state.
  garage::preview_input({0, 0, 1000, 500}, {0, 0, 1000, 500}, 1, 0, 1, 1, 0, false);
  EXPECT_EQ(garage::preview_peek().preview_kind, garage::kNoPreview) << "an action drops the preview";
  EXPECT_EQ(garage::preview_peek().focus, 0) << "the left arm looks at the legs";
}

TEST(ContractList, ColumnsFollowTheWidth) {
  // With gaps of 14, two columns at 474 are (474 - 14) / 2 = 230 wide each. One unit less would
  // put them under 230, so the grid falls to one column.
  EXPECT_EQ(contracts::grid(6, 0, 474, 0, 600).columns, 2u);
  EXPECT_EQ(contracts::grid(6, 0, 473, 0, 600).columns, 1u);
  const contracts::Grid four = contracts::grid(4, 0, 1000, 0, 600);
  EXPECT_EQ(four.columns, 4u);
  // (1000 - 3 * 14) / 4 = 239.5, so the cards share the whole width.
  EXPECT_FLOAT_EQ(four.card_w, 239.5f);
  const contracts::Grid six = contracts::grid(6, 0, 2100, 0, 600);
  EXPECT_EQ(six.columns, 6u);
  // An even share would be (2100 - 5 * 14) / 6, about 338, but a card stops at 330. The row is
  // then 6 * 330 + 70 = 2050 wide, and half of that, 1025, is taken from the middle at 1050.
  EXPECT_FLOAT_EQ(six.card_w, 330.0f);
  EXPECT_FLOAT_EQ(six.left, 1050.0f - 1025.0f) << "the row is centred";
  EXPECT_FLOAT_EQ(contracts::grid(6, 0, 500, 0, 100).card_h, 96.0f) << "cards keep their least height";
}

TEST(ContractList, MapsOpenByTheStarTotal) {
  // A card whose contract is 255 stands for a map that is still closed, so the lambda gives the
  // closed maps in the order of their cards.
  const auto locked = [](std::uint32_t stars) {
    std::vector<std::uint8_t> maps;
    for (const contracts::ContractCard& c : contracts::cards(stars))
      if (c.contract == 255) maps.push_back(c.map);
    return maps;
  };
  // Map 1 opens at exactly 3 stars; map 2 is still closed at 3 and open at 6.
  EXPECT_EQ(locked(2), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(locked(3), (std::vector<std::uint8_t>{2}));
  EXPECT_TRUE(locked(6).empty());
  EXPECT_EQ(contracts::cards(6).size(), 6u);
}

TEST(MedalsOnShow, HeldMedalsAndThoseAnOpenContractAwards) {
  Progress p;
  const std::vector<Medal> start = progress::medals_in_reach(p);
  // Every contract can award these.
  for (const Medal m : {Medal::Untouchable, Medal::CoolHead, Medal::LastSecond, Medal::Bootprint, Medal::Timber})
    EXPECT_NE(std::find(start.begin(), start.end(), m), start.end()) << medal::key(m);
  // A medal held is always on show, in display order.
  p.medals = {Medal::EyesFirst, Medal::BackDoor, Medal::DownGoes};
  // The whole vector is compared, so order counts as well as content: the held medals fill the
  // gaps in the display order and are not put at the end.
  const std::vector<Medal> all = progress::medals_in_reach(p);
  EXPECT_EQ(all, (std::vector<Medal>(kMedalDisplayOrder.begin(), kMedalDisplayOrder.end())));
  // The empty second argument leaves no contract open. These five medals depend on none, while
  // medal 4 needs one that can award it.
  for (const std::uint8_t m : {1, 2, 5, 6, 7}) EXPECT_TRUE(progress::medal_available(m, {}, Progress{}));
  EXPECT_FALSE(progress::medal_available(4, {}, Progress{})) << "no open contract";
}

// One game is built for the suite and shared, so what a test changes in it stays for the next.
// Progress and the preview hand-off, which a hangar reads, are set again before each test.
class Hangar : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    app::test::fresh_data_base();
    std::filesystem::create_directories(store::data_dir());
    auto g = game::make_game(Map::Valley);
    ASSERT_TRUE(g) << g.error().message;
    game_ = std::move(*g);
  }
  // Releases the game while the test program is still running, not among the static destructors at
  // exit.
  static void TearDownTestSuite() { game_.reset(); }
  void SetUp() override {
    seed_progress("salvage 1000\n");
    progress::dev_switch(true);
    // No preview, no action, and a stage as large as the screen. The camera test narrows the
    // stage, and this call undoes that for whichever test follows.
    garage::preview_input({0, 0, 1, 1}, {0, 0, 1, 1}, 0, 255, 0, 255, 0, false);
  }
  void TearDown() override { progress::dev_switch(false); }
  static inline std::unique_ptr<game::Game> game_;
};

TEST_F(Hangar, TheRoomAndTheDustAreBuiltOnceAboveTheMap) {
  const hangar::Hangar h = hangar::Hangar::create(game_->world);
  EXPECT_EQ(h.set_pieces.size(), hangar::kSetPieces);
  EXPECT_EQ(h.motes.size(), hangar::kMotes);
  const terrain::Layer& ground = game_->world.terrain.layer(terrain::kHeight);
  // The stand is 160 above the highest ground sample, which keeps the room clear of the terrain on
  // a map of any height.
  EXPECT_FLOAT_EQ(h.stand.y, *std::max_element(ground.begin(), ground.end()) + 160.0f);
  EXPECT_EQ(h.rng.increment, 0xD4F4DDu);
  const hangar::Hangar again = hangar::Hangar::create(game_->world);
  EXPECT_EQ(again.motes[17].pos, h.motes[17].pos) << "the dust starts the same every opening";
  EXPECT_GT(h.mech_height, 5.0f);
}

TEST_F(Hangar, FittingLegsPlaysItsCuesAtTheirFrames) {
  hangar::Hangar h = hangar::Hangar::create(game_->world);
  // The hangar must start on legs 0, since the swap starts from a difference: choose_legs changes
  // only the progress, and update finds that the fitted legs no longer match.
  ASSERT_EQ(h.legs, 0);
  ASSERT_TRUE(progress::choose_legs(false, Legs::Strider));
  // Frame at which each cue's sound kind first shows (the update counts from 1).
  std::vector<std::pair<int, std::uint8_t>> heard;
  // 0 can mean "not yet" because the frames count from 1.
  int committed_at = 0;
  for (int f = 1; f <= 200; ++f) {
    h.update(1.0f / 60, false, false, 16.0f / 9.0f);
    for (const WorldEvent& e : h.events) heard.emplace_back(f, e.kind());
    // The list is emptied after it is read, so an event counts for one frame only.
    h.events.clear();
    if (!committed_at && h.legs == 1) committed_at = f;
  }
  // Seconds since the swap began, with the event kind due then. Order matters even between cues of
  // the same time, since the lists are compared index by index.
  const std::vector<std::pair<float, std::uint8_t>> cues = {{0.0f, 1},  {0.5f, 17}, {0.55f, 1}, {1.0f, 9}, {1.0f, 6},
                                                            {1.5f, 16}, {2.29f, 24}, {2.29f, 0}, {2.45f, 1}};
  ASSERT_EQ(heard.size(), cues.size());
  for (std::size_t i = 0; i < cues.size(); ++i) {
    EXPECT_EQ(heard[i].second, cues[i].second) << i;
    // 2.29 s * 60 = 137.4, so that cue is due in frame 138; the cue at 0 s is lifted to frame 1.
    // The small subtraction keeps a product a hair above a whole number from rounding up a frame.
    // One frame more is allowed below, because summed steps of 1/60 can fall just short of a cue's
    // time.
    const int due = std::max(1, static_cast<int>(std::ceil(cues[i].first * 60.0f - 1e-3f)));
    EXPECT_GE(heard[i].first, due) << i;
    EXPECT_LE(heard[i].first, due + 1) << i;
  }
  // The new legs become the hangar's own after 3 s, 180 frames, well after the last cue at 2.45 s.
  EXPECT_GE(committed_at, 180);
  EXPECT_LE(committed_at, 181);
  EXPECT_EQ(h.swap_active, hangar::kNone);
  EXPECT_EQ(h.mech.legs, Legs::Strider);
  // The pose is a function of the swap's time alone, so it needs no hangar. 1.5 s is the middle of
  // the 3 s.
  const auto [lift, drop, bounce, weight] = hangar::swap_pose(1.5f);
  EXPECT_FLOAT_EQ(drop, -7.6f);
  EXPECT_NEAR(lift, 0.9f, 1e-5f);
  (void)bounce, (void)weight;
}

// The frame's output goes onto the end of a frame's lists: the draw list, and the soft and the
// glowing particles each onto its own.
TEST_F(Hangar, ItsOutputIsAppendedToAFramesLists) {
  hangar::Hangar h = hangar::Hangar::create(game_->world);
  ASSERT_TRUE(progress::choose_legs(false, Legs::Stompers));
  // 150 frames are 2.5 s: past the last cues, but before the swap ends at 3 s, so both kinds of
  // particle are still alive.
  for (int f = 0; f < 150; ++f) h.update(1.0f / 60, false, false, 16.0f / 9.0f);  // sparks, and the dust of the stomp
  ASSERT_FALSE(h.draw.empty());
  ASSERT_FALSE(h.glow_particles.empty());
  ASSERT_FALSE(h.billow_particles.empty());
  // The lists start with 2, 1 and 3 entries. Overwriting instead of appending, or mixing up the
  // two particle lists, then shows in the sizes or the bytes.
  std::vector<DrawInstance> draw(2);
  h.append_instances(draw);
  ASSERT_EQ(draw.size(), 2 + h.draw.size());
  EXPECT_EQ(std::memcmp(&draw.back(), &h.draw.back(), sizeof(DrawInstance)), 0);
  std::vector<ParticleInstance> billows(1), glows(3);
  h.append_particles(billows, glows);
  ASSERT_EQ(billows.size(), 1 + h.billow_particles.size());
  ASSERT_EQ(glows.size(), 3 + h.glow_particles.size());
  EXPECT_EQ(std::memcmp(&billows[1], &h.billow_particles.front(), sizeof(ParticleInstance)), 0);
  EXPECT_EQ(std::memcmp(&glows.back(), &h.glow_particles.back(), sizeof(ParticleInstance)), 0);
}

TEST_F(Hangar, TheCameraFramesTheMechInTheStage) {
  hangar::Hangar h = hangar::Hangar::create(game_->world);
  // The mech's size is set by hand, so the distances below do not change with its model. A step of
  // 0 s places the camera without moving any animation on.
  h.mech_height = 9.89f;
  h.mech_radius = 5.08f;
  h.update(0.0f, false, false, 16.0f / 9.0f);
  EXPECT_NEAR(glm::length(h.eye - h.look_at), 27.42f, 0.01f);
  EXPECT_NEAR(h.look_at.y - h.stand.y, 4.75f, 0.01f);
  EXPECT_GE(h.eye.y, h.stand.y + 1.6f);
  // A stage on the right: the target lands at 70 % of the screen's width.
  garage::preview_input({0, 0, 1, 1}, {0.4f, 0.1f, 1.0f, 0.9f}, 0, 255, 0, 255, 0, false);
  h.update(0.0f, false, false, 16.0f / 9.0f);
  // The stage spans 0.4 to 1.0, its centre is 0.7, and 2 * 0.7 - 1 = 0.4. Vertically the centre is
  // 0.5, which gives 0.
  EXPECT_FLOAT_EQ(h.center_ndc[0], 0.4f);
  EXPECT_NEAR(h.center_ndc[1], 0.0f, 1e-6f);
  game::CameraView v;
  hangar::view_matrices(v, h, 1.0f, 2.0f);
  const glm::vec4 clip = v.proj * v.view * glm::vec4(h.look_at, 1.0f);
  EXPECT_NEAR(clip.x / clip.w, 0.4f, 1e-4f);
  EXPECT_NEAR(clip.y / clip.w, 0.0f, 1e-4f);
  // Depth falls as distance grows, to about 0.036 at 27.42 units, so a depth test on these
  // matrices has to keep the greater value.
  EXPECT_NEAR(clip.z / clip.w, 1.0f / glm::length(h.look_at - h.eye), 1e-4f) << "reverse depth";
}

TEST_F(Hangar, HeldKeysSpinTheTableUpAndItEasesBack) {
  hangar::Hangar h = hangar::Hangar::create(game_->world);
  // Three seconds of holding bring the rate close to 3.2, and ten seconds without a key bring it
  // back to the idle 0.24. It eases towards both, hence the tolerances.
  for (int i = 0; i < 180; ++i) h.update(1.0f / 60, false, true, 16.0f / 9.0f);
  EXPECT_NEAR(h.yaw_rate, 3.2f, 0.02f);
  for (int i = 0; i < 600; ++i) h.update(1.0f / 60, false, false, 16.0f / 9.0f);
  EXPECT_NEAR(h.yaw_rate, 0.24f, 0.01f);
  // The table has turned through more than pi by now, so the range holds only because the yaw is
  // wrapped.
  EXPECT_GE(h.yaw, -3.1416f);
  EXPECT_LT(h.yaw, 3.1416f);
}

TEST_F(Hangar, TheGameFrameShowsTheHangarOnlyWhileTheGarageIsOpen) {
  game::Game& g = *game_;
  ASSERT_TRUE(progress::choose_legs(false, Legs::Stompers));
  game::open_garage(g);
  EXPECT_EQ(g.world.player().legs, Legs::Stompers) << "the loadout is fitted outside a run";
  game::LiveControls c;
  (void)game::frame(g, 1.0 / 60, 640, 360, c);
  ASSERT_TRUE(g.hangar);
  std::vector<DrawInstance> list;
  game::draw_instances(g, list);
  // The list was empty, so equal sizes mean that nothing of the world behind the garage is drawn.
  EXPECT_EQ(list.size(), g.hangar->draw.size());
  EXPECT_GT(list.size(), hangar::kSetPieces + 40);
  // Clearing the flag is all it takes to close the garage; the game drops the hangar in the frame
  // that follows.
  g.garage_open = false;
  (void)game::frame(g, 1.0 / 60, 640, 360, c);
  EXPECT_FALSE(g.hangar);
}

}  // namespace
}  // namespace kor

namespace kor {
namespace {

TEST(ContractDebrief, TheSalvageCountsUpAndEachMedalChimesOnce) {
  // The star pay counts up first, with half of 150 shown at 2.4 s. Each medal then adds 100: 150 +
  // 100 = 250 at 3.1 s and 350 at 3.7 s, where it stays.
  EXPECT_EQ(contracts::shown_salvage(150, 2, 0.0), 0u);
  EXPECT_EQ(contracts::shown_salvage(150, 2, 2.4), 75u);
  EXPECT_EQ(contracts::shown_salvage(150, 2, 3.1), 250u);
  EXPECT_EQ(contracts::shown_salvage(150, 2, 3.7), 350u);
  EXPECT_EQ(contracts::shown_salvage(150, 2, 9.0), 350u);

  app::test::fresh_data_base();
  auto made = game::make_game(Map::Valley);
  ASSERT_TRUE(made);
  game::Game& g = **made;
  progress::ContractResult r;
  r.won = true;
  r.got = {true, true, false};
  r.new_medals = {Medal::CoolHead, Medal::Timber};
  r.star_pay = 150;
  r.salvage_now = 600;
  r.clock = 12.5f;
  g.contract_result = r;
  g.summary.emplace();
  g.end_delay = 0.0f;
  ui::Ui ui;
  // The chime counter belongs to the whole process, so only its growth from here is compared.
  const std::uint32_t before = game::medal_chimes().load();
  const auto run = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      ui.begin_frame(1280, 720, 1.0f, 0.25);
      (void)contracts::debrief_screen(ui.context(), g, false, {});
      ui.end_frame();
    }
  };
  // The first frame stands at 0 s, so 15 frames reach 14 * 0.25 = 3.5 s.
  run(15);  // 3.5 s: the first row has chimed
  EXPECT_EQ(game::medal_chimes().load() - before, 1u);
  run(20);
  EXPECT_EQ(game::medal_chimes().load() - before, 2u) << "one chime per row, however often it is drawn";
  // The screen tells results apart by their clock. With a new one its time returns to 0, and the
  // chimes already given no longer count.
  g.contract_result->clock = 40.0f;  // another result starts over
  run(1);
  EXPECT_EQ(game::medal_chimes().load() - before, 2u);
  run(15);
  EXPECT_EQ(game::medal_chimes().load() - before, 3u);
}

}  // namespace
}  // namespace kor

namespace kor {
namespace {

TEST(Medals, TheLayoutAtTheGaragesSize) {
  // The garage's medals page at 1280 x 720: the rectangle 1224 wide, the content 690 high.
  const medals::Layout wide = medals::layout(0, 1280, 0, 720, 8);
  EXPECT_TRUE(wide.side_by_side);
  // 0.34 of the full 1280 gives 435.2.
  EXPECT_FLOAT_EQ(wide.panel.width(), 435.2f);
  EXPECT_EQ(wide.columns, 4u);
  EXPECT_EQ(wide.rows, 2u);
  EXPECT_EQ(medals::layout(0, 1280, 0, 720, 6).columns, 3u);
  const medals::Layout narrow = medals::layout(0, 600, 0, 900, 6);
  EXPECT_FALSE(narrow.side_by_side);
  EXPECT_LT(narrow.panel.max_y, narrow.grid.min_y);
  // The page of a 640 x 360 garage: stacked, its cards would be lower than their names.
  const medals::Layout short_page = medals::layout(28, 612, 110, 348, 6);
  EXPECT_TRUE(short_page.side_by_side);
  EXPECT_GE(short_page.grid.height(), 200.0f);
}

TEST(Medals, EmblemsGrowWithTheirSizeAndStampIn) {
  ui::RecordingPainter p(nullptr);
  medals::EmblemStyle steel;
  // The returned count tells how much was painted, so a changed number of bands shows without
  // looking at pixels; 0 means the emblem was left out, for its size or for a brightness of 0.
  EXPECT_EQ(medals::draw_emblem(p, 0, 0, 6, 3, steel), 149u) << "no shadow, one face band, two sheen bands";
  EXPECT_EQ(medals::draw_emblem(p, 0, 0, 40, 3, steel), 801u);
  medals::EmblemStyle shining{true, 0.2f, 1.0f, 0.0f, true};
  EXPECT_EQ(medals::draw_emblem(p, 0, 0, 40, 3, shining), 1121u) << "seven sheen bands while it shines";
  EXPECT_EQ(medals::draw_emblem(p, 0, 0, 0.5f, 3, steel), 0u);
  steel.brightness = 0;
  EXPECT_EQ(medals::draw_emblem(p, 0, 0, 40, 3, steel), 0u);

  EXPECT_FLOAT_EQ(medals::stamp(0).scale, 2.8f);
  EXPECT_FLOAT_EQ(medals::stamp(0).angle, -0.5f);
  // The stamp lands just before 0.2 s, shrunk from 2.8 to below its final size and with no tilt
  // left, then settles at 1. The time is taken a little short of 0.2 to stay before the rebound.
  EXPECT_NEAR(medals::stamp(0.1999f).scale, 0.85f, 0.01f);
  EXPECT_NEAR(medals::stamp(0.1999f).angle, 0.0f, 1e-4f);
  EXPECT_NEAR(medals::stamp(3.0f).scale, 1.0f, 1e-4f);
  EXPECT_TRUE(medals::debrief_medal_row(p, 0, 0, 10, 2, 1.0f, 5.0));
  EXPECT_FALSE(medals::debrief_medal_row(p, 0, 0, 10, 2, 1.6f, 5.0)) << "no repaints asked from 1.6 s";
  const medals::Shine s = medals::periodic_shine(4.6 + 0.45);
  EXPECT_TRUE(s.on);
  EXPECT_NEAR(s.pos, 0.0f, 1e-4f);
  EXPECT_FALSE(medals::periodic_shine(1.0).on);
}

}  // namespace
}  // namespace kor
