// Every event line the co-pilot can say is spoken by the built-in voice pack.
#include <gtest/gtest.h>

#include "app/comms/lines.h"
#include "audio/speech.h"

namespace kor::comms {
namespace {

TEST(EventLines, EveryTextIsCoveredByTheBuiltInPack) {
  const audio::VoicePack* pack = audio::speech::builtin_pack();
  ASSERT_NE(pack, nullptr);
  ASSERT_GT(event_line_texts().size(), 90u);
  for (const std::string_view t : event_line_texts()) {
    const auto clips = pack->clips_for_text(text::normalize_for_speech(t));
    EXPECT_TRUE(clips) << t;
  }
}

TEST(EventLines, BuildersSelectTheirVariant) {
  struct Case {
    RadioLine line;
    const char* english;
  };
  const Case cases[] = {
      {line_map_intro(4, 0), "Frozen lake. Don't trust the ice."},
      {line_map_intro(7, 2), "The canyon. Bridges won't hold forever."},
      {line_part_lost(2, 1), "No more rockets. Cannon only."},
      {line_part_lost(4, 0), "Lost a leg. Slower now."},
      {line_job_done(false, 2), "Pulling you out. Next time."},
      {line_double(3), "Neat."},
      {line_wave_clear_patched(), "Wave clear. I've patched the hull."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.line.english, c.english);
    EXPECT_EQ(c.line.text, c.english);  // English is current in the tests
  }
}

}  // namespace
}  // namespace kor::comms
