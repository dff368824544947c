/*
 * Turns the physics contacts and foot positions of one tick into lists of car indices, then works
 * those lists off to sound, damage, crush and shove cars. The two readers take a const world and
 * only fill CarWork, while the later steps change the cars. Contacts and feet both add to the
 * crush list, so crushing has to wait for both readers. Fuses lit by these steps start counting
 * down in the same tick, since burn_fuses comes after them. Poses are copied from the bodies
 * before the smoke is made, so smoke rises from where a car is now.
 */
#include "sim/features/car_stage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "sim/features/cars.h"
#include "sim/core/world.h"

namespace kor::world {
namespace {

constexpr std::uint32_t kCarKind = 8;
constexpr std::uint8_t kCarSound = 6;
constexpr float kSmokeReach = 150.0f;  // m from the camera target

struct CarHit {
  std::size_t car = 0;
  Vec3 point{0.0f};
  float impulse = 0.0f;
  bool solid = false;  // the other side was not the terrain
};

struct CarDamage {
  std::size_t car = 0;
  float amount = 0.0f;
};

struct CarShove {
  std::size_t car = 0;
  Vec3 push{0.0f};
};

// The lists one run of the stage fills and works off, in order.
struct CarWork {
  std::vector<std::size_t> crush;
  std::vector<CarDamage> damage;
  std::vector<CarHit> hits;
  std::vector<CarShove> shoves;
};

WorldEvent car_sound(Vec3 p, std::uint8_t variant, float a, float b) {
  return WorldEvent::sound(kCarSound, p.x, p.y, p.z, variant).put_f32(16, a).put_f32(20, b);
}

// Impulses of the step against cars, side 1 of each record first.
void read_contacts(const World& w, CarWork& work) {
  const std::size_t count = w.cars.list.size();
  for (const ContactRecord& r : w.physics.contacts) {
    const std::uint32_t sides[2][2] = {{r.kind1, r.tag1}, {r.kind2, r.tag2}};
    // Each side is looked at in turn, so a contact between two cars gives work for both of them.
    for (int s = 0; s < 2; ++s) {
      // The tag is checked against the list size here, so the later steps can index the car list
      // with it directly.
      if (sides[s][0] != kCarKind || sides[s][1] >= count) continue;
      const std::size_t car = sides[s][1];
      const std::uint32_t other = sides[1 - s][0];
      // The limits below apply to this scaled impulse, and one contact can pass several of them. A
      // raw impulse of 10.4 between two cars gives x = 8, which costs each car 3 * (8 - 6) = 6
      // health and also counts as a hit.
      const float x = r.impulse / 1.3f;
      if ((other == 3 || other == 5 || other == 7) && x > 3.5f) work.crush.push_back(car);
      if (other == kCarKind && x > 6.0f) work.damage.push_back({car, 3.0f * (x - 6.0f)});
      if (x > 2.5f) work.hits.push_back({car, r.point, x, other != 0});
    }
  }
}

void hit_effects(World& w, const CarWork& work) {
  for (const CarHit& h : work.hits) {
    Car& c = w.cars.list[h.car];
    // Setting the cooldown at once also folds several hits on one car in the same tick into a
    // single effect. follow_bodies runs it down.
    if (c.hit_cooldown > 0.0f || !c.awake) continue;
    c.hit_cooldown = 0.3f;
    // The first value grows with the impulse: 5.5 gives 0.5, anything up to 4.3 stays at 0.3, and
    // 8.5 or more gives 1.
    w.events.push_back(car_sound(h.point, h.solid ? 1 : 0, std::clamp((h.impulse - 2.5f) / 6.0f, 0.3f, 1.0f), 0.7f));
    if (!h.solid)
      fx::emit_ground_dust(w.fx, w.terrain.height(h.point.x, h.point.z), h.point.x, h.point.z, 1.6f, 0.45f, 0.0f,
                           0.0f);
    if (fx::r(w.fx) < 0.5f) fx::emit_sparks(w.fx, h.point, 6, 1.0f);
  }
}

void apply_damage(World& w, const CarWork& work) {
  for (const CarDamage& d : work.damage) {
    Car& c = w.cars.list[d.car];
    c.health -= d.amount;
    // A car whose fuse already burns is left alone, so repeated hits neither shorten the fuse nor
    // draw another random number. A wreck also has a negative fuse, hence the separate test.
    if (c.health <= 0.0f && c.fuse < 0.0f && !c.wrecked) {
      const float r = w.rng.next_f32();
      cars::light(c, 0.6f + r);
    }
  }
}

// Feet that come down on a standing car crush it; a foot swinging past it shoves it.
void read_feet(const World& w, CarWork& work) {
  for (const Mech& m : w.mechs) {
    if (!m.alive) continue;
    for (std::size_t i = 0; i < w.cars.list.size(); ++i) {
      const Car& c = w.cars.list[i];
      // A cheap box test before the footprint work. Written as a negated comparison, it also skips
      // a car or mech whose position is NaN.
      if (!(std::fabs(c.pos.x - m.pos.x) <= 9.0f) || !(std::fabs(c.pos.z - m.pos.z) <= 9.0f)) continue;
      for (const Foot& foot : m.feet) {
        const Vec3 f = foot.drawn;
        // The foot must be no higher than 0.1 above the roof, and a car already flattened below
        // 0.7 is passed over.
        if (!(f.y <= c.pos.y + c.height() + 0.1f) || !(c.squash >= 0.7f)) continue;
        const cars::FootprintPoint q = cars::nearest_point(c, f.x, f.z);
        // The distance is 0 for a foot over the footprint, so this covers landing on the car as
        // well as just beside it.
        if (q.distance < 0.35f) {
          work.crush.push_back(i);
        } else if (q.distance < 0.75f && foot.swinging) {
          const float speed = std::hypot(m.vel.x, m.vel.z) + 1.0f;
          // The push points from the foot to the car. The distance is at least 0.35 here, so the
          // division is sound, and the added 1.0 in speed moves the car even when the mech's body
          // stands still.
          work.shoves.push_back({i, Vec3{(q.x - f.x) / q.distance * speed, 0.0f, (q.z - f.z) / q.distance * speed}});
        }
      }
    }
  }
}

void crush(World& w, CarWork& work) {
  // Several feet and contacts can name the same car, so duplicates go. The sorted order also fixes
  // which car draws its random fuse first.
  std::sort(work.crush.begin(), work.crush.end());
  work.crush.erase(std::unique(work.crush.begin(), work.crush.end()), work.crush.end());
  fx::Fx& f = w.fx;
  for (const std::size_t i : work.crush) {
    Car& c = w.cars.list[i];
    if (!(c.squash >= 0.7f)) continue;
    // Both heights lie below the 0.7 limit, so a car is crushed only once. A wreck at 0.86 can
    // still be crushed.
    c.squash = c.wrecked ? 0.5f : 0.56f;
    // Must follow the change of squash, because the collider is sized from the current height.
    cars::fit_collider(w, i);
    if (!c.wrecked) {
      const float r = w.rng.next_f32();
      cars::light(c, 1.6f + 1.4f * r);
    }
    const Vec3 top = cars::centre(c);
    w.events.push_back(car_sound(top, 1, 1.0f, 0.75f));
    w.events.push_back(WorldEvent::impact(top.x, top.y, top.z, 0.04f, 30.0f));
    fx::emit_sparks(f, top + Vec3{0.0f, 0.4f, 0.0f}, 10, 1.0f);
    fx::emit_ground_dust(f, w.terrain.height(top.x, top.z), top.x, top.z, 1.4f, 0.4f, 0.0f, 0.0f);
    for (int k = 0; k < 6; ++k) {
      const float vx = fx::r(f);
      const float vy = fx::r(f);
      const float vz = fx::r(f);
      cars::push_spark(f, top + Vec3{0.0f, 0.3f, 0.0f}, {-3.0f + 6.0f * vx, 0.5f + 2.5f * vy, -3.0f + 6.0f * vz});
    }
  }
}

void shove(World& w, const CarWork& work) {
  for (const CarShove& s : work.shoves) {
    // Once the first shove has woken the car, further shoves on it in this list are skipped.
    if (w.cars.list[s.car].awake) continue;
    // The body has to be dynamic before it is given velocities. Waking may settle another car when
    // the limit is reached.
    cars::wake(w, s.car);
    Car& c = w.cars.list[s.car];
    c.health -= 4.0f;
    const float ax = w.rng.next_f32();
    const float ay = w.rng.next_f32();
    const float az = w.rng.next_f32();
    {
      BodyMut body = w.physics.body_mut(c.body);
      body->set_linvel({s.push.x, 1.0f, s.push.z});
      body->set_angvel({-0.6f + 1.2f * ax, -1.2f + 2.4f * ay, -0.6f + 1.2f * az});
      body->wake_up();
    }
    w.events.push_back(car_sound(c.pos, 1, 0.7f, 0.7f));
  }
}

void burn_fuses(World& w) {
  // Due cars are gathered first and explode after the loop, so all fuses count down by the same
  // step before any explosion changes the cars.
  std::vector<std::size_t> due;
  for (std::size_t i = 0; i < w.cars.list.size(); ++i) {
    Car& c = w.cars.list[i];
    if (!(c.fuse > 0.0f)) continue;
    c.fuse -= kDt;
    if (c.fuse <= 0.0f) due.push_back(i);
  }
  for (const std::size_t i : due) cars::explode(w, i);
}

// Awake cars follow their bodies; one left standing on end is tipped back over,
// and the rest go back to rest once still, asleep or awake for long.
void follow_bodies(World& w) {
  std::vector<std::size_t> rest;
  for (std::size_t i = 0; i < w.cars.list.size(); ++i) {
    Car& c = w.cars.list[i];
    // Runs for resting cars too, so the cooldown doesn't stay frozen when a car settles.
    c.hit_cooldown -= kDt;
    if (!c.awake) continue;
    const Body& body = w.physics.body(c.body);
    c.rot = body.pose.rotation;
    c.pos = body.pose.translation;
    c.awake_time += kDt;
    if (length(body.linvel) < 0.2f && length(body.angvel) < 0.3f)
      c.still_time += kDt;
    else
      c.still_time = 0.0f;
    const Vec3 ahead = rotate(c.rot, Vec3{0.0f, 0.0f, 1.0f});
    // The nose points more than about 44 degrees up or down. After 20 s awake no more tipping is
    // tried, and the car falls through to the resting test, whose 14 s limit it has passed.
    if (c.awake_time < 20.0f && std::fabs(ahead.y) > 0.7f) {
      if (c.still_time > 0.3f) {
        c.still_time = 0.0f;
        // The direction alternates, so if one attempt drops the car back on end the next turns it
        // the other way.
        const float turn = c.flip_count % 2 == 0 ? -2.2f : 2.2f;
        BodyMut flip = w.physics.body_mut(c.body);
        flip->wake_up();
        flip->set_angvel(rotate(c.rot, Vec3{1.0f, 0.0f, 0.0f}) * turn);
        c.flip_count += 1;
      }
    } else if (c.awake_time > 14.0f || c.still_time > 0.7f || body.sleeping) {
      // A car not on end gets here after 0.7 s still, after 14 s awake, or when its body sleeps.
      rest.push_back(i);
    }
  }
  for (const std::size_t i : rest) cars::settle(w, i);
}

// A point on the car's roof, turned with it.
Vec3 roof_point(fx::Fx& f, const Car& c) {
  const float u1 = fx::r(f);
  const float u2 = fx::r(f);
  const Vec3 local{0.8f * c.dims().half_width * (2.0f * u1 - 1.0f), 0.8f * c.height(),
                   0.7f * c.dims().half_length * (2.0f * u2 - 1.0f)};
  return c.pos + rotate(c.rot, local);
}

void dark_billow(fx::Fx& f, Vec3 at, float intensity) {
  const float u = fx::r(f);
  fx::push_billow(f, fx::particle({0.05f, 0.04f, 0.03f}, 0.9f, at, {0.0f, 1.8f, 0.0f},
                                  (0.7f + 0.50000006f * u) * (0.6f + 0.6f * intensity), 1.1f, 0.2f, 4.5f,
                                  {.drag = 0.4f, .lift = 0.4f, .wind = 1.0f}, {0.3f, 1.3f, 0.05f, 0.55f}));
}

// Burning cars blacken and smoke, smouldering ones only smoke; near the camera
// target only, and thinner the more cars burn.
void fire_and_smoke(World& w) {
  std::size_t n = 0;
  for (const Car& c : w.cars.list) n += c.burn > 0.0f || c.smoulder > 0.0f ? 1 : 0;
  if (n == 0) return;
  // Up to six cars smoke at the full rate. With twelve, k = 2 doubles each car's interval, so the
  // total stays about level.
  const float k = std::max(1.0f, static_cast<float>(n) / 6.0f);
  fx::Fx& f = w.fx;
  for (Car& c : w.cars.list) {
    if (!(c.burn > 0.0f) && !(c.smoulder > 0.0f)) continue;
    // Both timers run at once and at any distance. A wreck with 14 s of burn and 60 s of smoulder
    // therefore smokes for about 46 s after its flames end.
    c.burn -= kDt;
    c.smoulder -= kDt;
    if (c.burn > 0.0f) c.scorch = std::min(c.scorch + 0.002f, 1.4f);
    c.smoke_timer -= kDt;
    const float dist = std::hypot(c.pos.x - w.camera_target.x, c.pos.z - w.camera_target.z);
    if (!(dist <= kSmokeReach) || c.smoke_timer > 0.0f) continue;
    // A wreck burns at full strength until 10 s are left and then dies down. A car that is lit but
    // not yet wrecked holds a steady 0.45.
    const float i = c.wrecked ? std::clamp(c.burn / 10.0f, 0.0f, 1.0f) : 0.45f;
    const Vec3 source = roof_point(f, c);
    // Distance stretches the interval: at 80 m it is doubled, so far cars use fewer particles.
    const float far = dist / 80.0f + 1.0f;
    if (c.burn > 0.0f) {
      c.smoke_timer = far * ((1.0f - i) * 0.05f + 0.06f) * k;
      dark_billow(f, source, i);
      if (fx::r(f) < 0.22f) fx::emit_smoke(f, source + Vec3{0.0f, 1.2f, 0.0f}, 0.9f + 0.7f * i, 0.25f * i);
      if (fx::r(f) < 0.2f) fx::emit_ember(f, source);
    } else {
      // Smoke thins out as the smoulder ends: with 30 s left s is 0.5, which doubles the interval
      // to 0.76 s close by. The lower bound also keeps the division away from zero.
      const float s = std::clamp(c.smoulder / 60.0f, 0.15f, 1.0f);
      c.smoke_timer = far * 0.38f * k / s;
      fx::emit_smoke(f, source, 0.7f * s + 0.6f, 0.0f);
    }
  }
}

}  // namespace

void car_stage(World& w) {
  if (w.cars.list.empty()) return;
  CarWork work;
  read_contacts(w, work);
  hit_effects(w, work);
  apply_damage(w, work);
  read_feet(w, work);
  crush(w, work);
  shove(w, work);
  burn_fuses(w);
  follow_bodies(w);
  fire_and_smoke(w);
}

}  // namespace kor::world
