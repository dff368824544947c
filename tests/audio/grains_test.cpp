// The built-in grain bank: its decoded store matches the table, the loops wrap seamlessly, and
// broken banks end the program with the bank's messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/grains.h"
#include "content/blobs.h"

namespace kor::audio {
namespace {

// Copies the bytes because entries follow streams of arbitrary length and may be unaligned. The
// value is read in the host's byte order, and the caller must make sure that four bytes remain at
// the offset.
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Root mean square with full scale as 1.0, summed in double so that long grains cannot overflow.
// The span must not be empty, or the division gives NaN.
double rms(std::span<const std::int16_t> s) {
  double sum = 0.0;
  for (std::int16_t v : s) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(s.size())) / 32768.0;
}

TEST(GrainBank, LayoutOfTheBuiltInBank) {
  const std::span<const std::uint8_t> bank = content::grain_bank();
  ASSERT_GE(bank.size(), 12u);
  EXPECT_EQ(std::memcmp(bank.data(), "KORGRN02", 8), 0);
  ASSERT_EQ(u32_at(bank, 8), 4u);
  // The entries start after the 8-byte tag and the 4-byte count. Each has a sample count, a byte
  // length and then the stream, hence the step of 8 + bytes.
  std::size_t at = 12;
  for (std::size_t s = 0; s < 4; ++s) {
    EXPECT_EQ(u32_at(bank, at), grains::kStreamSamples[s]);
    const std::uint32_t bytes = u32_at(bank, at + 4);
    EXPECT_EQ(std::memcmp(bank.data() + at + 8, "OggS", 4), 0);
    at += 8 + bytes;
  }
  EXPECT_EQ(at, bank.size());  // nothing follows the last entry
}

TEST(GrainBank, EveryGrainSoundsAndLoopsWrapSmoothly) {
  ASSERT_EQ(grains::samples().size(), grains::kTotal);
  for (std::size_t row = 0; row < grains::kRows; ++row) {
    const Grain& g = grains::kTable[row];
    SCOPED_TRACE(row);
    const std::span<const std::int16_t> s = grains::slice(g);
    // 0.005 of full scale is about 164 in 16-bit units, enough to tell a decoded grain from
    // silence or padding.
    EXPECT_GT(rms(s), 0.005);
    if (g.looped != 0) {
      // The player wraps from len - 1 to 0: those two samples are one point of the loop.
      EXPECT_LT(std::abs(s[g.len - 1] - s[0]), 400);
      // As the last sample and the first are one point, len - 2 to 0 is a single step of the
      // waveform and may differ more.
      EXPECT_LT(std::abs(s[g.len - 2] - s[0]), 2000);
    }
  }
}

TEST(GrainBank, TableCountsAndPicks) {
  EXPECT_EQ(grains::count_of(15), 10u);
  EXPECT_EQ(grains::count_of(16), 0u);
  EXPECT_EQ(grains::count_of(200), 0u);
  // Index 12 is past the ten grains and wraps: 12 mod 10 = 2, the third grain of the group, row
  // 98.
  EXPECT_EQ(grains::pick(15, 12)->start, grains::kTable[98].start);
  EXPECT_FALSE(grains::pick(16, 3));
  const Grain one{0, 1001, 48000.0f, 0, 0};
  const GrainPlayer p = GrainPlayer::make(one, 48000.0f, 2.25f);
  // Only the fraction of the phase counts, spread over len - 1 steps: 0.25 * 1000 = 250.
  EXPECT_FLOAT_EQ(p.position, 250.0f);
  EXPECT_FLOAT_EQ(GrainPlayer::make(grains::kTable[89], 48000.0f, 0.5f).position, 120079.5f);
}

TEST(GrainBank, AShortStreamIsPaddedWithSilence) {
  // The first stream alone, declared 1,000 samples longer than it decodes to.
  const std::span<const std::uint8_t> bank = content::grain_bank();
  const std::uint32_t samples = u32_at(bank, 12), bytes = u32_at(bank, 16);
  // 20 bytes are the 12-byte header and the entry's two numbers. The count at 8 and the sample
  // count at 12 are then overwritten, while the byte length stays valid.
  std::vector<std::uint8_t> one(bank.begin(), bank.begin() + 20 + bytes);
  const std::uint32_t count = 1, longer = samples + 1000;
  std::memcpy(one.data() + 8, &count, 4);
  std::memcpy(one.data() + 12, &longer, 4);
  const std::vector<std::int16_t> store = grain_bank::parse(one, longer);
  ASSERT_EQ(store.size(), longer);
  for (std::size_t i = samples; i < longer; ++i) ASSERT_EQ(store[i], 0);
  const std::span<const std::int16_t> builtin = grains::samples();
  EXPECT_TRUE(std::equal(store.begin(), store.begin() + samples, builtin.begin()));
}

TEST(GrainBankDeathTest, BrokenBanksAreFatal) {
  // A valid tag with zero entries: the index adds up to 0 samples, not the expected total.
  std::vector<std::uint8_t> empty{'K', 'O', 'R', 'G', 'R', 'N', '0', '2', 0, 0, 0, 0};
  EXPECT_DEATH(grain_bank::parse(empty, grains::kTotal), "not the length its index says");
  std::vector<std::uint8_t> junk = empty;
  junk[8] = 1;
  const std::uint8_t entry[] = {10, 0, 0, 0, 4, 0, 0, 0, 'j', 'u', 'n', 'k'};
  junk.insert(junk.end(), std::begin(entry), std::end(entry));
  // The expected total of 10 matches the entry, so the length check cannot fire and the decoder
  // must reject the four bytes.
  EXPECT_DEATH(grain_bank::parse(junk, 10), "a Vorbis stream's headers");
  // Ten bytes end inside the entry count.
  std::vector<std::uint8_t> truncated(empty.begin(), empty.begin() + 10);
  EXPECT_DEATH(grain_bank::parse(truncated, 0), "grain bank");
}

}  // namespace
}  // namespace kor::audio
