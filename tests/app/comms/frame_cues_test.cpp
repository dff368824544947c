// The co-pilot's answers to states, frame by frame, and to a wave's start.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/comms/cues.h"
#include "app/comms/support.h"

namespace kor::comms {
namespace {

using test::fresh;
using test::line_of;
using test::waiting;
std::size_t lines(const Comms& c) { return c.pending.size() + (c.current ? 1 : 0); }

// A calm countdown frame: full hull, cool, nothing near.
cues::Frame calm() {
  cues::Frame f;
  f.hull = f.hull_max = 520.0f;
  f.real_time = 100.0;
  f.pod_health = 1.0f;
  return f;
}

TEST(FrameCues, HullThresholdsReArmOnlyAboveTheirHigherMark) {
  Comms c = fresh();
  cues::CueState s;
  cues::Frame f = calm();
  // 0.6 -> 0.45 -> 0.55 -> 0.45 -> 0.7 -> 0.45: the half-hull mark is set on the first fall and
  // cleared only past 0.65.
  struct Step {
    float h;
    bool half;
  };
  for (const Step st : {Step{0.6f, false}, Step{0.45f, true}, Step{0.55f, true}, Step{0.45f, true}, Step{0.7f, false},
                        Step{0.45f, true}}) {
    f.hull = st.h * f.hull_max;
    cues::frame(c, s, f);
    EXPECT_EQ(s.half_said, st.half) << st.h;
  }

  // Straight from 0.3 to 0.2: the critical tip, and no half-hull line that frame.
  Comms d = fresh();
  cues::CueState t;
  f.hull = 0.3f * f.hull_max;
  t.half_said = true;
  cues::frame(d, t, f);
  f.hull = 0.2f * f.hull_max;
  cues::frame(d, t, f);
  EXPECT_TRUE(waiting(d, "hull"));
  EXPECT_FALSE(waiting(d, "hull-50"));
  EXPECT_TRUE(t.critical_said);
  EXPECT_EQ(d.heard.counts.count("hull"), 0u);  // counted once it plays

  // Heard twice already: the critical line instead, re-armed at half hull.
  Comms e = fresh(Heard::parse("voice 1\nhull 2\n"));
  cues::CueState u;
  cues::frame(e, u, f);
  EXPECT_FALSE(waiting(e, "hull"));
  ASSERT_TRUE(waiting(e, "hull-25"));
  EXPECT_EQ(line_of(e, "hull-25")->priority, 2);
  f.hull = 0.4f * f.hull_max;
  cues::frame(e, u, f);
  EXPECT_TRUE(u.critical_said);
  f.hull = 0.5f * f.hull_max;
  cues::frame(e, u, f);
  EXPECT_FALSE(u.critical_said);
}

TEST(FrameCues, EdgesOfLocksWiresSightDronesShellsAndFuel) {
  struct Case {
    const char* name;
    void (*set)(cues::Frame&);
    const char* cue;  // nullptr: no line
  };
  static const std::vector<cues::Shell> near = {{7, 12.0f}};
  const Case cases[] = {
      {"lock from behind", [](cues::Frame& f) { f.locker = cues::Bearing{6, 40.0f}; }, "lock"},
      {"lock from the side", [](cues::Frame& f) { f.locker = cues::Bearing{3, 40.0f}; }, "lock"},
      {"lock from in front", [](cues::Frame& f) { f.locker = cues::Bearing{11, 40.0f}; }, nullptr},
      {"wires", [](cues::Frame& f) { f.wires = 1; }, "tethered"},
      {"seen", [](cues::Frame& f) { f.seen = 1; }, "spotted"},
      {"spotter behind", [](cues::Frame& f) { f.spotter = cues::Bearing{8, 30.0f}; }, "drone-over"},
      {"spotter ahead", [](cues::Frame& f) { f.spotter = cues::Bearing{1, 30.0f}; }, nullptr},
      {"shells, artillery ahead near",
       [](cues::Frame& f) {
         f.shells = near;
         f.artillery = cues::Bearing{12, 80.0f};
       },
       nullptr},
      {"shells, artillery ahead far",
       [](cues::Frame& f) {
         f.shells = near;
         f.artillery = cues::Bearing{12, 95.0f};
       },
       "shells"},
      {"shells, artillery behind",
       [](cues::Frame& f) {
         f.shells = near;
         f.artillery = cues::Bearing{5, 40.0f};
       },
       "shells"},
      {"shells, no artillery", [](cues::Frame& f) { f.shells = near; }, nullptr},
      {"dry", [](cues::Frame& f) {
         f.jets = true;
         f.fuel = 0.01f;
       }, "dry"},
      {"hot", [](cues::Frame& f) { f.heat = 0.9f; }, "heat"},
      {"hot, overheated", [](cues::Frame& f) {
         f.heat = 0.9f;
         f.overheat_timer = 2.0f;
       }, nullptr},
  };
  for (const Case& k : cases) {
    Comms c = fresh();
    cues::CueState s;
    cues::Frame f = calm();
    cues::frame(c, s, f);
    k.set(f);
    cues::frame(c, s, f);
    if (k.cue == nullptr) {
      EXPECT_EQ(lines(c), 0u) << k.name;
    } else {
      EXPECT_TRUE(waiting(c, k.cue)) << k.name;
    }
    // The state held: no second line while it lasts.
    c.clear();
    cues::frame(c, s, f);
    EXPECT_EQ(lines(c), 0u) << k.name;
  }

  // A lock first seen from in front is remembered: turning later says nothing until it ends.
  Comms c = fresh();
  cues::CueState s;
  cues::Frame f = calm();
  f.locker = cues::Bearing{12, 40.0f};
  cues::frame(c, s, f);
  f.locker = cues::Bearing{6, 40.0f};
  cues::frame(c, s, f);
  EXPECT_FALSE(waiting(c, "lock"));
  f.locker.reset();
  cues::frame(c, s, f);
  f.locker = cues::Bearing{6, 40.0f};
  cues::frame(c, s, f);
  ASSERT_TRUE(waiting(c, "lock"));
  EXPECT_NE(line_of(c, "lock")->english.find("your six"), std::string::npos);

  // On a map without a sight model the seen mark keeps its last value.
  cues::CueState t;
  f = calm();
  f.seen = 1;
  cues::frame(c, t, f);
  f.seen = 2;
  cues::frame(c, t, f);
  EXPECT_TRUE(t.spotted_seen);
  c.clear();
  f.seen = 0;
  cues::frame(c, t, f);
  EXPECT_TRUE(waiting(c, "hidden"));
}

TEST(FrameCues, ANearMissNeedsEveryCloseShellGoneWithNoHullLost) {
  // Said by chance 0.6 over many seeds; never when the hull dropped meanwhile.
  for (const bool hit : {false, true}) {
    int said = 0;
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
      Comms c = fresh({}, seed);
      cues::CueState s;
      cues::Frame f = calm();
      std::vector<cues::Shell> shells = {{1, 8.0f}, {2, 30.0f}};
      f.shells = shells;
      cues::frame(c, s, f);
      EXPECT_EQ(s.near_shells, (std::vector<std::uint32_t>{1}));
      shells = {{1, 5.0f}, {2, 6.0f}};  // the second comes close later
      f.shells = shells;
      cues::frame(c, s, f);
      shells = {{2, 6.0f}};
      f.shells = shells;
      if (hit) f.hull -= 5.0f;
      cues::frame(c, s, f);
      EXPECT_FALSE(waiting(c, "near-miss"));  // one still flies
      f.shells = {};
      cues::frame(c, s, f);
      EXPECT_TRUE(s.near_shells.empty());
      said += waiting(c, "near-miss") ? 1 : 0;
    }
    if (hit) {
      EXPECT_EQ(said, 0);
    } else {
      EXPECT_GT(said, 90);
      EXPECT_LT(said, 150);
    }
  }
}

TEST(FrameCues, TheLastEnemyAndAQuietSpell) {
  // The last enemy of any wave, the first one too, behind: its side named; ahead, another line.
  struct Case {
    std::uint8_t hour;
    const char* english;  // nullptr: any line
  };
  for (const Case& k : {Case{9, "Last one, left."}, Case{6, nullptr}, Case{12, nullptr}}) {
    int said = 0;
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
      Comms c = fresh({}, seed);
      cues::CueState s;
      cues::Frame f = calm();
      f.wave_running = true;
      f.enemy_near = true;
      f.listed = 2;
      cues::frame(c, s, f);
      f.listed = 1;
      f.nearest_listed = cues::Bearing{k.hour, 60.0f};
      cues::frame(c, s, f);
      if (const QueuedLine* l = line_of(c, "one-left")) {
        ++said;
        if (k.english != nullptr) {
          EXPECT_EQ(l->english, k.english);
        }
      }
    }
    EXPECT_GT(said, 10) << k.hour;
  }

