// The benchmark's settings and its result line.
#include <gtest/gtest.h>

#include <map>

#include "app/perf/bench.h"

namespace kor::bench {
namespace {

// The map is captured by value, so the returned function stays valid after this call. A missing
// key gives nullopt, which differs from a key set to an empty text.
Lookup lookup(std::map<std::string, std::string> values) {
  return [values](std::string_view key) -> std::optional<std::string> {
    const auto it = values.find(std::string(key));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(BenchSettings, DurationMapsPresetAndCamera) {
  EXPECT_FALSE(read_settings(lookup({})));
  // A readable but too short duration falls back to 30 s, just as unreadable text does below.
  EXPECT_EQ(parse_duration("3"), 30.0f);
  EXPECT_EQ(parse_duration("12"), 12.0f);
  EXPECT_EQ(parse_duration("soon"), 30.0f);
  // A key counts only as it stands: " port" names no map.
  EXPECT_EQ(parse_maps("city, port,atlantis"), (std::vector<Map>{Map::City}));
  EXPECT_EQ(parse_maps("valley, city"), (std::vector<Map>{Map::Valley}));
  EXPECT_EQ(parse_maps("city,port,city"), (std::vector<Map>{Map::City, Map::Port, Map::City}));
  // With no known name left the list is not empty but holds all eight maps.
  EXPECT_EQ(parse_maps("atlantis").size(), 8u);
  EXPECT_EQ(parse_maps(std::nullopt).front(), Map::Valley);
  const struct {
    const char* text;
    std::optional<std::uint32_t> preset;
  } presets[] = {{"9", 4}, {"+2", 2}, {"-2", std::nullopt}, {"", std::nullopt}};
  // A number above the presets is brought down to 4 and a plus sign is accepted. A negative or
  // empty text leaves the preset unset without rejecting the other settings.
  for (const auto& c : presets) {
    const auto s = read_settings(lookup({{"korBench", "5"}, {"korBenchPreset", c.text}}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->preset, c.preset) << c.text;
  }
  const auto s = read_settings(lookup({{"korBench", "5"}, {"korBenchDrone", "action"}, {"korBenchFps", "+45"}}));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->camera, CameraStyle::Action);
  EXPECT_EQ(s->fps, 45u);
  EXPECT_EQ(read_settings(lookup({{"korBench", "5"}, {"korBenchDrone", "orbit"}}))->camera, CameraStyle::Cinema);
}

TEST(BenchLine, FieldsInOrderWithRoundedRanks) {
  // The rank is the share times n - 1, rounded: 0.95 * 9 = 8.55 gives 9.
  EXPECT_EQ(rank(0.5, 10), 5u);  // 4.5 away from zero
  EXPECT_EQ(rank(0.95, 10), 9u);
  EXPECT_EQ(rank(0.99, 10), 9u);
  Context ctx;
  ctx.adapter = "llvmpipe";
  ctx.look = render::Look::for_quality(render::Look{}, 0);
  ctx.width = 320;
  ctx.height = 180;
  ctx.scale = 0.6f;
  ctx.target = 60;
  // The sum is 220.1 ms, so the mean rate is 1000 / 22.01 = 45.4 fps. Sorted, rank 5 holds 20 ms,
  // or 50 fps, and rank 9 holds 50.1 ms, or 20.0 fps. Only 50.1 counts as a spike, as 50 is not
  // above the limit.
  const std::vector<float> samples{10, 20, 10, 20, 50, 50.1f, 10, 20, 10, 20};
  // The lowest scale passed is 1.0, yet scale_min prints 0.60, since the context's current scale
  // is lower.
  EXPECT_EQ(report_line("valley", samples, 0, 0, ctx, 1.0f, 2),
            "BENCH map=valley frames=10 fps_mean=45.4 fps_p50=50.0 fps_p5=20.0 ms_p95=50.1 ms_p99=50.1 ms_max=50.1 "
            "spikes50=1 rss_peak_mb=0 preset=very-low msaa=1 scale=0.60 scale_min=0.60 size=320x180 target=60 "
            "restarts=2 gpu=\"llvmpipe\" version=1.0.0");
  render::Look custom = render::Look::for_quality(render::Look{}, 3);
  // One changed field is enough for the look to match no preset, so the line names it custom with
  // the nearest preset in brackets.
  custom.grass_k += 1;
  ctx.look = custom;
  const std::string none = report_line("all", {}, 0, 3 * 1048576, ctx, 0.5f, 0);
  EXPECT_NE(none.find("frames=0 fps_mean=0.0 fps_p50=0.0 fps_p5=0.0 ms_p95=0.0"), std::string::npos) << none;
  EXPECT_NE(none.find("rss_peak_mb=0 footprint_peak_mb=3 preset=custom(high)"), std::string::npos) << none;
  EXPECT_NE(none.find("scale_min=0.50"), std::string::npos) << none;
}

TEST(BenchRecord, FramesCountAfterTheLeadInAndNotInAWarmUp) {
  Settings s;
  s.duration = 5.0f;
  Bench b = make(s);
  int finished_at = 0;
  // Steps of 0.125 s add up exactly in binary, so the frame counts below are not subject to
  // rounding.
  for (int i = 1; i <= 400 && !finished_at; ++i)
    if (record(b, 0.125, 30.0, i == 50 ? 0.8f : 1.0f)) finished_at = i;
  EXPECT_EQ(finished_at, 72);        // 5 s measured after 4 s
  EXPECT_EQ(b.samples.size(), 40u);  // from frame 33, past 4 s
  EXPECT_EQ(b.min_scale, 0.8f);
  Bench w = make(s);
  for (int i = 0; i < 40; ++i) record(w, 0.125, 30.0, 1.0f);
  w.warmup = 0.5;  // a restart
  for (int i = 0; i < 20; ++i) record(w, 0.125, 30.0, 1.0f);
  // The first 40 frames give 8 samples after the 32 of the lead-in. The warm-up swallows 4 of the
  // next 20, leaving 16, and the lead-in is not repeated.
  EXPECT_EQ(w.samples.size(), 24u);
}

}  // namespace
}  // namespace kor::bench
