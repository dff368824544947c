#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "sim/common/math4.h"

namespace kor {
namespace {

// Units in the last place between two floats of one sign.
std::int64_t ulps(float a, float b) {
  return std::abs(static_cast<std::int64_t>(std::bit_cast<std::int32_t>(a)) - std::bit_cast<std::int32_t>(b));
}

// Walks `count` points from `first` on, four lanes at a time, each lane a different point; checks
// each against the library and against the one-float form.
template <class Next, class F4, class F1, class Ref>
void sweep(float first, Next next, int count, F4 f4, F1 f1, Ref ref, std::int64_t limit) {
  float x = first;
  for (int i = 0; i < count; i += 4) {
    alignas(16) float in[4], out[4];
    for (float& v : in) v = x = next(x);
    _mm_store_ps(out, f4(_mm_load_ps(in)));
    for (int k = 0; k < 4; ++k) {
      ASSERT_LE(ulps(out[k], ref(in[k])), limit) << in[k];
      ASSERT_EQ(std::bit_cast<std::uint32_t>(f1(in[k])), std::bit_cast<std::uint32_t>(out[k])) << in[k];
    }
  }
}

TEST(Math4, ExpAndLogKeepCloseToTheLibrary) {
  const auto e4 = [](__m128 x) { return math::exp4(x); };
  const auto e1 = [](float x) { return math::exp1(x); };
  const auto l4 = [](__m128 x) { return math::log4(x); };
  const auto l1 = [](float x) { return math::log1(x); };
  const auto exp_ref = [](float x) { return std::exp(x); };
  const auto log_ref = [](float x) { return std::log(x); };
  // The exponential from where it is 0 to where it overflows, finely about 0.
  sweep(-104.0f, [](float x) { return x + 1.0e-4f; }, 1'930'000, e4, e1, exp_ref, 1);
  sweep(-0.01f, [](float x) { return x + 1.0e-7f; }, 200'000, e4, e1, exp_ref, 1);
  // The logarithm over every binade of normal floats, finely about 1.
  sweep(1.2e-38f, [](float x) { return x * 1.0001f; }, 1'000'000, l4, l1, log_ref, 3);
  sweep(0.99f, [](float x) { return x + 1.0e-7f; }, 200'000, l4, l1, log_ref, 3);
}

TEST(Math4, EdgesOfExpAndLog) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(math::exp1(0.0f), 1.0f);
  EXPECT_EQ(math::exp1(-0.0f), 1.0f);
  EXPECT_EQ(math::exp1(-inf), 0.0f);
  EXPECT_EQ(math::exp1(-1000.0f), 0.0f);
  EXPECT_EQ(math::exp1(inf), inf);
  EXPECT_EQ(math::exp1(100.0f), inf);
  EXPECT_TRUE(std::isnan(math::exp1(nan)));
  EXPECT_LE(ulps(math::exp1(-100.0f), std::exp(-100.0f)), 1);  // a subnormal
  EXPECT_EQ(math::log1(1.0f), 0.0f);
  EXPECT_EQ(math::log1(0.0f), -inf);
  EXPECT_EQ(math::log1(inf), inf);
  EXPECT_TRUE(std::isnan(math::log1(-1.0f)));
  EXPECT_TRUE(std::isnan(math::log1(nan)));
  EXPECT_EQ(math::log1(1.0e-40f), std::log(1.0e-40f));  // a subnormal, by the library
  // A lane is its own whatever its neighbours hold.
  alignas(16) float out[4];
  _mm_store_ps(out, math::exp4(_mm_setr_ps(nan, 2.0f, -inf, 1000.0f)));
  EXPECT_EQ(out[1], math::exp1(2.0f));
  _mm_store_ps(out, math::log4(_mm_setr_ps(-1.0f, 2.0f, 0.0f, nan)));
  EXPECT_EQ(out[1], math::log1(2.0f));
}

[[gnu::target("avx2")]] void exp8_of(const float* in, float* out) { _mm256_storeu_ps(out, math::exp8(_mm256_loadu_ps(in))); }
[[gnu::target("avx2")]] void log8_of(const float* in, float* out) { _mm256_storeu_ps(out, math::log8(_mm256_loadu_ps(in))); }

// Eight lanes of `f8` against two blocks of four lanes of `f4`, bit for bit.
template <class F4, class F8>
void same_in_eight(const std::vector<float>& xs, F4 f4, F8 f8) {
  for (std::size_t i = 0; i + 8 <= xs.size(); i += 8) {
    alignas(16) float four[8];
    float eight[8];
    _mm_store_ps(four, f4(_mm_loadu_ps(&xs[i])));
    _mm_store_ps(four + 4, f4(_mm_loadu_ps(&xs[i + 4])));
    f8(&xs[i], eight);
    for (int k = 0; k < 8; ++k)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(four[k]), std::bit_cast<std::uint32_t>(eight[k])) << xs[i + k];
  }
}

TEST(Math4, EightLanesAreFourLanesBitForBit) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here";
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // The edges, then a sweep from where the exponential is 0 to where it overflows.
  std::vector<float> xs = {nan, -nan, inf, -inf, 0.0f, -0.0f, -1000.0f, 1000.0f, -100.0f, -87.5f, 88.7f, 89.0f};
  for (float x = -105.0f; x < 90.0f; x += 3.7e-3f) xs.push_back(x);
  same_in_eight(xs, [](__m128 x) { return math::exp4(x); }, exp8_of);
  // The logarithm: the library's lanes (0, negative, subnormal, infinite, NaN) among plain ones, then
  // every binade of normal floats.
  std::vector<float> ls = {nan, 2.0f, -1.0f, 3.0f, 0.0f, 1.0e-40f, inf, 0.5f, 1.0f, -0.0f, 7.0f, 1.0e-39f, 1.5f, 1.4142135f, 1.4142137f, -inf};
  for (float x = 1.2e-38f; x < 3.0e38f; x *= 1.0007f) ls.push_back(x);
  same_in_eight(ls, [](__m128 x) { return math::log4(x); }, log8_of);
}

}  // namespace
}  // namespace kor
