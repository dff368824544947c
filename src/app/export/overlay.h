#pragma once
// What the video export draws: the overlay of every exported frame (cold-open title, the
// highlights' fade, the end card's summary, the closing card and the watermark), and the card
// on the player's screen while a video is made or waits to be shared.
#include <cstdint>
#include <optional>
#include <string>

#include "app/ui/context.h"
#include "app/ui/painter.h"

namespace kor::video {

enum class Mode : std::uint8_t;
struct Summary;

struct OverlayInput {
  float fade = 0.0f;
  Mode mode{};
  float t = 0.0f;  // seconds into the phase
  const Summary* summary = nullptr;
  ui::TextureId still = 0;  // the held picture
};
void overlay(ui::Context& ctx, const OverlayInput& in);

// The card's state, made by the UI pass each frame.
struct CardState {
  std::uint8_t kind = 0;  // 0 making without an estimate, 1 making with one, 2 ready
  float seconds_left = 0.0f;
  float progress = 0.0f;
  float elapsed = 0.0f;
};
// While making: an estimate once past 1 s and 8 %.
CardState making_state(float progress, float elapsed);

enum CardAction : std::uint8_t { kShareVideo = 0, kSaveVideo = 1, kCloseCard = 2, kCancelExport = 255, kNoAction = 254 };
// The card over the screen, over the blurred backdrop when there is one (texture 0: none).
std::uint8_t card(ui::Context& ctx, ui::TextureId backdrop, const CardState& state);

// "mm:ss / mm:ss" with "--:--" as the total without an estimate; "About {n} s left"; "{n} %".
std::string timer_text(const CardState& state);
std::optional<std::string> seconds_left_text(const CardState& state);
std::string percent_text(const CardState& state);

}  // namespace kor::video
