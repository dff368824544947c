#pragma once
// What the video export draws: the overlay of every exported frame (cold-open title, the
// highlights' fade, the end card's summary, the closing card and the watermark), and the card
// on the player's screen while a video is made or waits to be shared.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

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

// "mm:ss / mm:ss" with "--:--" as the total without an estimate; "About {n} s left"; "{n} %".
std::string timer_text(const CardState& state);
std::optional<std::string> seconds_left_text(const CardState& state);
std::string percent_text(const CardState& state);

struct Export;

}  // namespace kor::video

namespace kor::debrief {
class Column;
}
namespace kor::game {
struct RunSummary;
}

namespace kor::export_ui {

using video::CardState;

// The card's height as last measured, kept between frames under `id` (none before the first
// measure), and its store: the card grows or shrinks to its content a frame later.
std::optional<float> card_state(ui::Context& ctx, ui::Id id);
void card_anim(ui::Context& ctx, ui::Id id, float height);

// The card over the screen, over the blurred backdrop when there is one (texture 0: none).
std::uint8_t card(ui::Context& ctx, ui::TextureId backdrop, const CardState& state);
// The card of a video being made, its state from the export; and of a video made.
std::uint8_t card_closure(ui::Context& ctx, ui::TextureId backdrop, const video::Export& e);
std::uint8_t ready_card_closure(ui::Context& ctx, ui::TextureId backdrop);

// The card's content in `area` from its position, `width` across: the light, the title, the
// track, the estimate and the buttons. The action and the content's height.
std::pair<std::uint8_t, float> progress_panel(ui::Area& area, float width, const CardState& s, double time);
// The content in the card's area, `inset` in from the card's edges; the action goes to `out`.
// The content's height.
float progress_area(ui::Area& area, float card_width, float inset, const CardState& s, std::uint8_t& out);
// The button rows: Cancel while making; Share video and Save video when ready. The action and
// the rows' height.
std::pair<std::uint8_t, float> buttons(ui::Area& area, ui::Vec2 at, float width, const CardState& s);
// The text button "Close" over `r`: clicked.
bool close_button(ui::Area& area, ui::Rect r);

// The points and, beside them, the record: the debrief's and the end card's score line.
void score_line(debrief::Column& ui, const game::RunSummary& run, bool new_record, std::uint32_t best);
// The end card's run summary in `area`, 0.86 of `rect`'s width across, faded by `fade` (a fade
// that is no number shows it whole).
void card_area(ui::Area& area, ui::Rect rect, float fade, const game::RunSummary& run, bool new_record,
               std::uint32_t best);

}  // namespace kor::export_ui

namespace kor::ui {
// The reel's round close button over the square `r`; its cross lights while hovered or pressed
// (it takes no keyboard focus).
Response close_cross_button(Area& area, Id id, Rect r);
}  // namespace kor::ui
