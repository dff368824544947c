// Costs of the voice: parsing the built-in pack, decoding one clip, finding a line's clips and
// the radio line per mixed frame.
#include <benchmark/benchmark.h>

#include "audio/engine.h"
#include "audio/speaker.h"
#include "audio/speech.h"
#include "content/blobs.h"

namespace kor::audio {
namespace {

void BM_ParseBuiltinPack(benchmark::State& state) {
  for (auto _ : state) {
    // The parsed pack goes out of scope at the end of each pass, so the time covers freeing it as
    // well as building it.
    auto pack = VoicePack::parse(content::voice_pack());
    benchmark::DoNotOptimize(pack);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content::voice_pack().size()));
}
BENCHMARK(BM_ParseBuiltinPack)->Unit(benchmark::kMillisecond);

void BM_DecodeOneClip(benchmark::State& state) {
  const auto pack = VoicePack::parse(content::voice_pack());
  // Takes the middle clip: of 9 clips, index 4. The pack has to parse and hold at least one clip
  // for this index to be valid.
  const std::size_t index = (*pack)->clips().size() / 2;
  for (auto _ : state) {
    auto samples = (*pack)->decode_clip(index);
    benchmark::DoNotOptimize(samples);
  }
  state.counters["clip_s"] = (*pack)->clip_seconds(static_cast<std::uint16_t>(index));
}
BENCHMARK(BM_DecodeOneClip)->Unit(benchmark::kMicrosecond);

void BM_ClipsForText(benchmark::State& state) {
  const VoicePack* pack = speech::builtin_pack();
  for (auto _ : state) {
    auto clips = pack->clips_for_text("A buried wreck, two o'clock. Shoot the sand off it.");
    benchmark::DoNotOptimize(clips);
  }
}
BENCHMARK(BM_ClipsForText)->Unit(benchmark::kMicrosecond);

void BM_RadioLinePerFrame(benchmark::State& state) {
  const VoicePack* pack = speech::builtin_pack();
  const std::uint16_t clips[] = {0, 1, 2, 3, 4, 5, 6, 7};
  // Asks for the samples of all eight clips before the loop, so that any work done just on a first
  // request stays out of the per-frame figure.
  for (std::uint16_t c : clips) (void)pack->clip_samples(c);
  Radio r(48000.0f);
  r.set_damage(0.5f);
  for (auto _ : state) {
    // The line is said again only once the radio has gone quiet, so the loop always has speech to
    // process. One pass is one process() call, with the cost of each restart spread over the many
    // frames of the line.
    if (!r.sounding()) r.say(speaker::payload(*pack, clips));
    benchmark::DoNotOptimize(radio::process(r));
  }
}
BENCHMARK(BM_RadioLinePerFrame);

}  // namespace
}  // namespace kor::audio
