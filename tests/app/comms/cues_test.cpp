// The co-pilot's answers to kills and run events, through the radio queue.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/comms/cues.h"
#include "app/comms/support.h"

namespace kor::comms {
namespace {

using test::fresh;
using test::waiting;

TEST(KillCues, MultiKillsChainsAndTheFirstHeavy) {
  Comms c = fresh();
  cues::CueState s;
  const auto kill = [&](double t, std::uint8_t cause, std::uint8_t kind, float dist) {
    cues::kill(c, s, cues::Kill{true, t, cause, kind, dist});
  };
  kill(10.0, 0, 0, 20.0f);
  kill(11.0, 0, 0, 20.0f);
  EXPECT_EQ(s.multi_kills, 2u);
  kill(12.0, 0, 0, 20.0f);
  EXPECT_TRUE(waiting(c, "triple"));
  kill(13.0, 0, 0, 20.0f);  // a fourth multi-kill has no line of its own
  EXPECT_EQ(s.multi_kills, 4u);
  kill(20.0, 3, 0, 20.0f);  // the fifth in a row, no other rule
  EXPECT_EQ(s.chain, 5u);
  EXPECT_TRUE(waiting(c, "chain"));
  kill(40.0, 0, 3, 300.0f);
  EXPECT_TRUE(s.heavy_down_said);
  EXPECT_TRUE(waiting(c, "heavy-down"));
  c.clear();
  kill(60.0, 0, 3, 20.0f);  // later heavies never
  EXPECT_FALSE(waiting(c, "heavy-down"));

  const cues::CueState before = s;
  cues::kill(c, s, cues::Kill{false, 61.0, 0, 0, 20.0f});
  EXPECT_EQ(s.chain, before.chain);
  EXPECT_EQ(s.last_kill_time, before.last_kill_time);
}

TEST(RunCues, WaveClearFallsBackOnceItsLimitIsHeard) {
  Comms c = fresh(Heard::parse("voice 1\ncleared 2\n"));
  cues::CueState s;
  s.comeback = true;
  cues::wave_cleared(c, s, 3);
  EXPECT_FALSE(waiting(c, "cleared"));
  EXPECT_TRUE(waiting(c, "comeback"));

  Comms d = fresh();
  cues::wave_cleared(d, s, 3);
  EXPECT_TRUE(waiting(d, "cleared"));
}

TEST(RunCues, EventsQueueTheirCuesAndTheSignOffCutsIn) {
  struct Case {
    std::uint8_t subtype, a;
    bool ice;
    const char* cue;
  };
  const Case cases[] = {
      {7, 0, false, "overheat"}, {11, 1, false, "limb-0"}, {11, 3, false, "limb-2"},  {13, 0, true, "blizzard"},
      {13, 0, false, "storm"},   {20, 0, false, "ice-breaking"}, {29, 0, false, "ash"},
  };
  for (const Case& k : cases) {
    Comms c = fresh();
    cues::game_event(c, k.subtype, k.a, k.ice, false);
    EXPECT_TRUE(waiting(c, k.cue)) << int(k.subtype);
  }
  Comms c = fresh(Heard::parse("voice 1\nlimb-1 3\n"));
  cues::game_event(c, 11, 2, false, false);
  EXPECT_TRUE(waiting(c, "limb"));
  cues::run_end(c, true, false);
  ASSERT_TRUE(c.current);
  EXPECT_EQ(c.current->cue, "sign-off");
  EXPECT_TRUE(c.pending.empty());
  cues::run_end(c, false, true);
  EXPECT_FALSE(c.current);
}

}  // namespace
}  // namespace kor::comms
