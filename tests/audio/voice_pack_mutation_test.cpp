// A downloaded voice pack is untrusted bytes: the built-in pack cut, bit-flipped and with its
// counts and lengths overwritten, thousands of ways from a fixed seed, must parse to a pack or
// fail with an error, and a pack that parses must decode and look up without fault.
#include <gtest/gtest.h>

#include <random>

#include "audio/speech.h"
#include "pack_support.h"

namespace kor::audio {
namespace {

using test::Bytes;

TEST(VoicePackMutations, NeverFaultOnlyFail) {
  const Bytes original = test::builtin_bytes();
  std::mt19937_64 random(20261216);
  std::size_t parsed = 0;
  for (int round = 0; round < 1500; ++round) {
    Bytes b = original;
    switch (round % 4) {
      case 0:  // cut short anywhere
        b.resize(random() % b.size());
        break;
      case 1:  // a few bits flipped
        for (int i = 0; i < 1 + round % 5; ++i) b[random() % b.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
      case 2: {  // a 32-bit field near the front made huge, zero or odd
        const std::size_t at = 8 + random() % std::min<std::size_t>(b.size() - 12, 4096);
        const std::uint32_t v = std::array<std::uint32_t, 4>{0xFFFFFFFFu, 0, 0x7FFFFFFFu, static_cast<std::uint32_t>(random())}[random() % 4];
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        break;
      }
      default: {  // a run of bytes anywhere overwritten
        const std::size_t at = random() % b.size();
        for (std::size_t i = at; i < std::min(b.size(), at + 64); ++i) b[i] = static_cast<std::uint8_t>(random());
        break;
      }
    }
    auto pack = VoicePack::parse(b);
    if (!pack) {
      EXPECT_TRUE(pack.error().message.starts_with("voice pack")) << pack.error().message;
      continue;
    }
    ++parsed;
    const std::size_t n = (*pack)->clips().size();
    for (std::size_t i : {std::size_t{0}, n / 2, n ? n - 1 : 0})
      if (i < n) (void)(*pack)->decode_clip(i);
    (void)(*pack)->clips_for_text("Contact, two o'clock.");
  }
  EXPECT_GT(parsed, 0u) << "some mutations leave a pack that parses, so decoding was tried too";
}

}  // namespace
}  // namespace kor::audio
