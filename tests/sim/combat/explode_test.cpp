/*
 * Checks what one explosion does to a simulated world: damage to mechs, cracked ice or dug ground,
 * felled and shaken trees, slowed game time, queued events and late particles. Several tests call
 * the helpers that work out one share of the blast, such as direct_blast_hit, spread_blast_hits or
 * trees_in_blast, and compare the result with numbers worked out in the test. Others run
 * weapons::explode on a World and read back what changed. Where one starting state serves several
 * blasts, each blast gets its own copy, because explode alters the world it is given. Order
 * matters for mech damage: the direct hit has to be applied before the spread hits are computed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "sim/features/ice.h"
#include "sim/combat/weapons.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

using weapons::ExplosionOpts;

// Turns the id from spawn_mech into an index into w.mechs, which is what the weapons calls and
// damage_mech take. If the id is not found the test is marked failed but goes on with index 0, the
// slot the first test asserts is the player's.
std::size_t spawn(World& w, float x, float z) {
  const std::int32_t id = w.spawn_mech(BotKind::Standard, x, z, 0.0f, false, 1.0f, 210.0f);
  for (std::size_t i = 0; i < w.mechs.size(); ++i)
    if (w.mechs[i].id == id) return i;
  ADD_FAILURE() << "no mech " << id;
  return 0;
}

TEST(Explode, RocketOnALegDealsTheDirectHitTheSpheresAndTheHull) {
  World w = built(Map::Valley);
  const std::size_t bot = spawn(w, 40.0f, 40.0f);
  w.mechs[0].pos = {-40.0f, w.terrain.height(-40.0f, 40.0f), 40.0f};
  // The second value scales the expected damage: the bot takes full shares, the player 0.6 of
  // them, so the direct 55 becomes 33.
  for (const auto& [index, f] : {std::pair{bot, 1.0f}, std::pair{std::size_t{0}, 0.6f}}) {
    const Mech& m = w.mechs[index];
    ASSERT_EQ(m.is_player, index == 0);
    const HitSphereList spheres = m.hit_spheres();
    const HitSphere* left = std::find_if(spheres.begin(), spheres.end(),
                                         [](const HitSphere& h) { return h.tag == part_tag::kLeftLeg; });
    ASSERT_NE(left, spheres.end());
    // Half a unit from the centre of the first left-leg sphere, so that sphere's distance is known
    // beforehand.
    const Vec3 p = left->centre + Vec3{0.5f, 0.0f, 0.0f};
    const ExplosionOpts opts{.direct_mech = index, .direct_part = part_tag::kLeftLeg};
    std::vector<weapons::MechBlastHit> hits;
    if (const auto direct = weapons::direct_blast_hit(m, index, p, 1.0f, opts)) hits.push_back(*direct);
    for (const weapons::MechBlastHit& h : weapons::spread_blast_hits(m, p, p.y, 1.0f)) hits.push_back(h);

    const Vec3 b = m.body_point();
    // The push is level apart from a fixed 0.2 upward part added before normalizing; the height
    // difference between blast and body does not enter. Every hit in the list shares this
    // direction.
    const Vec3 dir = glm::normalize(Vec3{b.x - p.x, 0.2f, b.z - p.z});
    std::vector<std::pair<std::uint8_t, float>> want = {{part_tag::kLeftLeg, 55.0f * f}};
    for (const HitSphere& h : spheres) {
      // Tags up to kPod get no sphere share; the hull is paid for separately after the loop.
      if (h.tag <= part_tag::kPod) continue;
      // The struck sphere uses the exact 0.5, free of the rounding that adding and then
      // subtracting the centre can bring. With a reach of 4.05 its share is 30 * (1 - 0.5 / 4.05),
      // about 26.3 before scaling.
      const float d = &h == left ? 0.5f : glm::length(h.centre - p);
      const float reach = 0.45f * 9.0f;  // 0.45 R
      if (d < reach) want.push_back({h.tag, 30.0f * (1.0f - d / reach) * f});
    }
    const float body = glm::length(p - b);
    ASSERT_LT(body, 9.0f);
    // The hull share comes last and falls in a straight line from 48 at the centre to nothing at 9
    // units, which is why the distance is asserted to be below 9 first.
    want.push_back({part_tag::kHull, (1.0f - body / 9.0f) * 48.0f * f});

    ASSERT_EQ(hits.size(), want.size());
    for (std::size_t k = 0; k < hits.size(); ++k) {
      EXPECT_EQ(hits[k].part, want[k].first) << k;
      EXPECT_FLOAT_EQ(hits[k].amount, want[k].second) << k;
      // Only the first hit (direct) and the last (hull) carry spill; the sphere shares between
      // them do not.
      EXPECT_EQ(hits[k].spill, k == 0 || k + 1 == hits.size()) << k;
      EXPECT_NEAR(glm::length(hits[k].dir - dir), 0.0f, 1e-6f);
    }
    // Struck elsewhere, the same blast deals no direct share to this mech.
    const ExplosionOpts other{.direct_mech = index + 1, .direct_part = part_tag::kLeftLeg};
    EXPECT_FALSE(weapons::direct_blast_hit(m, index, p, 1.0f, other));
  }
}

TEST(Explode, ALimbTheDirectHitTakesIsNotStruckAgain) {
  World w = levelled(Map::Valley, 0.0f);
  const std::size_t bot = spawn(w, 40.0f, 40.0f);
  w.mechs[bot].part_health[2] = 10.0f;  // the left leg goes with the direct hit
  const HitSphereList spheres = w.mechs[bot].hit_spheres();
  const HitSphere* shin = nullptr;  // the second left-leg sphere; the thigh stays with a lost leg
  for (const HitSphere& h : spheres)
    if (h.tag == part_tag::kLeftLeg) shin = &h;
  ASSERT_NE(shin, nullptr);
  const Vec3 p = shin->centre + Vec3{0.5f, 0.0f, 0.0f};
  // explode lifts a centre that lies too close to the ground, as EventsCloseTheBlast shows with
  // 1.0 becoming 1.3. The stepwise path uses p unchanged, so p must already be higher than that
  // for both paths to share one centre.
  ASSERT_GT(p.y, 0.3f);
  const ExplosionOpts opts{.direct_mech = bot, .direct_part = part_tag::kLeftLeg};

  // The rule step by step: the direct hit, then the spheres of the mech it left.
  World stepwise = w;
  const auto direct = weapons::direct_blast_hit(stepwise.mechs[bot], bot, p, 1.0f, opts);
  ASSERT_TRUE(direct);
  stepwise.damage_mech(bot, direct->part, direct->dir, direct->amount, true, direct->spill);
  ASSERT_EQ(stepwise.mechs[bot].part_health[2], 0.0f);
  // Computed from the mech as the direct hit left it. The shin has gone with the leg, so just one
  // left-leg hit, the thigh's, may remain.
  const std::vector<weapons::MechBlastHit> rest = weapons::spread_blast_hits(stepwise.mechs[bot], p, p.y, 1.0f);
  EXPECT_EQ(std::count_if(rest.begin(), rest.end(), [](const auto& h) { return h.part == part_tag::kLeftLeg; }), 1);
  for (const weapons::MechBlastHit& h : rest) stepwise.damage_mech(bot, h.part, h.dir, h.amount, true, h.spill);

  const float before = w.mechs[bot].hull;
  weapons::explode(w, p, 1.0f, opts);
  ASSERT_TRUE(w.mechs[bot].alive);
  // Before the mend the shin was struck again and sent 0.8 of its share to the hull.
  EXPECT_FLOAT_EQ(before - w.mechs[bot].hull, before - stepwise.mechs[bot].hull);
}

TEST(Explode, TheDeathBlastSparesTheDyingAndDipsGameTime) {
  World w = built(Map::Valley);
  const std::size_t dying = spawn(w, 40.0f, 40.0f), near = spawn(w, 44.0f, 40.0f);
  const float hull = w.mechs[near].hull;
  w.damage_mech(dying, part_tag::kHull, {1.0f, 0.0f, 0.0f}, 10000.0f, false, true);
  EXPECT_FALSE(w.mechs[dying].alive);
  EXPECT_LT(w.mechs[near].hull, hull);
  // slowmo_request is a double holding a widened float, so the expected value is widened from
  // 0.28f too; a plain 0.28 would not compare equal.
  EXPECT_EQ(w.slowmo_request, static_cast<double>(0.28f));

  // A living mech named to be spared takes nothing; its neighbour does.
  World again = built(Map::Valley);
  const std::size_t a = spawn(again, 40.0f, 40.0f), b = spawn(again, 44.0f, 40.0f);
  const float ha = again.mechs[a].hull, hb = again.mechs[b].hull;
  weapons::explode(again, again.mechs[a].body_point(), 1.7f, {.skip = a, .quiet_ice_a = 1, .style = 2});
  EXPECT_EQ(again.mechs[a].hull, ha);
  EXPECT_LT(again.mechs[b].hull, hb);
}

// The expected strength is the blast's 2.0 times 1 - h / 7, with the factor held at 1 for heights
// below zero. At 3.5 that gives 1.0, and either quiet flag multiplies by 0.35. From 7 upward there
// is no crack at all, reported as an empty optional rather than zero.
TEST(Explode, IceCracksWeakerWithHeightAndQuieterForShellsAndDeaths) {
  struct Case {
    float h;
    ExplosionOpts opts;
    std::optional<float> crack;
  };
  const Case cases[] = {
      {7.0f, {}, std::nullopt},   {9.0f, {}, std::nullopt},       {3.5f, {}, 0.5f * 2.0f},
      {0.0f, {}, 2.0f},           {-2.0f, {}, 2.0f},              {3.5f, {.quiet_ice_a = 1}, 0.5f * 2.0f * 0.35f},
      {0.0f, {.quiet_ice_b = 1}, 2.0f * 0.35f},
  };
  for (const Case& c : cases) {
    const std::optional<float> got = weapons::ice_crack_strength(c.h, 2.0f, c.opts);
    ASSERT_EQ(got.has_value(), c.crack.has_value()) << c.h;
    if (got) {
      EXPECT_FLOAT_EQ(*got, *c.crack) << c.h;
    }
  }
}

TEST(Explode, TreesNearTheCentreFallFartherOnesOnlyShake) {
  const World& w = built(Map::Valley);
  const TreeRecord& t = w.trees.trees[0];
  struct Case {
    float distance;
    bool listed, smash, thrown;
    float k, push;
  };
  // k falls from 1 at the centre to 0 at 2.7 units: 0.5 gives about 0.815 and is thrown, 2.0 gives
  // 0.259 and only hinges over. At 5 the tree stands but shakes, and at 8 it is not listed.
  const Case cases[] = {
      {0.5f, true, true, true, 1.0f - 0.5f / 2.7f, 0.0f},
      {2.0f, true, true, false, 0.259259f, 0.253704f},
      {5.0f, true, false, false, 0.0f, 0.0244444f},
      {8.0f, false, false, false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    // Offset along x alone, so the fall direction must come out as exactly (1, 0).
    const Vec3 p{t.x - c.distance, t.y + 1.0f, t.z};
    // Two generators in the same state: one is spent by the call, the other replays the draws
    // here. Their equality after the loop proves that nothing but the break heights consumed
    // randomness.
    Pcg32 rng = w.rng, dice = w.rng;
    const std::vector<weapons::TreeBlast> all = weapons::trees_in_blast(w.trees, p, 1.0f, rng);
    std::optional<weapons::TreeBlast> mine;
    for (const weapons::TreeBlast& b : all) {
      // Each smashed tree takes the next draw for its break height, in grid order.
      if (b.smash) {
        const float u = dice.next_f32();
        EXPECT_EQ(b.break_height, w.trees.trees[b.index].y + 0.3f + 1.1f * u);
      }
      if (b.index == 0) mine = b;
    }
    EXPECT_EQ(rng, dice);
    ASSERT_EQ(mine.has_value(), c.listed) << c.distance;
    if (!mine) continue;
    EXPECT_EQ(mine->smash, c.smash) << c.distance;
    if (c.smash) {
      EXPECT_NEAR(mine->k, c.k, 1e-5f);
      EXPECT_EQ(mine->dir_x, 1.0f);
      EXPECT_EQ(mine->dir_z, 0.0f);
      EXPECT_EQ(mine->felling.kind, c.thrown ? Felling::Kind::Throw : Felling::Kind::Hinge) << c.distance;
    }
    if (c.thrown) {
      EXPECT_FLOAT_EQ(mine->felling.velocity.x, 4.0f * c.k + 2.0f);
      EXPECT_FLOAT_EQ(mine->felling.velocity.y, 2.0f * c.k);
      EXPECT_FLOAT_EQ(mine->felling.spin, c.k + 0.6f);
    } else {
      // The push column is read two ways: the hinge speed for a smashed tree, the shake for one
      // left standing.
      EXPECT_NEAR(c.smash ? mine->felling.speed : mine->shake, c.push, 1e-5f) << c.distance;
    }
  }
  // The blast itself fells the near tree and shakes the farther one.
  for (const auto& [distance, fallen] : {std::pair{2.0f, true}, std::pair{5.0f, false}}) {
    World blown = w;
    weapons::explode(blown, {t.x - distance, t.y + 1.0f, t.z}, 1.0f, {});
    EXPECT_EQ(blown.trees.trees[0].fallen != 0, fallen) << distance;
    if (!fallen) {
      EXPECT_NE(blown.trees.trees[0].shake_rate, 0.0f);
    }
  }
}

TEST(Explode, GameTimeDipsForDeathsAndBlastsNearTheCamera) {
  World base = levelled(Map::Valley, 1.0f);
  // The blast at ground height 1.0 is lifted to 1.3, level with this camera, so the table's
  // distances are the true ones.
  base.camera_pos = {0.0f, 1.3f, 0.0f};
  struct Case {
    float distance;
    ExplosionOpts opts;
    float dip;  // 1: none
  };
  // An ordinary blast dips time to 0.62 at 100 units but not at 120. quiet_ice_b suppresses the
  // dip even at 100, while quiet_ice_a brings the deeper 0.28 even at 200.
  const Case cases[] = {
      {120.0f, {}, 1.0f},
      {100.0f, {}, 0.62f},
      {100.0f, {.quiet_ice_b = 1}, 1.0f},
      {200.0f, {.quiet_ice_a = 1}, 0.28f},
  };
  for (const Case& c : cases) {
    World w = base;
    weapons::explode(w, {c.distance, 1.0f, 0.0f}, 1.0f, c.opts);
    EXPECT_EQ(w.slowmo_request, c.dip < 1.0f ? static_cast<double>(c.dip) : base.slowmo_request) << c.distance;
  }
}

TEST(Explode, EventsCloseTheBlast) {
  World w = levelled(Map::Valley, 1.0f);
  weapons::explode(w, {10.0f, 1.0f, 20.0f}, 2.5f, {});
  // Must stop the test on failure: with fewer than three events the unsigned subtraction below
  // would wrap.
  ASSERT_GE(w.events.size(), 3u);
  const WorldEvent* e = &w.events[w.events.size() - 3];
  EXPECT_EQ(e[0], WorldEvent::noise(10.0f, 20.0f, 160.0f));
  EXPECT_EQ(e[1], WorldEvent::blast(10.0f, 1.3f, 20.0f, 2.5f));
  EXPECT_EQ(e[2].kind(), 4);
  EXPECT_LE(e[2].variant(), 2);
  EXPECT_EQ(e[2].f32_at(8), 1.3f);
  EXPECT_EQ(e[2].f32_at(16), 1.6f);
}

TEST(Explode, OnlyTheOwnersWreckBodiesAreListed) {
  World w = built(Map::Valley);
  const BodyHandle a{1, 0}, b{2, 0}, c{3, 0};
  for (const auto& [id, body] : {std::pair{7, a}, std::pair{8, b}, std::pair{9, c}}) {
    wreck::WreckPiece p;
    p.id = id;
    p.body = body;
    w.mech_bodies.push_back(p);
  }
  wreck::Wreck first, second;
  first.mech_id = 5;
  first.ids = {7, 9, 40};  // 40 has no body any more
  second.mech_id = 6;
  second.ids = {8};
  w.wrecks = {first, second};
  // Vector equality also fixes the order, which here follows the wreck's ids; 40 matches no piece
  // and is passed over.
  EXPECT_EQ(weapons::wreck_bodies(w, 5), (std::vector<BodyHandle>{a, c}));
  EXPECT_EQ(weapons::wreck_bodies(w, 6), (std::vector<BodyHandle>{b}));
  EXPECT_TRUE(weapons::wreck_bodies(w, 4).empty());
}

TEST(Explode, IceCracksByHeightAndCrackedIceIsNotDug) {
  const World& lake = built(Map::Lake);
  const IceSlab& slab = lake.ice->slabs[8];
  const float x = slab.seed[0] + 0.5f, z = slab.seed[1];
  // A probe from high above, used to read g0, the height from which the blasts below are measured.
  const weapons::BlastSite site = weapons::blast_site(lake, {x, 10.0f, z}, 1.0f);
  ASSERT_FALSE(weapons::blast_site(lake, {x, site.g0 + 0.3f, z}, 1.0f).wet);
  // The second value only says whether a crack is expected. The strength is recomputed from h, so
  // 0.3 gives 1 - 0.3 / 7, about 0.957.
  for (const auto& [h, crack] : {std::pair{3.5f, 0.5f}, std::pair{7.0f, 0.0f}, std::pair{0.3f, 1.0f}}) {
    World w = lake, ref = lake;
    weapons::explode(w, {x, site.g0 + h, z}, 1.0f, {});
    if (crack > 0.0f) ice::crack(ref, x, z, std::clamp(1.0f - h / 7.0f, 0.0f, 1.0f));
    EXPECT_EQ(w.ice->slabs, ref.ice->slabs) << h;
    // Comparing the generator as well catches stray draws: at height 7 ref is never cracked, so
    // the blast must leave the ice's random state alone too.
    EXPECT_EQ(w.ice->rng, ref.ice->rng) << h;
  }
  World low = lake;
  weapons::explode(low, {x, site.g0 + 0.3f, z}, 1.0f, {});
  EXPECT_EQ(std::memcmp(low.terrain.layer(terrain::kHeight).data(), lake.terrain.layer(terrain::kHeight).data(),
                        sizeof(terrain::Layer)),
            0);
  // Without the ice to crack, the same blast digs.
  World bare = lake;
  // Only lake is cleared and the ice member stays; that is enough to make the blast change the
  // height layer.
  bare.lake.reset();
  weapons::explode(bare, {x, site.g0 + 0.3f, z}, 1.0f, {});
  EXPECT_NE(std::memcmp(bare.terrain.layer(terrain::kHeight).data(), lake.terrain.layer(terrain::kHeight).data(),
                        sizeof(terrain::Layer)),
            0);
}

}  // namespace
}  // namespace kor

namespace kor {
namespace {

// A bot shot dead through the tick: its death blast's late smoke and embers wait in the delayed
// list, then rise out of the fireball once their delays run out.
TEST(Explode, LateSmokeAndEmbersRiseAfterTheFlash) {
  World w = built(Map::Valley);
  w.clear_enemies();
  w.player_control = 1;
  w.run_phase = RunPhase::Wave;
  w.player().gun = Gun::Autocannon;
  const Mech& p = w.player();
  // Places the bot 20 units ahead along the player's heading. p is read only for these arguments,
  // before the new mech is added; a reference kept across the spawn could go stale if the list
  // reallocates.
  const std::size_t i = spawn(w, p.pos.x + 20.0f * math::sin(p.heading), p.pos.z + 20.0f * math::cos(p.heading));
  w.wave_ids.push_back(w.mechs[i].id);
  w.mechs[i].hull = 1.0f;
  // Picks out the late smoke by exact colour, so these three floats must match the ones the effect
  // uses.
  const auto late = [&] {
    return std::count_if(w.fx.billow.particles.begin(), w.fx.billow.particles.end(),
                         [](const fx::Particle& q) { return q.color == glm::vec3{0.07f, 0.065f, 0.06f}; });
  };
  TickInput in;
  in.cam_target = w.player().pos;
  in.fire = 1;
  // Stops right after the tick in which the bot dies, so the checks below see the delayed list in
  // the blast's first tick. The limit of 600 keeps a missed kill from looping forever.
  for (int t = 0; t < 600 && w.mechs[i].alive; ++t) {
    in.aim = w.mechs[i].body_point();
    w.step(in, 0.0f);
  }
  ASSERT_FALSE(w.mechs[i].alive);
  const auto embers = std::count_if(w.fx.delayed.begin(), w.fx.delayed.end(),
                                    [](const fx::DelayedParticle& d) { return d.particle.frozen == 2; });
  EXPECT_GE(embers, 6) << "at least four a unit of strength";
  // Whatever is not an ember counts as a puff. The embers were counted from this same list, so the
  // subtraction cannot wrap.
  EXPECT_GE(w.fx.delayed.size() - static_cast<std::size_t>(embers), 6u) << "late puffs";
  EXPECT_EQ(late(), 0) << "nothing yet in the blast's first tick";
  in.fire = 0;
  for (int t = 0; t < 80; ++t) w.step(in, 0.0f);
  EXPECT_TRUE(w.fx.delayed.empty()) << "all released within 1.2 s";
  EXPECT_GT(late(), 0) << "the late smoke rises";
}

}  // namespace
}  // namespace kor
