#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "sim/weather/air.h"
#include "sim/fx/fx.h"
#include "sim/common/num.h"
#include "sim/common/rng.h"
#include "sim/terrain/terrain.h"

namespace kor::fx {
namespace {

using glm::vec3;

// Flat ground at 0 m and the start wind.
struct FxScene {
  Terrain terrain = Terrain::make(Map::Valley);
  air::Air air = air::Air::create({0.0f, 0.0f});
  StepContext ctx(std::optional<FlowLists> flow = std::nullopt) const { return {kDt, flow, terrain, air}; }
};

// Every field alike, bit for bit, but that any NaN matches any NaN (which of two NaNs an
// operation passes on, and its sign, is the compiler's choice); the padding at the end left out.
bool same_bits(const Particle& a, const Particle& b) {
  constexpr std::size_t kFloats = offsetof(Particle, ground_mode) / sizeof(float);
  float fa[kFloats], fb[kFloats];
  std::memcpy(fa, &a, sizeof(fa));
  std::memcpy(fb, &b, sizeof(fb));
  for (std::size_t k = 0; k < kFloats; ++k)
    if (!(std::isnan(fa[k]) && std::isnan(fb[k])) && std::memcmp(&fa[k], &fb[k], sizeof(float)) != 0) return false;
  return std::memcmp(reinterpret_cast<const char*>(&a) + sizeof(fa), reinterpret_cast<const char*>(&b) + sizeof(fb),
                     offsetof(Particle, frozen) + 1 - sizeof(fa)) == 0;
}

Particle still(vec3 at) {
  Particle p;
  p.position = at;
  p.life = 5.0f;
  p.ground_mode = 2;
  return p;
}

TEST(StepParticle, LifeFrozenAndPlainMotion) {
  const FxScene s;
  Particle brief = still(vec3{0.0f, 5.0f, 0.0f});
  brief.life = 0.01f;
  EXPECT_FALSE(step_particle(s.ctx(), brief));

  Particle frozen = still(vec3{1.0f, 2.0f, 3.0f});
  frozen.frozen = 1;
  frozen.velocity = vec3{4.0f};
  const Particle before = frozen;
  EXPECT_TRUE(step_particle(s.ctx(), frozen));
  EXPECT_EQ(frozen.life, before.life);
  EXPECT_EQ(frozen.position, before.position);
  EXPECT_EQ(frozen.age, before.age);

  // No wind coupling and no drag: only gravity and lift change the velocity.
  Particle p = still(vec3{0.0f, 5.0f, 0.0f});
  p.velocity = vec3{3.0f, 1.0f, -2.0f};
  p.gravity = 9.8f;
  p.lift = 1.8f;
  p.growth = 2.0f;
  p.growth_decay = 1.0f;
  p.spin = 0.6f;
  p.heat = 1.0f;
  p.cooling = 0.5f;
  ASSERT_TRUE(step_particle(s.ctx(), p));
  EXPECT_EQ(p.velocity.x, 3.0f);
  EXPECT_EQ(p.velocity.z, -2.0f);
  EXPECT_EQ(p.velocity.y, 1.0f + (1.8f - 9.8f) * kDt);
  EXPECT_EQ(p.position.x, 3.0f * kDt);
  EXPECT_EQ(p.age, kDt);
  EXPECT_EQ(p.size, 2.0f * kDt);
  EXPECT_FLOAT_EQ(p.growth, 2.0f * std::exp(-kDt));
  EXPECT_EQ(p.angle, 0.6f * kDt);
  EXPECT_EQ(p.heat, 1.0f - 0.5f * kDt);
}

TEST(StepParticle, BounceOnTheFloor) {
  const FxScene s;
  struct Case {
    float vy, bounce, expect_vy;
  };
  // Falling slower than 1 m/s stops; faster rebounds by the bounce factor.
  for (const Case c : {Case{-0.5f, 0.3f, 0.0f}, Case{-5.0f, 0.1f, 0.5f}}) {
    Particle p = still(vec3{0.0f, 0.0f, 0.0f});
    p.ground_mode = 1;
    p.size = 1.0f;
    p.bounce = c.bounce;
    p.velocity = vec3{2.0f, c.vy, -1.0f};
    ASSERT_TRUE(step_particle(s.ctx(), p));
    EXPECT_EQ(p.position.y, 0.15f);
    EXPECT_NEAR(p.velocity.y, c.expect_vy, 1e-6f) << c.vy;
    EXPECT_EQ(p.velocity.x, 2.0f * 0.6f);
    EXPECT_EQ(p.velocity.z, -1.0f * 0.6f);
  }
}

TEST(StepParticle, WindProfileWithHeight) {
  const FxScene s;
  const glm::vec2 w = air::wind_at(s.air, 0.0f, 0.0f);
  struct Case {
    float y, factor;
  };
  // 0.4 up to about 0.42 m (also for every particle closer than 0.3 m), 1 at 10 m, 1.35 from about 63.9 m.
  for (const Case c : {Case{0.1f, 0.4f}, Case{0.41f, 0.4f}, Case{10.0f, 1.0f}, Case{30.0f, std::log(600.0f) / std::log(200.0f)},
                       Case{64.0f, 1.35f}, Case{200.0f, 1.35f}}) {
    Particle p = still(vec3{0.0f, c.y, 0.0f});
    p.wind_coupling = 1.0f;
    ASSERT_TRUE(step_particle(s.ctx(), p));
    EXPECT_NEAR(p.air_velocity.x, w.x * c.factor, 2e-6f) << c.y;
    EXPECT_NEAR(p.air_velocity.y, w.y * c.factor, 2e-6f) << c.y;
    // Drawn towards the air at rate wind_coupling.
    EXPECT_FLOAT_EQ(p.velocity.x, p.air_velocity.x * (1.0f - std::exp(-kDt)));
  }
  // Bit for bit the clamped logarithm, also next to the heights where it meets its bounds.
  for (const float y : {0.3f, 0.39f, 0.4f, std::nextafter(0.4f, 1.0f), 0.4165f, 0.42f, 63.9f, 64.99f, 65.0f, 70.0f}) {
    Particle p = still(vec3{0.0f, y, 0.0f});
    p.wind_coupling = 1.0f;
    ASSERT_TRUE(step_particle(s.ctx(), p));
    const float factor = std::clamp(std::log(y / 0.05f) / 5.2983174f, 0.4f, 1.35f);
    EXPECT_EQ(p.air_velocity.x, w.x * factor + 0.0f) << y;
  }
}

TEST(StepParticle, HoveringPuffRidesAboveTheGround) {
  const FxScene s;
  Particle p = still(vec3{0.0f, 0.0f, 0.0f});
  p.ground_mode = 0;
  p.wind_coupling = 1.0f;
  p.size = 2.0f;
  p.gravity = 0.2f;
  p.lift = 0.2f;
  ASSERT_TRUE(step_particle(s.ctx(), p));
  // Lifted to reach 0.25 size above the ground in 0.6 s.
  const float need = 0.5f / 0.6f;
  EXPECT_FLOAT_EQ(p.velocity.y, need);
  EXPECT_FLOAT_EQ(p.lift_applied, need);
  EXPECT_FLOAT_EQ(p.position.y, need * kDt);
  // Each tick closes dt / 0.6 of the gap: after 0.6 s about two thirds of it.
  for (int t = 1; t < 36; ++t) step_particle(s.ctx(), p);
  EXPECT_NEAR(p.position.y, 0.5f * (1.0f - std::pow(1.0f - kDt / 0.6f, 36.0f)), 1e-4f);
  // Each tick takes last tick's lift off before lifting again.
  const float vy = p.velocity.y, applied = p.lift_applied;
  p.position.y = 3.0f;
  step_particle(s.ctx(), p);
  EXPECT_EQ(p.lift_applied, 0.0f);
  EXPECT_FLOAT_EQ(p.velocity.y, vy - applied);
}

TEST(FlowAt, SegmentFalloffAndSidestep) {
  flow::FlowBody b;
  b.bounds_radius2 = 100.0f;
  // A still leg: no push, only the draw towards its (zero) velocity, fading out
  // between its radius and 1.25 of it.
  b.segments = {flow::FlowSegment{.start = {0.0f, 0.0f, 0.0f}, .end = {0.0f, 2.0f, 0.0f}, .radius = 0.5f}};
  const std::vector<flow::FlowBody> bodies{b};
  struct Case {
    float x, rate;
  };
  for (const Case c : {Case{0.2f, 7.0f}, Case{0.5625f, 3.5f}, Case{0.7f, 0.0f}}) {
    const FlowSample f = flow_at(FlowLists{bodies, {}}, vec3{c.x, 1.0f, 0.0f}, 0.0f);
    EXPECT_FLOAT_EQ(f.rate, c.rate) << c.x;
    EXPECT_EQ(f.target, vec3{0.0f});
  }
  // A leg moving into the point sends the air round it, not on ahead.
  flow::FlowBody moving = b;
  moving.segments[0].start_velocity = moving.segments[0].end_velocity = vec3{2.0f, 0.0f, 0.0f};
  const std::vector<flow::FlowBody> m{moving};
  const FlowSample f = flow_at(FlowLists{m, {}}, vec3{0.55f, 1.0f, 0.0f}, 0.0f);
  const float fall = 1.0f - (3.0f - 2.0f * 0.4f) * 0.16f;
  EXPECT_NEAR(f.target.x, 0.0f, 1e-5f);
  EXPECT_NEAR(f.target.z, -2.0f * fall, 1e-5f);
  EXPECT_NEAR(f.rate, 7.0f * fall, 1e-5f);
  // Outside the body's bounds nothing is felt.
  moving.bounds_radius2 = 0.01f;
  const std::vector<flow::FlowBody> far{moving};
  EXPECT_EQ(flow_at(FlowLists{far, {}}, vec3{0.55f, 1.0f, 0.0f}, 0.0f).rate, 0.0f);
}

TEST(FlowAt, StampsVorticesAndPulses) {
  flow::FlowBody b;
  b.bounds_radius2 = 100.0f;
  b.stamps = {flow::FlowStamp{{0.0f, 0.0f, 0.0f}, 1.0f, 0.0f}};
  const std::vector<flow::FlowBody> stamp{b};
  FlowSample f = flow_at(FlowLists{stamp, {}}, vec3{0.5f, 0.0f, 0.0f}, 0.0f);
  EXPECT_FLOAT_EQ(f.target.x, 1.1f);
  EXPECT_FLOAT_EQ(f.target.y, 0.165f);
  EXPECT_EQ(f.target.z, 0.0f);
  EXPECT_FLOAT_EQ(f.rate, 3.5f);

  // A vortex turns the air about its centre, counter-clockwise seen from above for
  // a positive strength, and not beyond 3.2 m.
  b.stamps.clear();
  b.vortices = {flow::FlowVortex{.y_low = 0.0f, .y_high = 5.0f, .strength = 4.0f, .core2 = 0.25f}};
  const std::vector<flow::FlowBody> vortex{b};
  f = flow_at(FlowLists{vortex, {}}, vec3{1.0f, 1.0f, 0.0f}, 0.0f);
  EXPECT_EQ(f.push.x, 0.0f);
  EXPECT_GT(f.push.z, 0.0f);
  EXPECT_EQ(f.spin, f.push.z);
  EXPECT_EQ(flow_at(FlowLists{vortex, {}}, vec3{3.3f, 1.0f, 0.0f}, 0.0f).spin, 0.0f);

  // A pulse draws nothing in its first 0.6 s, then draws the air in towards it.
  std::vector<flow::FlowPulse> pulses{{{0.0f, 0.0f, 0.0f}, 1.0f, 0.5f}};
  EXPECT_EQ(flow_at(FlowLists{{}, pulses}, vec3{3.0f, 0.0f, 0.0f}, 0.0f).wind_add.x, 0.0f);
  pulses[0].age = 2.2f;
  f = flow_at(FlowLists{{}, pulses}, vec3{3.0f, 0.0f, 0.0f}, 0.0f);
  const float inflow = 2.0f * 1.2f * 3.0f * 6.0f / (36.0f + 9.0f);
  EXPECT_FLOAT_EQ(f.wind_add.x, -inflow);
  EXPECT_FLOAT_EQ(f.push.x, -0.55f * inflow);
  EXPECT_EQ(f.push.y, 0.0f);  // no lift at the ground
  EXPECT_EQ(flow_at(FlowLists{{}, pulses}, vec3{36.5f, 0.0f, 0.0f}, 0.0f).wind_add.x, 0.0f);
}

// The lift of a pulse, bit for bit, up to and past the 1.5 m below which it adds +0.
TEST(FlowAt, PulseLiftOverHeight) {
  const std::vector<flow::FlowPulse> pulses{{{2.0f, 0.0f, -1.0f}, 2.0f, 3.0f}};
  const auto smooth = [](float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return (3.0f - 2.0f * t) * (t * t);
  };
  const float s = std::sqrt(2.0f), reach = 6.0f * s, tau = 3.0f;
  const float env = std::exp(-std::max(tau - 2.2f, 0.0f) / 3.0f) * smooth((tau - 0.6f) / 1.6f) *
                    (1.0f - smooth((tau - 6.0f) / 1.5f));
  for (const float h : {0.0f, 1.0f, 1.5f, std::nextafter(1.5f, 2.0f), 1.6f, 2.5f, 4.0f, 9.0f}) {
    const vec3 at{5.0f, h, 3.0f};
    const float dx = at.x - 2.0f, dz = at.z + 1.0f, d2 = dx * dx + dz * dz;
    const float g = 1.2f * s * env * std::exp(-h / (2.5f * s));
    const float lift = 0.2f * g * std::exp(-4.0f * d2 / (reach * reach)) * smooth((h - 1.5f) / 2.5f);
    const FlowSample f = flow_at(FlowLists{{}, pulses}, at, 1.0f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(f.push.y), std::bit_cast<std::uint32_t>(0.0f + lift)) << "h " << h;
  }
}

TEST(EmitAmbient, ReleasesStepsAndAges) {
  const FxScene s;
  Fx fx;
  Particle due = still(vec3{0.5f, 0.0f, 0.0f});
  due.wind_coupling = 1.0f;
  delay_particle(fx, 0.01f, due);
  delay_particle(fx, 1.0f, due);
  Particle glow = due;
  glow.angle = 1.0f;
  glow.spin = 1.0f;
  glow.seed = 0.0f;
  fx.glow.particles.push_back(glow);
  // A foot stamp at the origin moves billows but never glows.
  flow::FlowBody b;
  b.tracked = 1;
  b.stamps = {flow::FlowStamp{{0.0f, 0.0f, 0.0f}, 1.0f, 0.0f}};
  fx.flows.push_back(b);
  fx.blast_fronts.push_back(BlastFront{0.0f, 0.0f, 3.0f - 0.5f * kDt, 1.0f});
  emit_ambient(fx, kDt, 10.0, s.terrain, s.air);
  ASSERT_EQ(fx.delayed.size(), 1u);
  ASSERT_EQ(fx.billow.particles.size(), 1u);
  const Particle& billow = fx.billow.particles[0];
  EXPECT_EQ(billow.age, kDt);  // released and stepped in the same tick
  EXPECT_GT(billow.velocity.x, fx.glow.particles[0].velocity.x);
  EXPECT_EQ(fx.glow.particles[0].flow_applied, vec3{0.0f});
  EXPECT_FLOAT_EQ(fx.flows[0].stamps[0].age, kDt);
  EXPECT_TRUE(fx.blast_fronts.empty());
}


// A read-back grid of varied wind.
void give_gusts(FxScene& s) {
  std::vector<glm::vec2> cells(static_cast<std::size_t>(air::kGridSide * air::kGridSide));
  for (std::size_t k = 0; k < cells.size(); ++k)
    cells[k] = {3.0f * std::sin(0.3f * static_cast<float>(k)), 2.0f * std::cos(0.17f * static_cast<float>(k))};
  ASSERT_TRUE(s.air.set_grid({-120.0f, -120.0f}, cells));
}

// Hills and hollows under water, so that the ground between grid points, ahead and under the
// billows is read everywhere.
void give_hills(FxScene& s) {
  terrain::Layer& ground = s.terrain.write_layer(terrain::kHeight);
  for (std::size_t k = 0; k < ground.size(); ++k)
    ground[k] = 2.5f * std::sin(0.37f * static_cast<float>(k % terrain::kGrid)) *
                    std::cos(0.23f * static_cast<float>(k / terrain::kGrid)) + 0.5f;
}

// Twenty thousand billows, every eighth of them also a glow, that between them take every term
// of a step.
void add_varied(Fx& fx, Pcg32& rng) {
  auto u = [&](float lo, float hi) { return lo + (hi - lo) * rng.next_f32(); };
  // Drags and growth decays of a few recipes and random ones, so that a pass over the pool that
  // keeps what it has worked out for one particle must still give each particle its own.
  constexpr float kDrags[] = {0.0f, 1.6f, 0.9f, 1.6f, 2.5f};
  for (int i = 0; i < 20000; ++i) {
    Particle p = still(vec3{u(-45, 45), u(0, 8), u(-45, 45)});
    // Half of them in runs where every billow couples, so that whole blocks of lanes take the flow.
    p.wind_coupling = i % 7 == 0 && i % 1000 < 500 ? 0.0f : 1.0f;
    p.size = u(0.3f, 4.0f);
    p.velocity = vec3{u(-2, 2), u(-1, 1), u(-2, 2)};
    p.drag = i % 4 == 0 ? u(0.0f, 3.0f) : kDrags[i % 5];
    p.growth = 1.0f;
    p.growth_decay = i % 3 == 0 ? u(0.0f, 2.0f) : kDrags[(i + 2) % 5];
    p.ground_mode = static_cast<std::uint8_t>(i % 3);
    // The other terms of a step, each on some of them: lift and gravity, cooling, the last tick's
    // lift and flow, a bounce, frozen ones, ones that run out now, ones below the ground.
    if (i % 5 == 1) p.lift = u(0.0f, 3.0f);
    if (i % 6 == 2) p.gravity = u(0.0f, 9.8f);
    if (i % 9 == 3) {
      p.heat = u(0.0f, 1.0f);
      p.cooling = u(0.0f, 40.0f);
    }
    if (i % 4 == 1) {
      p.lift_applied = u(0.0f, 2.0f);
      p.flow_applied = vec3{u(-1, 1), u(-1, 1), u(-1, 1)};
      p.flow_spin_applied = u(-1, 1);
    }
    p.bounce = u(0.0f, 0.8f);
    if (i % 11 == 4) p.velocity.y = u(-8.0f, -1.0f);
    if (i % 13 == 5) p.position.y = u(-3.0f, 0.2f);
    if (i % 17 == 6) p.frozen = 1;
    if (i % 19 == 7) p.life = u(0.0f, 0.03f);
    p.spin = u(-0.3f, 0.3f);
    fx.billow.particles.push_back(p);
    if (i % 8 == 0) fx.glow.particles.push_back(p);
  }
}

// A pool as step_particle leaves it, one particle at a time, the ones that ran out taken out.
std::vector<Particle> stepped(const StepContext& c, std::vector<Particle> ps) {
  std::erase_if(ps, [&](Particle& p) { return !step_particle(c, p); });
  return ps;
}

// The tick works the flow out for all billows at once; every billow must feel exactly what the
// plain walk over all bodies gives it. `spoilt` adds a body that is not finite, for which the tick
// takes the plain walk itself; `gusty` gives the air a read-back grid of varied wind; `pulses` is
// how many blasts draw the air in: none, a few, or more than one pass over the billows takes.
enum class Pulses { kNone, kFew, kMany };
void same_flow_as_the_plain_walk(bool spoilt, bool gusty, Pulses pulses = Pulses::kFew) {
  FxScene s;
  if (gusty) give_gusts(s);
  give_hills(s);
  Fx fx;
  Pcg32 rng = Pcg32::from_seed(7);
  auto u = [&](float lo, float hi) { return lo + (hi - lo) * rng.next_f32(); };
  for (int i = 0; i < 14; ++i) {
    flow::FlowBody b;
    b.tracked = 1;
    const vec3 c{u(-30, 30), 0.0f, u(-30, 30)};
    const vec3 v{u(-4, 4), 0.0f, u(-4, 4)};
    b.segments.push_back({c + vec3{0, 1, 0}, c + vec3{0, 6, 0}, u(0.8f, 2.0f), v, v, 1});
    b.segments.push_back({c + vec3{1, 0, 0}, c + vec3{u(1, 5), 3, u(-2, 2)}, u(0.2f, 0.6f), v, 2.0f * v, 0});
    b.vortices.push_back({c.x - 2, c.z + 1, 0.0f, 5.0f, u(-6, 6), 0.5f, 0.0f});
    // Two feet apart, so that the stamps' bounds span both.
    b.stamps.push_back({c + vec3{1, 0, 1}, u(1, 3), 0.05f});
    b.stamps.push_back({c + vec3{u(-3, -1), 0, u(-3, 3)}, u(0.5f, 2), 0.2f});
    fx.flows.push_back(b);
  }
  // More segments than one block of lanes holds.
  flow::FlowBody many;
  many.tracked = 1;
  for (int j = 0; j < 6; ++j) {
    const vec3 c{u(-10, 10), 0.0f, u(-10, 10)};
    const vec3 v{u(-4, 4), 0.0f, u(-4, 4)};
    many.segments.push_back({c, c + vec3{u(-3, 3), u(1, 4), u(-3, 3)}, u(0.3f, 1.0f), v, 1.5f * v,
                              static_cast<std::uint8_t>(j == 4 ? 1 : 0)});
  }
  fx.flows.push_back(many);
  // Segments at rest, a part and a column of no length, one moving upwards, and billows right ahead
  // of a part and of a column, where the way round their side is found across their motion.
  flow::FlowBody odd;
  odd.tracked = 1;
  const vec3 o{12.0f, 0.0f, -14.0f};
  odd.segments.push_back({o, o + vec3{0, 5, 0}, 1.2f, vec3{0.0f}, vec3{0.0f}, 1});
  odd.segments.push_back({o + vec3{2, 1, 0}, o + vec3{3, 2, 1}, 0.4f, vec3{0.0f}, vec3{0.0f}, 0});
  odd.segments.push_back({o + vec3{-2, 2, 0}, o + vec3{-2, 2, 0}, 0.5f, vec3{1, 0, 0}, vec3{1, 0, 0}, 0});
  odd.segments.push_back({o + vec3{3, 2, -3}, o + vec3{3, 2, -3}, 0.8f, vec3{0.5f, 0, 0.5f}, vec3{0.5f, 0, 0.5f}, 1});
  odd.segments.push_back({o + vec3{0, 1, 3}, o + vec3{1, 4, 3}, 0.6f, vec3{0, 3, 0}, vec3{0.5f, 2, 0}, 0});
  odd.segments.push_back({o + vec3{-6, 0, -4}, o + vec3{-6, 6, -4}, 1.0f, vec3{2, 0, 0}, vec3{2, 0, 0}, 1});
  odd.segments.push_back({o + vec3{6, 0, 4}, o + vec3{6, 6, 4}, 1.0f, vec3{1.5f, 0, 1.5f}, vec3{1.5f, 0, 1.5f}, 1});
  // A part and a column of no length rising straight up, billows right above them: no way round
  // their side across a motion that has no horizontal part.
  odd.segments.push_back({o + vec3{-3, 1, 6}, o + vec3{-3, 1, 6}, 0.5f, vec3{0, 2, 0}, vec3{0, 2, 0}, 0});
  odd.segments.push_back({o + vec3{4, 1, -7}, o + vec3{4, 1, -7}, 0.6f, vec3{0, 2, 0}, vec3{0, 2, 0}, 1});
  fx.flows.push_back(odd);
  // More pulses than one block of lanes holds: one too young to draw, the others of all ages; or
  // more than one pass over the billows takes, the first pass one too young to draw short.
  if (pulses != Pulses::kNone) {
    fx.pulses.push_back({vec3{5, 0, -5}, 4.0f, 1.0f});
    fx.pulses.push_back({vec3{-20, 1, 12}, 0.3f, 0.2f});
    const int more = pulses == Pulses::kMany ? 2 * static_cast<int>(flow::kMaxPulses) : 4;
    for (int i = 0; i < more; ++i)
      fx.pulses.push_back({vec3{u(-30, 30), u(0, 2), u(-30, 30)}, u(0.05f, 3.0f), u(0.6f, 7.0f)});
  }
  add_varied(fx, rng);
  // Billows where no cell holds them: lost in the air, far off, and on a body's axis.
  for (const vec3 at : {vec3{std::nanf(""), 1.0f, 0.0f}, vec3{0.0f, 1.0f, INFINITY}, vec3{-INFINITY, 0.0f, 0.0f},
                        vec3{400.0f, 2.0f, -300.0f}, fx.flows[3].segments[0].start, o + vec3{-1.7f, 2.0f, 0.0f},
                        o + vec3{-4.5f, 2.0f, -4.0f}, o + vec3{-7.5f, 3.0f, -4.0f}, o + vec3{0.0f, 6.0f, 0.0f},
                        o + vec3{-3.0f, 1.3f, 6.0f}, o + vec3{4.0f, 1.4f, -7.0f}}) {
    Particle p = still(at);
    p.wind_coupling = 1.0f;
    p.size = 1.0f;
    fx.billow.particles.push_back(p);
  }
  // Big billows in the far wake of a column moving aslant, as far out as a column reaches.
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 9; ++j) {
      const float behind = 4.5f + 0.09f * static_cast<float>(i), side = 0.7f * static_cast<float>(j - 4);
      Particle p = still(o + vec3{6.0f - 0.7071f * (behind + side), 3.0f, 4.0f - 0.7071f * (behind - side)});
      p.wind_coupling = 1.0f;
      p.size = 5.0f;
      fx.billow.particles.push_back(p);
    }
  if (gusty) {
    // A billow whose size is not a number, beyond a column's reach but within its body's bounds.
    flow::FlowBody b;
    b.tracked = 1;
    const vec3 q{-20.0f, 0.0f, 25.0f};
    b.segments.push_back({q, q + vec3{0, 6, 0}, 0.5f, vec3{1, 0, 0}, vec3{1, 0, 0}, 1});
    b.vortices.push_back({q.x + 8.0f, q.z + 8.0f, 0.0f, 5.0f, 2.0f, 0.5f, 0.0f});
    fx.flows.push_back(b);
    Particle p = still(q + vec3{6.34f, 3.0f, 6.34f});
    p.wind_coupling = 1.0f;
    p.size = std::nanf("");
    fx.billow.particles.push_back(p);
  }
  if (spoilt) {
    flow::FlowBody b;
    b.tracked = 1;
    b.vortices.push_back({INFINITY, 0.0f, 0.0f, 5.0f, 1.0f, 0.5f, 0.0f});
    b.stamps.push_back({vec3{1, 0, 1}, 2.0f, 0.05f});
    fx.flows.push_back(b);
  }
  Fx plain = fx;
  emit_ambient(fx, kDt, 10.0, s.terrain, s.air);

