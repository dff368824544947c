#pragma once
// Cars: the parked cars of the city map. Each is a physics body with one box
// collider that rests as a fixed body and turns dynamic only while something
// moves it (at most 14 at a time). Blasts and hits drain a car's health; a car
// at 0 is lit and blows up when its fuse runs out, and a wrecked car stays for
// the rest of the run. The record also answers the geometric questions that
// mechs, shots and the draw list ask of a car.
//
// Other names met for the same things:
//   cars::park / cars::activate     = cars::settle / cars::wake
//   cars::update                    = cars::explode
//   char                            = Car::scorch
//   height scale, crush scale       = Car::squash
//   dynamic flag, moving flag       = Car::awake
//   rest time / still time          = Car::still_time
//   the five state words            = Car::health, fuse, burn, smoulder, scorch
//   the second list of car work     = Cars::pending
//   recent car explosions / blasts  = Cars::recent_blasts
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "sim/draw/draw_instance.h"
#include "sim/fx/fx.h"
#include "sim/physics/physics.h"
#include "sim/common/rng.h"
#include "sim/common/transform.h"

namespace kor {

struct City;
struct World;

struct CarKind {
  float height;
  float half_length;  // along the car's local +z
  float half_width;   // along its local x
};

inline constexpr std::array<CarKind, 4> kCarKinds = {{
    {1.42f, 2.275f, 0.9f},
    {1.5f, 1.975f, 0.86f},
    {1.98f, 2.475f, 0.975f},
    {1.62f, 2.325f, 0.92f},
}};

// One car of the world's list; its index is its identity and the tag of its
// collider. Kept in the stored field order. 104 bytes.
struct Car {
  Quat rot = kIdentityQuat;  // stored (x, y, z, w); copied from the body while awake
  BodyHandle body;
  ColliderHandle collider;
  Vec3 colour{1.0f};  // linear: paint x shade
  Vec3 pos{0.0f};     // body origin, the middle of the underside
  float health = 22.0f;
  float fuse = -1.0f;  // s to the explosion; negative while not lit
  float burn = 0.0f;   // s of open fire left
  float smoulder = 0.0f;
  float scorch = 0.0f;  // how burnt it is drawn, at most 1.4
  float squash = 1.0f;  // height factor: lowered when crushed or wrecked
  float awake_time = 0.0f;
  float still_time = 0.0f;
  float hit_cooldown = 0.0f;
  float smoke_timer = 0.0f;
  std::uint32_t flip_count = 0;  // righting attempts
  std::uint8_t kind = 0;         // only the low two bits count
  bool wrecked = false;
  bool awake = false;  // the body is dynamic

  const CarKind& dims() const { return kCarKinds[kind & 3u]; }
  float height() const { return squash * dims().height; }
  bool operator==(const Car&) const = default;
};
static_assert(sizeof(Car) == 104);

struct CarBlast {
  Vec3 point{0.0f};
  float time = 0.0f;  // world s
  bool operator==(const CarBlast&) const = default;
};

struct Cars {
  std::vector<Car> list;
  std::vector<std::uint32_t> pending;  // car work the tick queues
  std::vector<CarBlast> recent_blasts;
  bool operator==(const Cars&) const = default;
};

// A parking place before its car is made.
struct CarSpot {
  float x = 0.0f, z = 0.0f;
  float yaw = 0.0f;  // about +y
  bool operator==(const CarSpot&) const = default;
};

namespace city {
inline constexpr std::uint64_t kParkingSeed = 51829;
// The parking places along the streets and on the plazas, drawing from `rng`.
std::vector<CarSpot> car_spots(const City& c, Pcg32& rng);
// Parks a car at every spot, each a fixed body in `physics`; called once when the
// world is built.
Cars park_cars(const City& c, Physics& physics);
}  // namespace city

namespace cars {

inline constexpr std::size_t kMaxAwake = 14;

// The car's local +z on the ground, unit; (0, 1) when it points straight up or down.
glm::vec2 forward(const Car& car);
float top_height(const Car& car);
Vec3 centre(const Car& car);

struct FootprintPoint {
  float x = 0.0f, z = 0.0f;
  float distance = 0.0f;
};
// The point of the car's footprint rectangle nearest to (x, z).
FootprintPoint nearest_point(const Car& car, float x, float z);

// One draw record per car within `radius` of `point` on the ground.
void emit_instances(const std::vector<Car>& cars, Vec3 point, float radius, std::vector<DrawInstance>& out);

// A walking direction (x, z) bent around the cars ahead, its length kept.
glm::vec2 steer_around(const std::vector<Car>& cars, Vec3 position, glm::vec2 direction);
// Car a against car b by ground distance from (x, z), in a total order.
std::strong_ordering cmp_distance(const std::vector<Car>& cars, float x, float z, std::size_t a, std::size_t b);
// The nearest car, the earliest of equals.
std::optional<std::size_t> nearest(const std::vector<Car>& cars, float x, float z);
std::vector<std::size_t> awake_list(const std::vector<Car>& cars, std::size_t from, std::size_t to);

// Health is gone: health 0, the fuse lit unless a shorter one already burns, and
// the fire kept going past it.
void light(Car& c, float fuse);
// One bright spark of a hit on a car into the glow pool.
void push_spark(fx::Fx& fx, Vec3 position, Vec3 velocity);

// Makes the car's body dynamic, first settling the longest awake car when 14 are.
void wake(World& w, std::size_t index);
// Makes an awake car's body fixed again.
void settle(World& w, std::size_t index);
// Resizes the collider to the car's current height.
void fit_collider(World& w, std::size_t index);

// An explosion of `strength` at `point`: near cars are lit, farther ones lose health.
void blast(World& w, Vec3 point, float strength);
// A direct hit travelling along the unit `dir`.
void damage(World& w, std::size_t index, Vec3 point, Vec3 dir, float amount);
void explode(World& w, std::size_t index);
void explode_nearest(World& w, float x, float z);

}  // namespace cars
}  // namespace kor
