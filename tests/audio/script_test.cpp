// A rendered script of commands through the offline handle: a shot, an explosion, footsteps
// and a cue, checked for finite, bounded samples that start where the distance says.
#include <gtest/gtest.h>

#include "audio/audio.h"
#include "support.h"

namespace kor::audio {
namespace {

using test::kRate;

Play at(std::uint8_t kind, float x, float z, float intensity = 1.0f, std::uint8_t flag = 0) {
  Play p;
  p.kind = kind;
  p.flag = flag;
  p.position = {x, 0.0f, z};
  p.intensity = intensity;
  return p;
}

// Frames from the play to the first sample: distance / 343 / time scale + 5 ms.
std::size_t arrival(float distance, float time_scale = 0.82f) {
  return static_cast<std::size_t>((distance / 343.0f / std::max(time_scale, 0.2f) + 0.005f) * kRate);
}

TEST(Script, ShotExplosionFootstepsAndCue) {
  std::unique_ptr<Audio> a = Audio::offline(kRate);
  a->listen({0, 0, 0}, {1, 0, 0}, 0.82f);
  a->set_acoustics(0.55f, 0.35f);
  a->play(at(2, 0.0f, 30.0f));
  std::vector<float> out(2 * kRate / 2);
  a->render_offline(out);
  EXPECT_EQ(test::first_sound(out), arrival(30.0f));

  a->play(at(4, -60.0f, 50.0f, 1.2f, 0));
  std::vector<float> rest;
  for (int step = 0; step < 8; ++step) {
    a->play(at(0, 2.0f * step, 3.0f, 1.0f, static_cast<std::uint8_t>(step % 2)));
    if (step == 4) a->cue();
    std::vector<float> piece(2 * kRate / 4);
    a->render_offline(piece);
    rest.insert(rest.end(), piece.begin(), piece.end());
  }
  out.insert(out.end(), rest.begin(), rest.end());
  EXPECT_TRUE(test::all_finite(out));
  EXPECT_LE(test::peak_of(out), 0.97f);
  EXPECT_GT(test::rms_of(rest), 0.005);
  test::maybe_write_wav("script", out, kRate);
}

}  // namespace
}  // namespace kor::audio
