#pragma once
// The camera drone's tuning, kept inside the settings' Tune and copied into the drone each frame.

namespace kor {

// Tuning; angles and rates in degrees. The field names are the keys of its saved form.
struct DroneTune {
  float pitch_high = 54.0f;
  float pitch_low = 26.0f;
  float distance = 64.0f;
  float distance_max = 125.0f;
  float slack = 35.0f;
  float mech_y = -0.3f;
  float margin = 0.2f;
  float reach = 120.0f;
  float turn_rate = 50.0f;
  float speed = 24.0f;
  float accel = 12.0f;
  float lag = 1.0f;
  float wind = 1.0f;
  bool operator==(const DroneTune&) const = default;
};

}  // namespace kor