  // Quiet: in a wave run, after 20 s of silence, nobody close; never in a contract.
  for (const bool contract : {false, true}) {
    int said = 0;
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
      Comms c = fresh({}, seed);
      cues::CueState s;
      cues::Frame f = calm();
      f.wave_running = true;
      f.listed = 3;
      f.contract = contract;
      f.nearest_listed = cues::Bearing{4, 200.0f};
      c.tick(10.0f);
      cues::frame(c, s, f);
      EXPECT_FALSE(waiting(c, "quiet"));  // too soon after the last line
      c.tick(11.0f);
      f.enemy_near = true;
      cues::frame(c, s, f);
      EXPECT_FALSE(waiting(c, "quiet"));
      f.enemy_near = false;
      cues::frame(c, s, f);
      EXPECT_EQ(s.quiet_said, !contract);
      if (const QueuedLine* l = line_of(c, "quiet")) {
        ++said;
        EXPECT_EQ(l->english, "Movement, four o'clock.");
      }
    }
    if (contract) {
      EXPECT_EQ(said, 0);
    } else {
      EXPECT_GT(said, 15);
    }
  }
}

TEST(FrameCues, TheWayToTheObjectiveOnceThenInLongSilencesWhileFar) {
  Comms c = fresh();
  cues::CueState s;
  cues::Frame f = calm();
  f.contract = true;
  f.wave_running = true;
  f.objective = cues::Frame::Objective{.contract = 0, .distance = 30.0f, .hour = 12, .drone = false};
  const auto drain = [&] {
    for (int i = 0; i < 60 && lines(c) > 0; ++i) c.tick(0.5f);
    ASSERT_EQ(lines(c), 0u);
  };
  cues::frame(c, s, f);
  const QueuedLine* l = line_of(c, "objective");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->english, "The ridge: 30 m, ahead. Get on it to start the clock.");
  EXPECT_TRUE(s.objective_said);
  drain();
  c.tick(30.0f);
  cues::frame(c, s, f);  // near enough: no reminder
  EXPECT_FALSE(waiting(c, "objective"));
  f.objective->distance = 120.0f;
  f.objective->hour = 3;
  cues::frame(c, s, f);
  l = line_of(c, "objective");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->english, "The ridge: 120 m, right. Get on it to start the clock.");
  drain();
  c.tick(10.0f);  // far, but the radio has not been quiet long enough
  cues::frame(c, s, f);
  EXPECT_FALSE(waiting(c, "objective"));

  // The spotter of contract 4 is named as such.
  Comms d = fresh();
  cues::CueState t;
  f.objective = cues::Frame::Objective{.contract = 4, .distance = 80.0f, .hour = 6, .drone = true};
  cues::frame(d, t, f);
  l = line_of(d, "objective");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->english, "The spotter: 80 m, your six. Down it before the guns find you.");
}

