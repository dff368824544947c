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

// The remote's text on its way to a form's field: the field a click on a TV asked it for, and
// the text typed on the remote since that field last took it. Event-loop thread only.
struct RemoteText {
  std::optional<std::string> text;
  std::uint32_t field = 0;  // the toolkit id of the field waiting, 0 none
};
RemoteText& thread_state();
// A text typed on the remote, for the field waiting for one; false when none waits.
bool remote_type(std::string_view text);

// A form's text fields, inside a toolkit window: the first takes the form's first hint and at
// most 8000 characters, the other the second hint and no limit. On a TV a click on one gives
// no keyboard, only a warning; the remote's text for it arrives through `thread_state`, cut to
// `limit` characters (0: uncut).
struct Hints {
  std::string_view first, second;
};
// The id scopes of the two fields' text edits, each holding the edit "##text".
inline constexpr const char* kTextEntryId = "text-entry";
inline constexpr const char* kTextEntryAltId = "text-entry-alt";
void text_entry(std::string& text, bool multi_line, std::size_t limit, const Hints& hints, bool tv);
void text_entry_alt(std::string& text, bool multi_line, std::size_t limit, const Hints& hints, bool tv);

}  // namespace kor::tv
