#pragma once
// The player's camera style: chosen at start from KOR_DRONE or camera.ron, changed on the options
// screen (and then stored in camera.ron as its word), and copied into the match's drone every
// frame with the stored drone tuning.
#include <cstdint>
#include <optional>
#include <string_view>

#include "sim/camera/drone.h"

namespace kor::camera {

void set_style(std::uint8_t index);
std::uint8_t style();
// At start: KOR_DRONE when it reads, else camera.ron when it holds agile, cinema or first person
// (a stored action counts as no choice), else in developer mode the older drone.ron when it holds
// agile or first person (camera.ron then takes it over), else cinema.
void load_style();
CameraStyle choose_style(std::optional<std::string_view> env, std::optional<std::string_view> stored,
                         std::optional<std::string_view> old = std::nullopt);

}  // namespace kor::camera
