// The textured mech's CPU work: the eight pieces read from the built-in model, and the atlas
// maps decoded and packed into their mip chains (done once, when the textured mech is first drawn).
#include <benchmark/benchmark.h>

#include "content/blobs.h"
#include "render/mesh/skin.h"

namespace kor::render {
namespace {

void BM_SkinPieces(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t n = 0;
    for (std::uint32_t k = 0; k < skin::kParts; ++k) n += skin::mech_part(k).size();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_SkinPieces)->Unit(benchmark::kMillisecond);

void BM_SkinAtlasMaps(benchmark::State& state) {
  for (auto _ : state) {
    auto colour = skin::decode_jpeg(content::skin_colour_map());
    auto normal = skin::decode_jpeg(content::skin_normal_map());
    auto code = skin::decode_jpeg(content::skin_code_map());
    if (!colour || !normal || !code) {
      state.SkipWithError("a map did not decode");
      return;
    }
    const auto albedo = skin::pack_maps(colour->width, colour->height, colour->rgb, skin::paint_code(code->rgb));
    const auto nrm = skin::pack_maps(normal->width, normal->height, normal->rgb, code->rgb);
    benchmark::DoNotOptimize(albedo.size() + nrm.size());
  }
}
BENCHMARK(BM_SkinAtlasMaps)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kor::render
