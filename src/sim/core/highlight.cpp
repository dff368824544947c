/*
 * Turns world events into weighted moments and gathers those into scored clips. moment_of sorts
 * events by kind and hands highlight events to highlight_moment, which passes destroyed mechs on
 * to kill_moment. Stomp events leave marks in the context's stomped list that later kills look up,
 * so events must be fed in the order they happened. sample_of measures motion, threat and hurt at
 * one instant. A clip takes its base score, kind and end from its moments in add_moment, and
 * score_samples then adds bonuses from the samples between its start and end.
 */
#include "sim/core/highlight.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "sim/core/world.h"

namespace kor {
namespace {

using K = HighlightKind;

// Payload offsets of a highlight record; the destroyed-mech record has its own.
constexpr int kFirstByte = 5, kSecondByte = 6, kPoint = 8, kValue = 20;
constexpr int kKillCause = 5, kKillKind = 6, kKillRear = 7, kKillByPlayer = 8, kKillId = 12, kKillPoint = 16;
constexpr int kBlastPoint = 4, kBlastStrength = 16;

// Weights of a destroyed bot by kind; the tether bot has its own rule.
constexpr std::array<float, 5> kKillWeight = {8.0f, 11.0f, 13.0f, 20.0f, 10.0f};

// Kill causes that name the clip's kind: crushed, sank, kicked, lava, fell.
struct CauseRule {
  std::uint8_t cause;
  HighlightKind kind;
  float bonus;
};
constexpr std::array<CauseRule, 5> kCauseRules = {{{2, HighlightKind::Crushed, 12.0f},
                                                   {4, HighlightKind::Sank, 14.0f},
                                                   {5, HighlightKind::Kick, 12.0f},
                                                   {6, HighlightKind::Lava, 14.0f},
                                                   {7, HighlightKind::Fell, 12.0f}}};

Vec3 point_at(const WorldEvent& e, int offset) {
  return Vec3{e.f32_at(offset), e.f32_at(offset + 4), e.f32_at(offset + 8)};
}

float count_at(const WorldEvent& e) { return static_cast<float>(e.u32_at(kValue)); }

HighlightMoment make(const WorldEvent& e, const highlight::MomentContext& ctx, K kind, float weight) {
  HighlightMoment m;
  m.value = e.u32_at(kValue);
  m.tick = ctx.tick;
  m.position = point_at(e, kPoint);
  m.weight = weight;
  m.kind = kind;
  return m;
}

// Matches marks by mech id alone, without looking at their tick. Without a list the answer is no.
bool was_stomped(const highlight::MomentContext& ctx, std::int32_t id) {
  return ctx.stomped && std::ranges::any_of(*ctx.stomped, [id](const StompMark& s) { return s.mech_id == id; });
}

// Bonuses add up, while each later rule overwrites the kind, so the order of the tests sets which
// name wins. A bot of weight 8 destroyed from behind, in action and by cause 2 scores 8 + 6 + 8 +
// 12 = 34 and is named Crushed.
HighlightMoment kill_moment(const WorldEvent& e, const highlight::MomentContext& ctx) {
  const std::uint8_t cause = e.u8_at(kKillCause);
  const std::uint8_t bot = e.u8_at(kKillKind);
  const std::int32_t id = e.i32_at(kKillId);
  HighlightMoment m;
  m.killed = 1;
  m.value = static_cast<std::uint32_t>(id);
  m.tick = ctx.tick;
  m.position = point_at(e, kKillPoint);
  // Tether bots return early with a small weight, so none of the bonuses below apply, and the kind
  // stays at its default.
  if (bot == static_cast<std::uint8_t>(BotKind::Tether)) {
    m.weight = cause == 1 ? 0.9f : 4.0f;
    if (ctx.in_action) m.weight += 2.0f;
    return m;
  }
  float w = bot < kKillWeight.size() ? kKillWeight[bot] : kKillWeight[0];
  K kind = K::Kill;
  if (e.u8_at(kKillRear) != 0) {
    w += 6.0f;
    kind = K::BackKill;
  }
  if (ctx.in_action) {
    w += 8.0f;
    kind = K::DashKill;
  }
  if (ctx.slowmo) w += 3.0f;
  for (const CauseRule& r : kCauseRules) {
    if (r.cause != cause) continue;
    kind = r.kind;
    w += r.bonus;
  }
  if (bot == static_cast<std::uint8_t>(BotKind::Spotter)) {
    kind = K::Spotter;
    w += 8.0f;
  }
  // Tested after the cause and spotter rules, so a stomp names the moment even when the bot was a
  // spotter.
  if (was_stomped(ctx, id)) {
    kind = K::Stomp;
    w += 15.0f;
  }
  if (cause == 1) w += 2.0f;
  m.weight = w;
  m.kind = kind;
  return m;
}

std::optional<HighlightMoment> highlight_moment(const WorldEvent& e, const highlight::MomentContext& ctx) {
  const std::uint8_t first = e.u8_at(kFirstByte);
  const std::uint8_t second = e.u8_at(kSecondByte);
  switch (e.code()) {
    case highlight::kMechDestroyed:
      if (e.u8_at(kKillByPlayer) == 0) return std::nullopt;
      return kill_moment(e, ctx);
    case highlight::kBuildingCollapse: {
      const float v = e.f32_at(kValue);
      return make(e, ctx, K::Collapse, first != 0 ? 22.0f * v + 18.0f : 10.0f * v + 6.0f);
    }
    case highlight::kPortFirst: return make(e, ctx, K::Topple, 1.5f * count_at(e) + 6.0f);
    case highlight::kPortLast: return make(e, ctx, K::CraneDrop, 14.0f);
    case highlight::kCarExplodes: {
      const std::uint32_t n = e.u32_at(kValue);
      // Grows with the chain up to five cars: 4 for one, 14 for three, 24 for five or more. The
      // test on n keeps 0 - 1 from wrapping around.
      return make(e, ctx, K::CarChain, 5.0f * static_cast<float>(std::min(n > 0 ? n - 1 : 0u, 4u)) + 4.0f);
    }
    case highlight::kStompNearPlayer: {
      if (first != 0 || !ctx.player_alive) return std::nullopt;
      // The mark is what lets was_stomped credit a later kill of this mech to the stomp.
      if (ctx.stomped) ctx.stomped->push_back(StompMark{e.i32_at(kValue), ctx.tick});
      return make(e, ctx, K::Stomp, 7.0f);
    }
    case highlight::kFarmFirst: return make(e, ctx, K::Felled, 16.0f);
    case highlight::kFarmLast: {
      HighlightMoment m = make(e, ctx, K::Lightning, 9.0f);
      m.killed = 1;
      return m;
    }
    case highlight::kVolcano: return make(e, ctx, K::Eruption, first != 0 ? 10.0f : 7.0f);
    case highlight::kKick: return make(e, ctx, K::Kick, first == 5 ? 2.0f : second != 0 ? 5.0f : 9.0f);
    case highlight::kRockShatters: {
      const float n = static_cast<float>(std::min(e.u32_at(kValue), 3u));
      return make(e, ctx, K::BridgeDown, first == 0 ? 4.0f * n + 6.0f : 8.0f * n + 16.0f);
    }
    case highlight::kWiresThrownOff:
      return make(e, ctx, K::TearFree, 2.0f * static_cast<float>(std::min(e.u32_at(kValue), 4u)) + 6.0f);
    case highlight::kKnockedDown:
      if (second != 0) return std::nullopt;
      return make(e, ctx, K::Knockdown, 11.0f);
    default: return std::nullopt;
  }
}

}  // namespace

namespace highlight {

std::optional<HighlightMoment> moment_of(const WorldEvent& e, const MomentContext& ctx) {
  switch (e.kind()) {
    case event_kind::kNotice: {
      if (e.code() != notice::kDodgeCredited) return std::nullopt;
      HighlightMoment m;
      m.tick = ctx.tick;
      m.position = ctx.body_point;
      m.weight = 9.0f;
      m.kind = K::Dodge;
      return m;
    }
    case event_kind::kHighlight: {
      std::optional<HighlightMoment> m = highlight_moment(e, ctx);
      // Measured here once for all highlight events; highlight_moment leaves the distance unset.
      if (m) m->distance = glm::length(m->position - ctx.body_point);
      return m;
    }
    case event_kind::kBlast: {
      const float strength = e.f32_at(kBlastStrength);
      // Written as a negation so that a NaN strength is rejected as well.
      if (!(strength >= 0.9f) || !ctx.player_alive) return std::nullopt;
      const Vec3 p = point_at(e, kBlastPoint);
      const float d = glm::length(p - ctx.body_point);
      // A blast within 3 units is too near to count as a close call, and one from 8 on is too far.
      // In between, nearer weighs more: 7 at a distance of 5.
      if (!(d > 3.0f && d < 8.0f)) return std::nullopt;
      HighlightMoment m;
      // The strength's raw float bits are stored in the integer value, so a reader has to cast
      // them back instead of reading a count.
      m.value = std::bit_cast<std::uint32_t>(strength);
      m.tick = ctx.tick;
      m.position = p;
      m.weight = 12.0f - d;
      m.distance = d;
      m.kind = K::CloseCall;
      return m;
    }
    default: return std::nullopt;
  }
}

bool in_action(const World& w) {
  const Mech& p = w.player();
  return p.dodge_burn > 0.0f || w.time - static_cast<double>(p.dodge_stamp) < 0.5;
}

// The caller passes the hull from the previous sample, or NaN when there is none, and then hurt is
// 0.
IntensitySample sample_of(const World& w, float last_hull) {
  const Mech& p = w.player();
  const Vec3 body = p.body_point();
  IntensitySample s;

  const float ground_speed = std::sqrt(p.vel.x * p.vel.x + p.vel.z * p.vel.z);
  // Speed relative to the mech's own top figure, worth at most 0.9. The floor of 1 avoids dividing
  // by zero.
  s.motion = std::min(ground_speed / std::max(p.speed, 1.0f), 1.5f) * 0.6f;
  if (p.dodge_burn > 0.0f || w.time - static_cast<double>(p.dodge_stamp) < 0.4) s.motion += 1.0f;
  if (p.kick_phase != 2) s.motion += 0.6f;  // a kick under way
  if (p.fall != MechFall::Standing) s.motion += 0.8f;

  float shells = 0.0f, shots = 0.0f, engaged = 0.0f;
  for (const Lob& l : w.lobs)
    if (glm::length(l.pos - body) < 12.0f) shells += 1.0f;
  for (const Projectile& q : w.projectiles)
    if (q.shooter != p.id && glm::length(q.pos - body) < 14.0f) shots += 1.0f;
  for (std::size_t i = 1; i < w.mechs.size(); ++i) {
    const Mech& m = w.mechs[i];
    if (!m.alive || !m.role || m.role->alert != 1 || !(glm::length(m.pos - p.pos) < 45.0f)) continue;
    const BotRole& r = *m.role;
    if (r.burst > 0.0f || r.attack_timer > 0.0f || r.pause < 0.6f) engaged += 1.0f;
  }
  // One shell, one shot and two engaged bots give 0.6 + 0.5 + 0.7 = 1.8; the cap is 2.
  s.threat = std::min(0.6f * shells + 0.5f * shots + 0.35f * engaged, 2.0f);

  const float before = std::isnan(last_hull) ? p.hull : last_hull;
  // Losing a tenth of the full hull scores 1, and a fifth or more reaches the cap of 2.
  s.hurt = std::min(10.0f * std::max(before - p.hull, 0.0f) / std::max(p.hull_max, 1.0f), 2.0f);
  return s;
}

}  // namespace highlight

// Recomputes everything from the whole list of moments, so the base score does not depend on the
// order in which they were added.
void HighlightClip::add_moment(const HighlightMoment& m) {
  moments.push_back(m);
  kills = static_cast<std::int32_t>(std::ranges::count(moments, 1u, &HighlightMoment::killed));

  // Deaths form one group, the rest group by kind; each group's weights fall off
  // geometrically from the heaviest, so many small moments never outweigh one big one.
  auto group_sum = [this](auto&& in_group, float falloff) {
    std::vector<float> weights;
    for (const HighlightMoment& x : moments)
      if (in_group(x)) weights.push_back(x.weight);
    std::ranges::stable_sort(weights, [](float a, float b) { return total_less(b, a); });
    // Two deaths weighing 20 and 10 give 20 + 10 * 0.75 = 27.5.
    float sum = 0.0f, factor = 1.0f;
    for (float w : weights) {
      sum += w * factor;
      factor *= falloff;
    }
    return sum;
  };
  float g = group_sum([](const HighlightMoment& x) { return x.killed == 1; }, 0.75f);
  for (std::size_t k = 0; k < kHighlightKindCount; ++k) {
    const auto kind_k = static_cast<HighlightKind>(k);
    g += group_sum([kind_k](const HighlightMoment& x) { return x.killed != 1 && x.kind == kind_k; }, 0.6f);
  }
  // Adds 2 for every kill after the first, up to 6.
  const std::int32_t t = std::min(std::max(kills - 1, 0), 3);
  base_score = 2.0f * static_cast<float>(t) + g;
  // Uses the bonuses from the last score_samples call. Since end may move on the next line, that
  // call has to be repeated for the samples to match.
  score = base_score + motion_bonus + action_bonus;
  end = std::max(end, m.tick + highlight::kTail);

  // Finds the heaviest moment; a tie goes to the one added later.
  const HighlightMoment* top = &moments.front();
  for (const HighlightMoment& x : moments)
    if (!(x.weight < top->weight)) top = &x;
  if (kills < 2) kind = top->kind;
  else kind = top->kind == K::Collapse || top->kind == K::CraneDrop ? top->kind : K::MultiKill;
  // The floor of 1 covers MultiKill, a kind given to the clip and not to the moments made here.
  kind_count = std::max<std::int32_t>(
      1, static_cast<std::int32_t>(std::ranges::count(moments, kind, &HighlightMoment::kind)));
}

void HighlightClip::score_samples() {
  motion_bonus = 0.0f;
  action_bonus = 0.0f;
  // samples[0] belongs to the keyframe's tick, so ticks become indices by subtracting it. The
  // range is cut to the samples on hand, and an empty range leaves both bonuses at 0.
  const std::uint64_t from = start - keyframe.tick;
  const std::uint64_t to = std::min<std::uint64_t>(end - keyframe.tick, samples.size());
  if (from < to) {
    float motion = 0.0f, hurt = 0.0f, threatened = 0.0f;
    for (std::uint64_t i = from; i < to; ++i) {
      motion += samples[i].motion;
      hurt += samples[i].hurt;
      if (samples[i].threat > 0.2f) threatened += 1.0f;
    }
    const auto n = static_cast<float>(to - from);
    motion_bonus = 10.0f * std::min(motion / n, 1.2f);
    // Up to 8 for the share of samples under threat, plus 2.5 per unit of summed hurt, which
    // reaches its cap of 10 at a sum of 4.
    action_bonus = 8.0f * (threatened / n) + std::min(hurt / 10.0f * 25.0f, 10.0f);
  }
  score = motion_bonus + base_score + action_bonus;
}

// For a multi-kill this is the last kill in the list, otherwise the heaviest moment, the later one
// on a tie. Null when the clip has no moments. The pointer refers into moments, so adding another
// may invalidate it.
const HighlightMoment* HighlightClip::key_moment() const {
  const HighlightMoment* key = nullptr;
  if (kind == K::MultiKill) {
    for (const HighlightMoment& x : moments)
      if (x.killed == 1) key = &x;
    if (key) return key;
  }
  for (const HighlightMoment& x : moments)
    if (!key || !(x.weight < key->weight)) key = &x;
  return key;
}

}  // namespace kor
