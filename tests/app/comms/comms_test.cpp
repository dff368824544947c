// The radio queue on scripted timelines, the heard-file, and the line texts' timing and casing.
#include <gtest/gtest.h>

#include "app/comms/comms.h"
#include "app/comms/feed.h"
#include "audio/audio.h"
#include "audio/speech.h"

namespace kor::comms {
namespace {

// Gives the shown and the recorded text the same words, as for an untranslated line.
RadioLine line(std::string s) { return RadioLine{s, s}; }

// Runs the queue for seconds in steps of 0.25 s (exact in binary).
void run(Comms& c, double seconds) {
  // The added half rounds to the nearest step before the cast cuts off the fraction: 2.25 s makes
  // 9 ticks.
  for (int i = 0; i < static_cast<int>(seconds * 4.0 + 0.5); ++i) c.tick(0.25f);
}

// Ticks until the clock reaches at.
void run_to(Comms& c, double at) {
  while (c.clock < at - 1e-9) c.tick(0.25f);
}

Comms fresh_radio() {
  Comms c(Heard{});
  c.reset(42);
  return c;
}

TEST(RadioQueue, AnUrgentLineCutsTheCurrentOneToAThirdOfASecond) {
  Comms c = fresh_radio();
  // Eight words at 0.34 s each plus 0.8 s make the 3.52 s, long enough to be still playing when
  // the urgent line arrives.
  c.say("chat", 1, line("one two three four five six seven eight"), false, false);  // 3.52 s
  run(c, 0.5);
  ASSERT_TRUE(c.current);
  EXPECT_EQ(c.current->cue, "chat");
  run(c, 1.0);
  const double cut_at = c.clock;
  c.say("hull-25", 3, line("hull critical"), false, false);
  ASSERT_TRUE(c.current);
  EXPECT_FLOAT_EQ(c.current->seconds, 0.3f);
  // The urgent line waits in the queue while the shortened one plays out.
  EXPECT_EQ(c.pending.size(), 1u);
  while (c.current && c.current->cue == "chat") c.tick(0.05f);
  ASSERT_TRUE(c.current);
  EXPECT_EQ(c.current->cue, "hull-25");  // in the same tick, no silence gap
  // The tolerance allows one 0.05 s tick of overshoot plus rounding.
  EXPECT_NEAR(c.clock - cut_at, 0.3, 0.051);
  EXPECT_EQ(c.shown->text, "Hull critical");

  // A playing line with less left is not lengthened; an urgent line never cuts an urgent one.
  Comms d = fresh_radio();
  d.say("a", 1, line("alpha"), false, false);  // 1.4 s
  run(d, 0.5);
  run(d, 1.25);
  d.say("b", 3, line("bravo"), false, false);
  // The line starts on the tick that ends the first run, so just the 1.25 s count against its 1.4
  // s. The 0.15 s left is under the 0.3 s cut and must stay as it is.
  EXPECT_FLOAT_EQ(d.current->seconds, 1.4f - 1.25f);
}

TEST(RadioQueue, LinesWaitTheirSilenceAfterALineEnds) {
  struct Case {
    std::uint8_t priority;
    double gap;
  };
  for (const Case k : {Case{0, 8.0}, Case{1, 8.0}, Case{2, 5.0}}) {
    Comms c = fresh_radio();
    c.say("first", 1, line("alpha"), false, false);
    run(c, 0.5);
    while (c.current) c.tick(0.25f);
    const double ended = c.last_end;
    // Queued a second before the gap has passed: it waits out the gap, then starts.
    run_to(c, ended + k.gap - 1.0);
    // Queued late on purpose: a priority 1 line is dropped once it has waited more than 4 s, so
    // one queued right at the end of the first would be gone before its 8 s gap had passed.
    c.say("second", k.priority, line("bravo"), false, false);
    while (!c.current && c.clock < ended + 20.0) c.tick(0.25f);
    ASSERT_TRUE(c.current) << int(k.priority);
    EXPECT_GE(c.clock - ended, k.gap) << int(k.priority);
    // Together the two bounds pin the start to the first tick at or past the gap.
    EXPECT_LT(c.clock - ended, k.gap + 0.25) << int(k.priority);
  }
}

TEST(RadioQueue, LinesOlderThanTheirLongestWaitAreDropped) {
  Comms c = fresh_radio();
  c.say("first", 1, line("one two three four five six seven eight"), false, false);
  run(c, 0.5);
  c.say("late", 1, line("bravo"), false, false);
  // The first line ends after 3.52 s, but the silence after it still holds the second back, so its
  // age alone decides here. Steps exact in binary let the test hit the 4.0 s limit itself.
  run(c, 4.0);
  EXPECT_EQ(c.pending.size(), 1u);  // exactly 4.0 s old stays
  c.tick(0.25f);
  EXPECT_TRUE(c.pending.empty());
}

TEST(RadioQueue, ACueIsRefusedUntilItsCooldownPasses) {
  Comms c = fresh_radio();
  run(c, 100.0);
  c.say("hull-25", 3, line("hull critical"), false, false);
  ASSERT_TRUE(c.current);
  const double started = c.clock;
  // The last time is one tick short of the 120 s cooldown. By 20 s the first line has long ended,
  // so an accepted repeat would show up in the queue or as the current line.
  for (double t : {20.0, 60.0, 119.75}) {
    run_to(c, started + t);
    c.say("hull-25", 3, line("hull critical"), false, false);
    EXPECT_TRUE(c.pending.empty() && !c.current) << t;
  }
  run_to(c, started + 120.0);
  // Accepted at exactly 120 s, although the cue was tried a tick earlier: a refused attempt does
  // not restart the cooldown.
  c.say("hull-25", 3, line("hull critical"), false, false);
  ASSERT_TRUE(c.current);
  EXPECT_EQ(c.current->cue, "hull-25");
  // Cooldown 0: said again the moment the last one ended.
  while (c.current) c.tick(0.25f);
  c.say("wave", 3, line("wave"), false, false);
  while (c.current) c.tick(0.25f);
  c.say("wave", 3, line("wave"), false, false);
  EXPECT_TRUE(c.current);
}

TEST(RadioQueue, SameCueTwiceKeepsOnlyTheSecond) {
  Comms c = fresh_radio();
  c.say("x", 1, line("alpha"), false, false);
  c.say("x", 1, line("bravo"), false, false);
  // No tick runs between the two calls, so the first line is replaced while still waiting, not
  // after playing.
  ASSERT_EQ(c.pending.size(), 1u);
  EXPECT_EQ(c.pending[0].line.text, "Bravo");
}

TEST(RadioQueue, LimitedLinesCountOverAReloadedHeardFile) {
  Comms c(Heard::parse("voice 1\ncleared 1\n"));
  c.reset(1);
  // The file already counts one hearing, so a limit of 2 leaves room for one more.
  EXPECT_TRUE(c.say_limited("cleared", 2, 1, line("Wave clear. I've patched the hull.")));
  run(c, 0.5);
  ASSERT_TRUE(c.current);
  EXPECT_TRUE(c.heard.dirty);
  EXPECT_EQ(c.heard.to_text(), "voice 1\ncleared 2\n");

  // The new queue knows the count from the text alone, so its refusal shows that the count
  // survives saving and loading.
  Comms next(Heard::parse(c.heard.to_text()));
  next.reset(2);
  EXPECT_FALSE(next.say_limited("cleared", 2, 1, line("Wave clear. I've patched the hull.")));
  EXPECT_TRUE(next.pending.empty());
  // Limits are counted per cue; the spent one does not block another.
  EXPECT_TRUE(next.say_limited("uncovered", 1, 1, line("bravo")));
}

TEST(RadioQueue, ChanceVariantsAndBursts) {
  Comms c = fresh_radio();
  c.chatter = 6;
  // A chance of 1.0 takes luck out of it, leaving the chatter value to decide: 6 drops the line, 5
  // lets it through.
  c.say_by_chance("nice", 1, 1.0, line("alpha"));
  EXPECT_TRUE(c.pending.empty());
  c.chatter = 5;
  c.say_by_chance("nice", 1, 1.0, line("alpha"));
  EXPECT_EQ(c.pending.size(), 1u);

  // The match flow's choose_variant and the comms' pick_variant are one choice: taken in turn,
  // neither repeats the other's last pick.
  for (std::size_t n : {2u, 3u, 4u}) {
    std::size_t last = c.pick_variant("v", n);
    for (int i = 0; i < 40; ++i) {
      // Odd turns use one function and even turns the other, so a last pick kept separately by
      // each would soon show as a repeat.
      const std::size_t r = i % 2 != 0 ? c.choose_variant("v", n) : c.pick_variant("v", n);
      ASSERT_LT(r, n);
      EXPECT_NE(r, last);
      if (n == 2) {
        EXPECT_EQ(r, 1 - last);
      }
      last = r;
    }
    // Forgets the last pick, so the next n starts with nothing to avoid.
    c.last_variant.clear();
  }
  // A single variant has to repeat, so the rule against repeats gives way.
  EXPECT_EQ(c.pick_variant("v", 1), 0u);
  EXPECT_EQ(c.choose_variant("v", 1), 0u);

  Comms b = fresh_radio();
  std::vector<bool> answers;
  for (double at : {0.0, 10.0, 20.0, 40.0, 300.0, 310.0, 320.0, 620.0, 630.0, 640.0}) {
    run_to(b, at);
    answers.push_back(b.recent_count("overheat"));
  }
  // Three calls 10 s apart answer true at 20 and again at 640. The same spacing ending at 320
  // answers false, 300 s after the first true.
  EXPECT_EQ(answers, (std::vector<bool>{false, false, true, false, false, false, false, false, false, true}));
}

TEST(RadioQueue, ScriptedLinesPlayBackToBackPastQuiet) {
  Comms c = fresh_radio();
  c.quiet = true;
  c.say("chat", 1, line("alpha"), false, false);
  EXPECT_TRUE(c.pending.empty());
  c.queue_scripted("tut", line("first lesson"));
  c.queue_scripted("tut", line("second lesson"));
  ASSERT_TRUE(c.current);
  // Two words would read in 1.48 s by speak_seconds; a scripted line gets the 2.2 s that
  // speak_seconds_words gives as its minimum below.
  EXPECT_FLOAT_EQ(c.current->seconds, 2.2f);
  // Nine ticks, the first count to pass 2.2 s; the second lesson is already playing, with no
  // silence between.
  run(c, 2.25);
  ASSERT_TRUE(c.current);
  EXPECT_EQ(c.current->text, "Second lesson");
  c.say_event("sign-off", line("done"));
  EXPECT_EQ(c.current->text, "Second lesson");  // quiet drops the event line too
  c.quiet = false;
  c.say_event("sign-off", line("done"));
  // The event line takes over from the playing lesson within the call, without a tick.
  EXPECT_EQ(c.current->cue, "sign-off");
  EXPECT_TRUE(c.scripted.empty());
}

TEST(RadioQueue, AVoicedLineLastsAsLongAsItsClips) {
  const audio::VoicePack* pack = audio::speech::builtin_pack();
  ASSERT_NE(pack, nullptr);
  const std::string text = "Wave clear. I've patched the hull.";
  const auto clips = pack->clips_for_text(text);
  ASSERT_TRUE(clips);
  Comms c = fresh_radio();
  speech::subtitle_lines(nullptr, c, 1.0f);  // the feed has seen the built-in pack
  ASSERT_TRUE(speech::ready());
  const std::optional<float> len = speech::clip_length(text, text);
  ASSERT_TRUE(len);
  // The clips' own length plus a quarter second; a text without clips has no length, as the next
  // check shows.
  EXPECT_FLOAT_EQ(*len, pack->line_seconds(*clips) + 0.25f);
  EXPECT_FALSE(speech::clip_length("Nothing she recorded.", "Nothing she recorded."));
  c.say("cleared", 1, line(text), false, false);
  // Read from the queue before any tick, so the length is settled when the line is queued.
  EXPECT_FLOAT_EQ(c.pending[0].line.seconds, *len);
  // Translated: at least the reading time of the translation.
  c.say("cleared2", 1, RadioLine{"Welle geschafft, ich habe die Hülle geflickt und noch mehr dazu.", text}, false, false);
  EXPECT_FLOAT_EQ(c.pending[1].line.seconds, std::max(*len, text::speak_seconds("Welle geschafft, ich habe die Hülle geflickt und noch mehr dazu.")));
}

TEST(LineText, CasingAndReadingTime) {
  const std::pair<const char*, const char*> casing[] = {
      {"hello. it's one o'clock", "Hello. It's one o'clock"},
      {"¿dónde? «está»", "¿Dónde? «Está»"},
      {"3 left. ok", "3 left. Ok"},
      {"straße. ßtop", "Straße. SStop"},
      {"ALREADY. Loud", "ALREADY. Loud"},
  };
  // Capitals go to the first letter of each sentence, past opening marks such as ¿ and «, while a
  // sentence opening with a digit stays as it is. ß becomes two letters, so the text can grow.
  for (const auto& [in, out] : casing) EXPECT_EQ(text::normalize_for_speech(in), out) << in;
  // 4 x 0.34 + 0.8 = 2.16. A single word would come to 1.14 and is raised to the 1.4 s minimum, as
  // is text of nothing but punctuation.
  EXPECT_FLOAT_EQ(text::speak_seconds("one two three four"), 2.16f);
  EXPECT_FLOAT_EQ(text::speak_seconds("hi"), 1.4f);
  EXPECT_FLOAT_EQ(text::speak_seconds_words("hi"), 2.2f);
  EXPECT_FLOAT_EQ(text::speak_seconds("... — !"), 1.4f);
  EXPECT_FLOAT_EQ(text::speak_seconds("二時方向に敵"), 2.0f * 0.34f + 0.8f);  // three characters a word
}

TEST(HeardFile, ParsesLeniently) {
  // A different voice number discards the whole file, while a bad line costs itself alone: a
  // missing count, a non-number, a negative, or 4294967296, one more than 32 bits hold. A repeated
  // cue keeps its last count, and a leading plus is accepted.
  const std::pair<const char*, std::map<std::string, std::uint32_t, std::less<>>> cases[] = {
      {"voice 1\nlock 2\nhot 3\n", {{"hot", 3}, {"lock", 2}}},
      {"voice 1\r\nlock 2\r\n", {{"lock", 2}}},
      {"voice 2\nlock 2\n", {}},
      {"voice 1\nlock 2\nlock 5\n", {{"lock", 5}}},
      {"voice 1\nlock\nhot x\ndry +4\nwet -1\nbig 4294967296\n", {{"dry", 4}}},
      {"", {}},
  };
  for (const auto& [text, counts] : cases) {
    const Heard h = Heard::parse(text);
    EXPECT_EQ(h.counts, counts) << text;
    EXPECT_FALSE(h.dirty);
  }
}

TEST(SpeechFeed, LocalePartsAndSpanishPacks) {
  EXPECT_EQ(speech::locale_parts("es_MX.UTF-8").region, "MX");
  EXPECT_EQ(speech::locale_parts("zh-Hant-tw").region, "TW");
  EXPECT_EQ(speech::locale_parts("ES-419").language, "es");
  EXPECT_FALSE(speech::locale_parts("de@euro").region);
  const std::vector<std::string> mx = {"en-MX", "es"};
  const std::vector<std::string> none = {"es", "en"};
  const std::vector<std::string> spain = {"es-ES", "en-US"};
  // The region counts even when it comes from an English entry: en-MX puts es-419 first. Without a
  // region, or with ES, es-ES leads.
  EXPECT_EQ(speech::voice_languages_for("es", mx), (std::vector<std::string>{"es-419", "es-ES"}));
  EXPECT_EQ(speech::voice_languages_for("es", none), (std::vector<std::string>{"es-ES", "es-419"}));
  EXPECT_EQ(speech::voice_languages_for("es", spain), (std::vector<std::string>{"es-ES", "es-419"}));
  EXPECT_EQ(speech::voice_languages_for("zh", none), (std::vector<std::string>{"zh-Hans"}));
  EXPECT_TRUE(speech::voice_languages_for("en", none).empty());
}

TEST(SpeechFeed, HealthLevel) {
  EXPECT_EQ(speech::health_level(false, 100, 100, {1, 1, 1, 1}, {1, 1, 1, 1}), 0.0f);
  EXPECT_FLOAT_EQ(speech::health_level(true, 50, 100, {1, 1, 1, 1}, {1, 1, 1, 1}), 0.5f);
  // Full hull but damaged parts gives 0.725, so the hull alone does not decide the level.
  EXPECT_FLOAT_EQ(speech::health_level(true, 100, 100, {0, 0, 1, 1}, {1, 1, 1, 0}), 0.45f + 0.55f * 0.5f);
}

// Speaks a queued line through an offline handle and stops it when the queue ends it.
TEST(SpeechFeed, SpeaksTheShownLineAndStopsItWithTheQueue) {
  std::unique_ptr<audio::Audio> a = audio::Audio::offline(48000);
  Comms c = fresh_radio();
  speech::subtitle_lines(a.get(), c, 1.0f);
  // Interleaved stereo: 4800 frames at 48000 Hz are 0.1 s, rendered before anything is said as the
  // baseline.
  std::vector<float> quiet(2 * 4800);
  a->render_offline(quiet);
  c.say("cleared", 1, line("Wave clear. I've patched the hull."), false, false);
  // Allows up to 0.5 s for the line to start, calling the feed after each tick so that it sees the
  // line as soon as it is shown.
  for (int i = 0; i < 10 && !c.current; ++i) {
    c.tick(0.05f);
    speech::subtitle_lines(a.get(), c, 1.0f);
  }
  ASSERT_TRUE(c.current);
  std::vector<float> spoken(2 * 48000);
  a->render_offline(spoken);
  double loud = 0, calm = 0;
  for (float v : spoken) loud += double(v) * v;
  for (float v : quiet) calm += double(v) * v;
  // Compares mean energy per sample, since the buffers last 1 s and 0.1 s.
  EXPECT_GT(loud / spoken.size(), 20.0 * calm / quiet.size());

  c.clear();
  // The feed has to run once more after the clear to notice that the line is gone and stop the
  // voice.
  speech::subtitle_lines(a.get(), c, 1.0f);
  a->render_offline(quiet);  // the 30 ms fade
  // The first render takes in the fade; this one overwrites the buffer, so the tail does not count
  // in the measurement.
  a->render_offline(quiet);
  calm = 0;
  for (float v : quiet) calm += double(v) * v;
  EXPECT_LT(calm / quiet.size(), loud / spoken.size() / 20.0);
}

}  // namespace
}  // namespace kor::comms
