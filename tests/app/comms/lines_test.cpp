// Every line the co-pilot can say is spoken by the built-in voice pack; the builders pick
// their variant and fill in their side.
#include <gtest/gtest.h>

#include "app/comms/lines.h"
#include "app/lang/lang.h"
#include "audio/speech.h"

namespace kor::comms {
namespace {

TEST(RadioLines, EveryTextIsCoveredByTheBuiltInPack) {
  const audio::VoicePack* pack = audio::speech::builtin_pack();
  ASSERT_NE(pack, nullptr);
  const std::vector<std::string> texts = spoken_line_texts();
  // 102 event texts, 30 status texts without a side, and for each of 12 hours 20 sided texts.
  EXPECT_EQ(texts.size(), 102u + 30u + 12u * 20u);
  for (const std::string& t : texts) {
    const auto clips = pack->clips_for_text(text::normalize_for_speech(t));
    EXPECT_TRUE(clips) << t;
  }
}

TEST(EventLines, BuildersSelectTheirVariant) {
  struct Case {
    RadioLine line;
    std::string english;
  };
  const Case cases[] = {
      {line_map_intro(4, 0), "Frozen lake. Don't trust the ice."},
      {line_map_intro(7, 2), "The canyon. Bridges won't hold forever."},
      {line_part_lost(2, 1), "No more rockets. Cannon only."},
      {line_part_lost(4, 0), "Lost a leg. Slower now."},
      {line_job_done(false, 2), "Pulling you out. Next time."},
      {line_double(3), "Neat."},
      {line_wave_clear_patched(), "Wave clear. I've patched the hull."},
      {line_lava_pass(9), "Lava's closing a pass, left."},
      {line_brawlers(6), "Brawlers, your six. When one crouches, dash aside."},
      {line_drone_overhead(4), "Drone overhead, four o'clock. It's calling in their fire."},
      {line_hull_25(2), "A quarter of the hull left. Careful."},
      {line_respawn_count(), "Boom. Count to six and they're back."},
      {line_lock_on(7, 3), "Someone's locking on, right."},
      {line_last_wave(true, 9, 12), "This is the last of them. Contacts, ahead."},
      {line_last_wave(false, 2, 11), line_movement(11).english},
      {line_kick(false, false), "Close enough to kick. Press Q."},
      {line_kick(false, true), "Close enough to kick. Tap Kick."},
      {line_kick(true, true), "Close enough to kick. Press \uE103."},  // the pad's glyph, touch or not
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.line.english, c.english);
    EXPECT_EQ(c.line.text, c.english);  // English is current in the tests
  }
}

// The English copy keys the clips: English words for the side too, whatever the language.
TEST(RadioLines, TheEnglishCopyStaysEnglishInAnotherLanguage) {
  lang::set_current(lang::Lang::De);
  const RadioLine pass = line_lava_pass(9);
  const RadioLine kick = line_kick(false, false);
  lang::set_current(lang::Lang::En);
  EXPECT_EQ(pass.text, "Lava schließt einen Pass, links.");
  EXPECT_EQ(pass.english, "Lava's closing a pass, left.");
  EXPECT_EQ(kick.english, "Close enough to kick. Press Q.");
  EXPECT_NE(kick.text, kick.english);
}

}  // namespace
}  // namespace kor::comms
