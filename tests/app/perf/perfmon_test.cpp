// The performance monitor: hitches against the display, load stalls after a scene change, split
// pairs, the pacing alert once a process, the cooldown, and the per-scene histograms.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/perf/perfmon.h"

namespace kor::perfmon {
namespace {

constexpr Scene kPlay{0, SceneState::Play};

FrameSample frame(double ms, Scene scene = kPlay) {
  FrameSample s;
  s.dt = ms / 1000.0;
  s.hold_hz = 60.0;
  s.display_interval = 1.0 / 60.0;
  s.cpu_ms = 2.0f;
  s.scene = scene;
  return s;
}

// Past the start's countdown with frames on time.
Monitor settled() {
  Monitor m;
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(detect(m, frame(16.6)));
  return m;
}

TEST(PerfMonitor, AHitchIsAFrameBeyondTheThresholdAfterTheCountdown) {
  Monitor m = settled();
  EXPECT_FALSE(detect(m, frame(40.0)));
  const auto alert = detect(m, frame(45.0));
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->kind, AlertKind::Hitch);
  EXPECT_FLOAT_EQ(alert->value, 45.0f);
  EXPECT_EQ(bucket(m, kPlay).hitches, 1u);
  // A map change: the same frame within 30 frames is a load stall.
  Monitor c = settled();
  detect(c, frame(16.6, {1, SceneState::Play}));
  EXPECT_FALSE(detect(c, frame(45.0, {1, SceneState::Play})));
  EXPECT_EQ(c.load_stalls, 1u);
  // A state change within the run's group starts no countdown.
  Monitor g = settled();
  detect(g, frame(16.6, {0, SceneState::Storm}));
  EXPECT_TRUE(detect(g, frame(45.0, {0, SceneState::Storm})));
}

TEST(PerfMonitor, TheCooldownAndFramesWithoutAScene) {
  Monitor m = settled();
  ASSERT_TRUE(detect(m, frame(45.0)));
  for (int i = 0; i < 1200; ++i) detect(m, frame(16.6));  // 20 s
  EXPECT_FALSE(detect(m, frame(45.0)));
  for (int i = 0; i < 660; ++i) detect(m, frame(16.6));  // 31 s after the first
  EXPECT_TRUE(detect(m, frame(45.0)));
  // A long frame records nothing and starts a countdown of 30.
  const std::size_t count = m.ring_count;
  const double clock = m.clock;
  EXPECT_FALSE(detect(m, frame(1200.0)));
  EXPECT_EQ(m.countdown, 30u);
  EXPECT_EQ(m.clock, clock);
  EXPECT_EQ(m.ring_count, count);
  FrameSample none = frame(16.6);
  none.scene.reset();
  m.countdown = 0;
  detect(m, none);
  EXPECT_EQ(m.countdown, 15u);
}

TEST(PerfMonitor, AlternatingFramesAreSplitPairsAndRaiseOnePacingAlert) {
  Monitor m = settled();
  std::vector<PerfAlert> alerts;
  for (int i = 0; i < 600; ++i)  // 8 ms and 25 ms for 10 s
    if (const auto a = detect(m, frame(i % 2 ? 25.0 : 8.0))) alerts.push_back(*a);
  EXPECT_EQ(bucket(m, kPlay).late, 0u);
  const FrameRecord& last = m.ring[(m.ring_pos + kRing - 1) % kRing];
  EXPECT_FLOAT_EQ(last.effective_ms, 16.5f);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].kind, AlertKind::Pacing);
}

TEST(PerfMonitor, SustainedSlownessNeedsGoodFramesBefore) {
  Monitor m;
  std::vector<PerfAlert> alerts;
  for (int i = 0; i < 400; ++i) detect(m, frame(16.6));  // over 5 s of good frames
  for (int i = 0; i < 150; ++i)  // 30 ms frames: late at 60 Hz, under the hitch threshold
    if (const auto a = detect(m, frame(30.0))) alerts.push_back(*a);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].kind, AlertKind::Sustained);
  EXPECT_FLOAT_EQ(alerts[0].value, 30.0f);
}