TEST(FrameCues, UntouchedForLongWithKillsMade) {
  Comms c = fresh();
  cues::CueState s;
  cues::Frame f = calm();
  cues::frame(c, s, f);
  f.hull -= 10.0f;  // a hit at 100 s
  cues::frame(c, s, f);
  EXPECT_EQ(s.last_damage_time, 100.0);
  s.kills_since_damage = 3;
  f.real_time = 174.0;
  cues::frame(c, s, f);
  EXPECT_FALSE(s.streak_said);
  f.real_time = 176.0;
  cues::frame(c, s, f);
  EXPECT_TRUE(s.streak_said);
  EXPECT_TRUE(waiting(c, "streak"));
}

TEST(WaveStartCues, KindWarningsElseTheContactCallOrTheNextWave) {
  constexpr std::uint8_t kArtillery = 1u << 2, kBrawler = 1u << 1, kHeavy = 1u << 3;
  struct Case {
    const char* name;
    cues::WaveStart w;
    const char* heard;
    const char* cue;
    const char* english;  // of the cue's line, when it is fixed
  };
  const Case cases[] = {
      {"artillery ahead, wave 2", {2, 5, kArtillery, 12, 1.0f, false, false}, "", "artillery",
       "Artillery, ahead. They shell from afar."},
      {"heavy, touch", {2, 5, kHeavy, 9, 1.0f, false, true}, "", "heavy",
       "A heavy, left. Its front is shielded, I'll aim for the legs."},
      {"brawlers heard twice, from behind", {3, 5, kBrawler, 6, 1.0f, false, false}, "brawler 2\n", "wave", nullptr},
      {"the last wave ahead", {5, 5, 0, 12, 1.0f, false, false}, "", "wave", nullptr},
      {"wave 1 ahead", {1, 5, 0, 1, 1.0f, false, false}, "", nullptr, nullptr},
  };
  for (const Case& k : cases) {
    Comms c = fresh(Heard::parse(std::string("voice 1\n") + k.heard));
    cues::CueState s;
    s.quiet_said = s.comeback = true;
    cues::wave_start(c, s, k.w);
    EXPECT_FALSE(s.quiet_said) << k.name;
    EXPECT_FALSE(s.comeback) << k.name;
    if (k.cue == nullptr) {
      EXPECT_EQ(lines(c), 0u) << k.name;
      continue;
    }
    EXPECT_EQ(lines(c), 1u) << k.name;
    const QueuedLine* l = line_of(c, k.cue);
    ASSERT_NE(l, nullptr) << k.name;
    if (k.english != nullptr) {
      EXPECT_EQ(l->english, k.english) << k.name;
    }
  }

  // The last wave's call says so, except in a contract; from the side the plain call.
  for (const bool contract : {false, true}) {
    Comms c = fresh();
    cues::CueState s;
    cues::wave_start(c, s, {5, 5, 0, 3, 1.0f, contract, false});
    const QueuedLine* l = line_of(c, "wave");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->english.starts_with("Last wave") || l->english.starts_with("This is the last"), !contract) << l->english;
  }
}

}  // namespace
}  // namespace kor::comms