  flow::update(plain.flows, plain.pulses, kDt, s.air);
  std::vector<SegmentReach> reaches;
  segment_reaches(plain.flows, reaches);
  const StepContext ctx = s.ctx(FlowLists{plain.flows, plain.pulses, {}});
  const std::vector<Particle> billows = stepped(ctx, plain.billow.particles);
  ASSERT_EQ(fx.billow.particles.size(), billows.size());
  ASSERT_LT(billows.size(), plain.billow.particles.size()) << "some ran out";
  std::size_t moved = 0;
  for (std::size_t i = 0; i < billows.size(); ++i) {
    ASSERT_TRUE(same_bits(billows[i], fx.billow.particles[i])) << "billow " << i;
    moved += billows[i].wind_coupling > 0.0f && billows[i].flow_applied != vec3{0.0f};
  }
  EXPECT_GT(moved, 100u) << "the flow reached many of them";
  const std::vector<Particle> glows = stepped(s.ctx(), plain.glow.particles);
  ASSERT_EQ(fx.glow.particles.size(), glows.size());
  for (std::size_t i = 0; i < glows.size(); ++i) ASSERT_TRUE(same_bits(glows[i], fx.glow.particles[i])) << "glow " << i;
}

TEST(EmitAmbient, TheBillowsFeelTheSameFlowAsThePlainWalk) {
  // Eight lanes where the processor has them, then four.
  for (const bool eight : {true, false}) {
    SCOPED_TRACE(use_eight_lanes(eight) ? "eight lanes" : "four lanes");
    same_flow_as_the_plain_walk(false, false);
    same_flow_as_the_plain_walk(true, false);
    same_flow_as_the_plain_walk(false, true);
    same_flow_as_the_plain_walk(false, false, Pulses::kNone);
    same_flow_as_the_plain_walk(false, true, Pulses::kMany);
  }
  use_eight_lanes(true);
}

// With no flow about, the tick's pass over each pool (blocks of lanes, the shared memo of
// exponentials) leaves every particle as step_particle does, one at a time.
TEST(EmitAmbient, PoolsWithoutFlowStepAsOneParticleAtATime) {
  for (const bool eight : {true, false}) {
    SCOPED_TRACE(use_eight_lanes(eight) ? "eight lanes" : "four lanes");
    for (const bool gusty : {false, true}) {
      SCOPED_TRACE(gusty ? "gusty air" : "even air");
      FxScene s;
      if (gusty) give_gusts(s);
      give_hills(s);
      Fx fx;
      Pcg32 rng = Pcg32::from_seed(11);
      add_varied(fx, rng);
      const Fx plain = fx;
      emit_ambient(fx, kDt, 10.0, s.terrain, s.air);
      struct Pool {
        const char* name;
        const std::vector<Particle>& ticked;
        const std::vector<Particle>& before;
      };
      for (const Pool& pool : {Pool{"billow", fx.billow.particles, plain.billow.particles},
                               Pool{"glow", fx.glow.particles, plain.glow.particles}}) {
        const std::vector<Particle> want = stepped(s.ctx(), pool.before);
        ASSERT_EQ(pool.ticked.size(), want.size()) << pool.name;
        ASSERT_LT(want.size(), pool.before.size()) << pool.name << ": some ran out";
        for (std::size_t i = 0; i < want.size(); ++i)
          ASSERT_TRUE(same_bits(want[i], pool.ticked[i])) << pool.name << " " << i;
      }
    }
  }
  use_eight_lanes(true);
}

}  // namespace
}  // namespace kor::fx