TEST(SceneStatistics, BinsPercentilesAndFlushes) {
  EXPECT_EQ(bin_of(20.0f), 80u);
  EXPECT_EQ(bin_value(80), 20.5f);
  EXPECT_EQ(bin_of(19.99f), 79u);
  EXPECT_EQ(bin_value(79), 19.875f);
  EXPECT_EQ(bin_of(1000.0f), 250u);
  EXPECT_EQ(bin_of(-3.0f), 0u);
  Histogram h;
  for (int i = 0; i < 100; ++i) h.add(16.0f);
  EXPECT_EQ(h.percentile(0.5), 16.0f);  // capped at the max
  Monitor m = settled();
  detect(m, frame(50.0));
  EXPECT_EQ(bucket(m, kPlay).dropped, 2u);
  // Leaving a scene that held 10 s yields its summary; the periodic flush takes 1 s or more.
  const PerfSummary s = percentiles(m, kPlay);
  EXPECT_EQ(s.frames, 101u);
  EXPECT_FALSE(tick(m, 60.0, std::nullopt).size());
  EXPECT_TRUE(tick(m, 60.0, kPlay).empty());  // 1.7 s
  EXPECT_EQ(tick(m, 1.0, std::nullopt).size(), 1u);
  EXPECT_EQ(bucket(m, kPlay).frame.count, 0u);
  EXPECT_EQ(scene_text(kPlay), "Scene { map: Valley, state: Play }");
  EXPECT_EQ(hitch_plan("3,80")->ms, 80.0);
  EXPECT_EQ(hitch_plan("x")->at, 8.0);
  EXPECT_FALSE(hitch_plan(std::nullopt));
}

// A summary's "perf" event: keys in their order, one- and two-decimal rounding with halves away
// from zero, the miss share of one late frame in two, and the optional keys only when known.
TEST(SceneStatistics, TheSummarysPerfEventInItsKeyOrder) {
  PerfSummary s;
  s.frames = 2;
  s.seconds = 12.34;
  s.ms_p50 = 16.125f;
  s.ms_p95 = 20.5f;
  s.ms_p99 = 33.333f;
  s.ms_max = 41.25f;
  s.cpu_p95 = 3.456f;
  s.late = 1;
  s.dropped = 2;
  s.scene = {2, SceneState::Collapse};
  SummaryContext c;
  c.scale = 0.875f;
  c.preset = "high";
  c.msaa = 4;
  c.drone = "agile";
  const nlohmann::ordered_json j = perf_summary(s, c);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  const std::vector<std::string> order{"scene", "map", "state", "fps_p50", "fps_p5", "ms_p50", "ms_p95",
                                       "ms_p99", "ms_max", "cpu_ms_p95", "dropped", "hitches", "miss_pct",
                                       "scale", "render_scale", "preset", "msaa", "target", "s", "frames",
                                       "drone", "pacer"};
  EXPECT_EQ(keys, order);
  EXPECT_EQ(j["scene"], "city/collapse");
  EXPECT_DOUBLE_EQ(j["fps_p50"].get<double>(), 62.0);  // 1000 / 16.125 = 62.016
  EXPECT_DOUBLE_EQ(j["fps_p5"].get<double>(), 48.8);   // 1000 / 20.5 = 48.78
  EXPECT_DOUBLE_EQ(j["ms_p50"].get<double>(), 16.13);  // a half rounds away from zero
  EXPECT_DOUBLE_EQ(j["ms_max"].get<double>(), 41.3);
  EXPECT_DOUBLE_EQ(j["miss_pct"].get<double>(), 50.0);
  EXPECT_DOUBLE_EQ(j["scale"].get<double>(), 0.88);
  EXPECT_DOUBLE_EQ(j["s"].get<double>(), 12.3);
  EXPECT_EQ(j["pacer"], "timer");
  s.frames = 1;
  s.ms_p99 = std::numeric_limits<float>::quiet_NaN();
  s.gpu_p95 = 1.234f;
  c.health.thermal = 0;
  const nlohmann::ordered_json k = perf_summary(s, c);
  EXPECT_DOUBLE_EQ(k["miss_pct"].get<double>(), 100.0);
  EXPECT_TRUE(k["ms_p99"].is_null());
  EXPECT_DOUBLE_EQ(k["gpu_ms_p95"].get<double>(), 1.23);
  EXPECT_EQ(k["thermal"], 0);
  EXPECT_FALSE(k.contains("rss_mb"));
}

}  // namespace
}  // namespace kor::perfmon

namespace kor::perfmon {
namespace {

TEST(PerfReports, AnArmedReportIsHandedOnAtTheThirtiethCallWithItsFrames) {
  Monitor m = settled();
  report::Report r;
  r.kind = "hitch";
  arm_report(m, {5, 45.0f, AlertKind::Hitch}, r);
  report::Report other;
  other.kind = "pacing";
  arm_report(m, {6, 20.0f, AlertKind::Pacing}, other);  // dropped: one is pending
  int calls = 0;
  std::optional<std::pair<PerfAlert, report::Report>> taken;
  while (!taken && calls < 100) {
    detect(m, frame(16.6));
    taken = take_report(m, {});
    ++calls;
  }
  EXPECT_EQ(calls, 30);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->second.kind, "hitch");
  ASSERT_TRUE(taken->second.frames);
  EXPECT_EQ(taken->second.frames->interval_ms.size(), 130u);  // every frame of the last 3 s
  EXPECT_EQ(taken->second.frames->cpu_split.size(), 8u * 130u);
  EXPECT_FALSE(take_report(m, {}));
}

}  // namespace
}  // namespace kor::perfmon
