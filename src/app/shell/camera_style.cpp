/*
 * Keeps the chosen camera style in one atomic byte, which load_style fills at start, set_style
 * replaces later and style reads back. choose_style only weighs the texts it is given, with no
 * file or environment access, while load_style gathers those texts, publishes the outcome and logs
 * it.
 */
#include "app/shell/camera_style.h"

#include <algorithm>
#include <atomic>

#include "app/settings/dev.h"
#include "app/settings/store.h"
#include "app/settings/switches.h"
#include "base/log.h"

namespace kor::camera {
namespace {
std::atomic<std::uint8_t> g_style{0};
constexpr std::string_view kTarget = "kor_app::camera";
}  // namespace

void set_style(std::uint8_t index) {
  // An index above 3 is clamped rather than refused, so 7 is stored as 3.
  const auto style = static_cast<CameraStyle>(std::min<std::uint8_t>(index, 3));
  g_style.store(static_cast<std::uint8_t>(style));
  const std::string_view word = camera_style::key(style);
  (void)store::write("camera.ron", word);
  log::info(kTarget, "camera: {}", word);
}

std::uint8_t style() {
  const std::uint8_t s = g_style.load();
  return s > 3 ? 2 : s;
}

CameraStyle choose_style(std::optional<std::string_view> env, std::optional<std::string_view> stored,
                         std::optional<std::string_view> old) {
  // A word that does not parse falls through to the next source instead of ending the search.
  // Action is accepted from env but passed over in stored: a stored action with an old agile gives
  // Agile.
  if (env)
    if (const auto s = camera_style::parse(*env)) return *s;
  if (stored)
    if (const auto s = camera_style::parse(*stored); s && *s != CameraStyle::Action) return *s;
  if (old)
    if (const auto s = camera_style::parse(*old); s == CameraStyle::Agile || s == CameraStyle::FirstPerson) return *s;
  return CameraStyle::Cinema;
}

void load_style() {
  const std::optional<std::string> env = env::text("KOR_DRONE");
  if (env && !camera_style::parse(*env))
    log::bad_switch(kTarget, "KOR_DRONE", *env, "is no camera style (cinema, agile, action, first-person); the stored one");
  const auto style_word = [](std::string_view text) -> std::optional<std::string> {
    if (!camera_style::parse(text)) return std::nullopt;
    return std::string(text);
  };
  const std::optional<std::string> stored = store::load("camera.ron", store::kWordFile, style_word, "a camera style");
  const auto kept = stored ? camera_style::parse(*stored) : std::nullopt;
  const bool chosen = (env && camera_style::parse(*env)) || (kept && *kept != CameraStyle::Action);
  // A developer's older file: its agile or first person moves over to camera.ron.
  const std::optional<std::string> old =
      !chosen && dev::developer() ? store::read("drone.ron", store::kWordFile) : std::nullopt;
  const CameraStyle s = choose_style(env, stored, old);
  // The old file is read only when neither the environment nor camera.ron decided, so a style
  // other than Cinema can only have come from it here. Once written, it is found in camera.ron at
  // the next start.
  if (old && s != CameraStyle::Cinema) (void)store::write("camera.ron", camera_style::key(s));
  g_style.store(static_cast<std::uint8_t>(s));
  log::info(kTarget, "camera: {}", camera_style::key(s));
}

}  // namespace kor::camera
