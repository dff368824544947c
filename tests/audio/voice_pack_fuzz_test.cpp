// The voice-pack fuzz target as a test: its seed corpus (the files kept beside the target and
// packs made from the built-in one, whole, cut and with their counts overwritten) goes through
// the same entry point a fuzzing build drives, and none of it may fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "pack_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace kor::audio {
namespace {

using test::Bytes;

std::vector<Bytes> seeds() {
  std::vector<Bytes> out;
  for (const auto& entry : std::filesystem::directory_iterator(KOR_VOICE_PACK_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const Bytes small = test::make_pack({{"contact", 0}, {"two o'clock", 1}});
  out.push_back(small);
  out.push_back(test::builtin_bytes());
  for (std::size_t n = 0; n < small.size(); n += 1 + small.size() / 97) out.emplace_back(small.begin(), small.begin() + static_cast<long>(n));
  // The clip count and the first key's length made huge, zero and odd.
  const std::size_t count = test::count_offset(small);
  for (const std::uint32_t v : {0u, 1u, 3u, 0xFFFFu, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    Bytes b = small;
    for (int i = 0; i < 4; ++i) b[count + i] = static_cast<std::uint8_t>(v >> (8 * i));
    out.push_back(b);
    b = small;
    b[count + 4] = static_cast<std::uint8_t>(v);
    b[count + 5] = static_cast<std::uint8_t>(v >> 8);
    out.push_back(std::move(b));
  }
  return out;
}

TEST(VoicePackFuzzTarget, RunsItsSeedCorpusWithoutFault) {
  const std::vector<Bytes> corpus = seeds();
  ASSERT_GT(corpus.size(), 100u);
  for (const Bytes& b : corpus) EXPECT_EQ(LLVMFuzzerTestOneInput(b.data(), b.size()), 0);
}

}  // namespace
}  // namespace kor::audio
