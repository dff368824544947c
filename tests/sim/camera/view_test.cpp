/*
 * Checks the rule that turns a camera into a picture, and that the drone's own matrices and rays
 * obey it. A camera's aspect, person and zoom give a vertical field of view, which gives the
 * projection; combined with the view matrix, this takes world points to pixels. The way back goes
 * from a pixel to normalised coordinates and then to a ray, and the tests close that loop. Cameras
 * look along -z, and rotations come mostly from drone::look_rotation.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/camera/drone.h"
#include "sim/camera/view.h"

namespace kor {
namespace {

// Degrees per radian: multiply by it to get degrees, divide by it to get radians.
constexpr float kDegF = 180.0f / kPi;

TEST(ViewRule, VerticalFieldOfViewPerAspectStyleAndZoom) {
  struct Case {
    float aspect;
    bool first_person;
    float zoom;
    float degrees;
  };
  // In third person, 36 degrees is the least at zoom 1. Narrower pictures keep the horizontal view
  // of 16:9: at 4:3, tan 18° x (16/9) / (4/3) = 0.433, which is 46.847 degrees. This stops at 52,
  // reached at 1:1. Zoom then multiplies the tangent of the half angle, after that limit, so 9:16
  // at zoom 2 gives 2 x atan(2 x tan 26°) = 88.577. First person ignores zoom and stays at 88 for
  // very narrow pictures.
  const Case cases[] = {
      {16.0f / 9.0f, true, 1.0f, 62.0f},
      {16.0f / 9.0f, false, 1.0f, 36.0f},
      {16.0f / 9.0f, false, 2.0f, 66.035f},
      {16.0f / 9.0f, false, 0.5f, 18.455f},
      {4.0f / 3.0f, true, 1.0f, 72.0f},
      {4.0f / 3.0f, false, 1.0f, 46.847f},
      {1.0f, true, 1.0f, 72.0f},
      {1.0f, false, 1.0f, 52.0f},
      {21.0f / 9.0f, true, 1.0f, 60.0f},
      {21.0f / 9.0f, false, 1.0f, 36.0f},
      {9.0f / 16.0f, true, 1.0f, 88.0f},
      {9.0f / 16.0f, false, 1.0f, 52.0f},
      {9.0f / 16.0f, false, 2.0f, 88.577f},
      {0.05f, true, 1.0f, 88.0f},
      {16.0f / 9.0f, true, 3.0f, 62.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.aspect << " fp " << c.first_person << " zoom " << c.zoom);
    EXPECT_NEAR(view::vertical_fov(c.aspect, c.first_person, c.zoom) * kDegF, c.degrees, 0.002f);
  }
  // Just off 1.0 takes the zoomed branch and lands on the same angle.
  EXPECT_NEAR(view::vertical_fov(16.0f / 9.0f, false, 1.0000001f), view::vertical_fov(16.0f / 9.0f, false, 1.0f),
              1e-6f);
}

TEST(ViewRule, FrameAspectNeverDividesByZero) {
  EXPECT_EQ(view::frame_aspect(1280, 720), 1280.0f / 720.0f);
  // A side of zero counts as 1, so a window without area still gives a finite aspect above zero.
  EXPECT_EQ(view::frame_aspect(0, 720), 1.0f / 720.0f);
  EXPECT_EQ(view::frame_aspect(640, 0), 640.0f);
}

view::Camera camera_at(Vec3 eye, Vec3 look, float aspect) {
  return view::Camera{eye, drone::look_rotation(eye, look), aspect, false, 1.0f};
}

TEST(ViewRule, WorldToScreenMapsAheadToCentreAndRefusesBehind) {
  const view::Camera c = camera_at({5.0f, 20.0f, -3.0f}, {40.0f, 2.0f, 60.0f}, 640.0f / 360.0f);
  const glm::mat4 vp = view::view_projection(c);
  const Vec3 fwd = rotate(c.rotation, Vec3{0.0f, 0.0f, -1.0f});
  // Points on the view axis must land on the middle pixel at whatever depth, so an error in the
  // perspective divide would show as a drift between these distances.
  for (const float d : {1.5f, 10.0f, 500.0f}) {
    const auto px = view::world_to_screen(vp, c.eye + fwd * d, 640, 360);
    ASSERT_TRUE(px);
    EXPECT_NEAR(px->x, 320.0f, 0.01f);
    EXPECT_NEAR(px->y, 180.0f, 0.01f);
  }
  EXPECT_FALSE(view::world_to_screen(vp, c.eye - fwd * 10.0f, 640, 360));
  // A point directly beside the eye has no depth along the view axis, so the perspective divide
  // has no usable result and the point is refused like one behind.
  EXPECT_FALSE(view::world_to_screen(vp, c.eye + rotate(c.rotation, Vec3{3.0f, 0.0f, 0.0f}), 640, 360));
  // Above the view axis is above the centre on screen (y grows down).
  const auto up = view::world_to_screen(vp, c.eye + fwd * 10.0f + rotate(c.rotation, Vec3{0, 1, 0}), 640, 360);
  ASSERT_TRUE(up);
  EXPECT_LT(up->y, 180.0f);
}

TEST(ViewRule, ReverseDepthIsNearOverDistance) {
  const glm::mat4 p = view::projection(view::vertical_fov(16.0f / 9.0f, false, 1.0f), 16.0f / 9.0f);
  for (const float d : {1.0f, 10.0f, 250.0f}) {
    const glm::vec4 clip = p * glm::vec4{0.0f, 0.0f, -d, 1.0f};
    // Depth is 1 at distance 1 and falls towards 0 further away, for example 1 / 250 = 0.004.
    // Depth comparisons must therefore treat the larger value as the nearer one.
    EXPECT_FLOAT_EQ(clip.z / clip.w, 1.0f / d);
  }
}

TEST(ViewRule, ScreenRayThroughAProjectedPointPassesThroughIt) {
  struct Case {
    Vec3 eye, look, point;
    float aspect;
    bool first_person;
    float zoom;
  };
  const Case cases[] = {
      {{0, 30, 60}, {0, 4, 0}, {7, 3, -5}, 16.0f / 9.0f, false, 1.0f},
      {{-40, 12, 10}, {10, 8, 30}, {12, 0, 40}, 4.0f / 3.0f, true, 1.0f},
      {{100, 80, -20}, {90, 0, 40}, {80, 10, 50}, 9.0f / 16.0f, false, 1.3f},
      {{3, 2, 1}, {3, 2, -10}, {-4, 6, -30}, 21.0f / 9.0f, false, 0.7f},
  };
  for (const Case& c : cases) {
    const view::Camera cam{c.eye, drone::look_rotation(c.eye, c.look), c.aspect, c.first_person, c.zoom};
    // The height is cut to whole pixels, so 640 by 1137 is not exactly 9:16. The loop still closes
    // because both conversions use the same width and height.
    const std::uint32_t w = 640, h = static_cast<std::uint32_t>(640.0f / c.aspect);
    const auto px = view::world_to_screen(view::view_projection(cam), c.point, w, h);
    ASSERT_TRUE(px);
    const glm::vec2 ndc = view::pixel_to_ndc(*px, w, h);
    const view::Ray r = view::screen_ray(cam, ndc.x, ndc.y);
    const Vec3 to = c.point - r.origin;
    const float along = dot(to, r.dir);
    EXPECT_GT(along, 0.0f);
    // What remains after removing the part along the ray is the point's distance from the ray. The
    // tolerance grows with range, since rounding in the pixel position is an angular error.
    EXPECT_NEAR(length(to - r.dir * along), 0.0f, 1e-4f * length(to));
    EXPECT_NEAR(length(r.dir), 1.0f, 1e-5f);
  }
}

TEST(ViewRule, ViewMatrixTakesTheEyeToTheOriginAndForwardToMinusZ) {
  const Vec3 eye{12.0f, 40.0f, -7.0f};
  const Quat q = drone::look_rotation(eye, {0.0f, 0.0f, 30.0f});
  const glm::mat4 v = view::view_matrix(eye, q);
  const glm::vec4 o = v * glm::vec4{eye, 1.0f};
  const glm::vec4 f = v * glm::vec4{eye + rotate(q, Vec3{0, 0, -1}), 1.0f};
  EXPECT_NEAR(length(Vec3{o}), 0.0f, 1e-4f);
  EXPECT_NEAR(f.x, 0.0f, 1e-4f);
  EXPECT_NEAR(f.y, 0.0f, 1e-4f);
  EXPECT_NEAR(f.z, -1.0f, 1e-4f);
  EXPECT_NEAR(f.w, 1.0f, 1e-6f);
}

TEST(DroneMatrices, ScreenRayFollowsZoomExceptInFirstPerson) {
  Drone d = Drone::with_default_tune({0.0f, 0.0f, 0.0f});
  d.rotation = kIdentityQuat;
  d.eye = {1.0f, 2.0f, 3.0f};
  const float a = 16.0f / 9.0f;
  const float t = std::tan(18.0f / kDegF);
  Drone::Ray r = d.screen_ray(a, 0.0f, 0.0f);
  EXPECT_EQ(r.origin, d.eye);
  EXPECT_NEAR(r.dir.z, -1.0f, 1e-6f);
  r = d.screen_ray(a, 1.0f, 1.0f);
  const Vec3 want = normalize_or(Vec3{a * t, t, -1.0f}, {});
  EXPECT_NEAR(length(r.dir - want), 0.0f, 1e-5f);
  auto slope = [&](const Drone& dd) {
    // At the top middle of the picture, rise over forward distance is the tangent of half the
    // field of view. Being a ratio, it does not depend on the ray's length, so zoom 2 must exactly
    // double it.
    const Drone::Ray s = dd.screen_ray(a, 0.0f, 1.0f);
    return s.dir.y / -s.dir.z;
  };
  const float base = slope(d);
  d.zoom = 2.0f;
  EXPECT_NEAR(slope(d), 2.0f * base, 1e-5f);
  d.fp_ready = 1;
  // 31 degrees is half the first-person view of 62 at 16:9. Zoom is still 2 here, which shows that
  // it no longer has an effect.
  EXPECT_NEAR(slope(d), std::tan(31.0f / kDegF), 1e-4f);
  // The drone's own matrices follow the shared rule.
  const glm::mat4 p = d.projection(a);
  const glm::mat4 want_p = view::projection(view::vertical_fov(a, true, 2.0f), a);
  EXPECT_EQ(p, want_p);
  const glm::vec4 ahead = d.view_matrix() * glm::vec4{d.eye + Vec3{0, 0, -10}, 1.0f};
  const glm::vec4 clip = drone::plain_projection(a) * ahead;
  EXPECT_NEAR(clip.z / clip.w, 0.1f, 1e-6f);
}

}  // namespace
}  // namespace kor
