#pragma once
// TV mode's pieces of the menus: the safe margins, the pairing panel that shows a link the game
// would open as a full-screen QR code for a phone to scan, and the focus ring drawn around the
// focused widget so that a remote always shows where it is.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kor::ui {
class Context;
}

namespace kor::tv {

// out[k] = max(insets[order[k]], minimum[order[k]]) with the minimums 80, 60, 80, 60 (pixels).
std::array<float, 4> safe_margins(std::array<std::uint8_t, 4> order, std::array<float, 4> insets);

// The pairing link, behind a lock: published instead of opening a link on a TV.
void publish_link(std::string_view link);
void clear_link();
bool link_shown();
// Publishes `link` when it is a web or mail link; false otherwise.
bool publish_if_link(std::string_view link);

// The panel while a link is published; 1 in the frame it was dismissed (the link is then gone).
std::uint8_t qr_panel(ui::Context& ctx, bool tv, bool pad_in_use);
// The link as shown under its code: no "mailto:" or "https://", no query or fragment, no
// trailing slashes.
std::string display_form(std::string_view link);

// The modules of a QR code of the text: level M, else L; none when it fits neither.
struct QrCode {
  std::uint32_t size = 0;            // modules a side
  std::vector<std::uint8_t> dark;    // size x size, row by row, 1 dark
  char level = 'M';
};
std::optional<QrCode> encode(std::string_view text);

// TV mode only: two outlines around the focused widget unless it covers most of the screen.
void focus_ring(ui::Context& ctx, bool tv);

}  // namespace kor::tv
