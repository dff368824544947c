/*
 * Shows a published link as a QR panel, feeds text typed on a remote into form fields and outlines
 * the focused widget. A link enters through `publish_link`, waits behind `g_lock`, and `qr_panel`
 * draws it each frame until it is cleared. Remote text takes another path: clicking or walking
 * onto a field on a TV stores its id in the thread's `RemoteText`, `remote_type` appends to that
 * slot, and the field takes the text when next drawn. The slot is per thread, so typing and
 * drawing must share one.
 */
#include "app/screens/tv.h"

#include <imgui.h>
#include <imgui_stdlib.h>
#include <qrencode.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "app/lang/lang.h"
#include "app/screens/common.h"
#include "app/ui/painter.h"
#include "app/ui/text_layout.h"
#include "app/ui/text.h"
#include "base/log.h"
#include "base/utf8.h"

namespace kor::tv {
namespace {

std::mutex g_lock;
std::optional<std::string> g_link;

// The code of the link shown, made once per link.
struct Cached {
  std::string link;
  // None after a failed encode too. The link is remembered with it, so a text that fits no code is
  // not tried again every frame.
  std::optional<QrCode> code;
};
Cached& cache() {
  static Cached c;
  return c;
}

// Version 0 lets libqrencode pick the smallest size that holds the text. It returns null when the
// text does not fit, and its result must be released with `QRcode_free`, hence the deleter.
std::optional<QrCode> encode_at(std::string_view text, QRecLevel level, char name) {
  const std::string s(text);
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeString8bit(s.c_str(), 0, level), &QRcode_free);
  if (!code) return std::nullopt;
  QrCode out;
  out.size = static_cast<std::uint32_t>(code->width);
  out.level = name;
  out.dark.resize(static_cast<std::size_t>(out.size) * out.size);
  // Only the lowest bit of a module says dark or light; libqrencode uses the higher ones to mark
  // the module's role.
  for (std::size_t i = 0; i < out.dark.size(); ++i) out.dark[i] = code->data[i] & 1;
  return out;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The first `limit` characters of a text (all of it for 0).
void cut_to(std::string& text, std::size_t limit) {
  if (limit == 0) return;
  // Counted in decoded characters, not bytes, so the cut never splits a multi-byte sequence.
  const std::u32string chars = ui::decode_utf8(text);
  if (chars.size() <= limit) return;
  std::string out;
  for (std::size_t i = 0; i < limit; ++i) append_utf8(out, chars[i]);
  text = std::move(out);
}

void field(std::string& text, bool multi_line, std::size_t limit, std::size_t own_limit, std::string_view hint,
           const char* label, bool tv) {
  // The scope gives the two fields different ids for "tv-text" and "##text", so remote text
  // reaches only the field that asked for it.
  ImGui::PushID(label);
  const ImGuiID tv_id = ImGui::GetID("tv-text");
  RemoteText& remote = thread_state();
  if (tv && remote.text && remote.field == tv_id) {
    text += *remote.text;
    cut_to(text, limit);
    // Only the text is reset. `field` stays set, so further pieces from the remote keep arriving
    // here without another click.
    remote.text.reset();
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  const float width = ImGui::GetContentRegionAvail().x;
  const float height = multi_line ? ImGui::GetTextLineHeight() * 4.0f + style.FramePadding.y * 2.0f
                                  : ImGui::GetFrameHeight();
  // Read before the edit is submitted, since that moves the cursor; the hint and the hit test both
  // need the field's corner.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // On a TV the field shows its text but takes no typing of its own.
  const ImGuiInputTextFlags flags = tv ? ImGuiInputTextFlags_ReadOnly : ImGuiInputTextFlags_None;
  const std::string hint_text(hint);
  if (multi_line) {
    ImGui::InputTextMultiline("##text", &text, ImVec2(width, height), flags);
    if (text.empty())
      ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + style.FramePadding.x, at.y + style.FramePadding.y),
                                          ImGui::GetColorU32(ImGuiCol_TextDisabled), hint_text.c_str());
  } else {
    ImGui::SetNextItemWidth(width);
    ImGui::InputTextWithHint("##text", hint_text.c_str(), &text, flags);
  }
  // A click: pressed and released on the field. Or the focus walk of a remote or a pad reaching
  // it, which is the only click a TV without a pointer has.
  const ImVec2 pressed = ImGui::GetIO().MouseClickedPos[0];
  // The press must have begun on the field, so a drag that merely ends here does not count as a
  // click.
  const bool pressed_on = pressed.x >= at.x && pressed.x < at.x + width && pressed.y >= at.y && pressed.y < at.y + height;
  const bool clicked = pressed_on && ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
                       ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
                       ImGui::IsMouseHoveringRect(at, ImVec2(at.x + width, at.y + height));
  // Activation without a mouse press in this frame came from keyboard or pad navigation.
  const bool walked_in = ImGui::IsItemActivated() && !ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  if (tv && (clicked || walked_in)) {
    log::warn("kor_app::tv", "tv: no keyboard for the text field");
    remote.field = tv_id;
  }
  // Applied every frame to whatever the text holds, while `limit` is applied only when remote text
  // comes in.
  cut_to(text, own_limit);
  ImGui::PopID();
}

}  // namespace

// `order` picks which inset and minimum go to each output. With order[0] = 1, an inset of 20 gives
// out[0] = 60 and one of 90 gives 90. An index above 3 throws from `at`.
std::array<float, 4> safe_margins(std::array<std::uint8_t, 4> order, std::array<float, 4> insets) {
  static constexpr std::array<float, 4> kMinimum = {80, 60, 80, 60};
  std::array<float, 4> out{};
  for (std::size_t k = 0; k < 4; ++k) out[k] = std::max(insets.at(order[k]), kMinimum.at(order[k]));
  return out;
}

void publish_link(std::string_view link) {
  std::lock_guard lock(g_lock);
  g_link = std::string(link);
}

void clear_link() {
  std::lock_guard lock(g_lock);
  g_link.reset();
}

bool link_shown() {
  std::lock_guard lock(g_lock);
  return g_link.has_value();
}

bool publish_if_link(std::string_view link) {
  // The match is case-sensitive and covers the prefix only. On false, a link already published
  // stays as it was.
  if (!starts_with(link, "https:") && !starts_with(link, "http:") && !starts_with(link, "mailto:")) return false;
  publish_link(link);
  return true;
}

std::string display_form(std::string_view link) {
  if (starts_with(link, "mailto:")) link.remove_prefix(7);
  else if (starts_with(link, "https://")) link.remove_prefix(8);
  link = link.substr(0, link.find_first_of("?#"));
  while (!link.empty() && link.back() == '/') link.remove_suffix(1);
  return std::string(link);
}

std::optional<QrCode> encode(std::string_view text) {
  // M repairs more damage but holds less, so L is the fallback for longer texts.
  if (auto m = encode_at(text, QR_ECLEVEL_M, 'M')) return m;
  return encode_at(text, QR_ECLEVEL_L, 'L');
}

std::uint8_t qr_panel(ui::Context& ctx, bool tv, bool pad_in_use) {
  std::optional<std::string> link;
  {
    // Copied out so that drawing runs without the lock. `clear_link` below takes the same
    // non-recursive mutex and would deadlock if it were still held.
    std::lock_guard lock(g_lock);
    link = g_link;
  }
  if (!link) return 0;
  Cached& c = cache();
  if (c.link != *link) c = {*link, encode(*link)};

  const ui::LayerId layer{ui::Order::Tooltip, "tv-qr"};
  ui::Painter& p = ctx.painter(layer);
  const ui::Rect S = ctx.screen_rect();
  p.fill_rect(S, 0, {0, 0, 0, 215});
  (void)ctx.region(layer, "tv-qr", S, ui::sense::kHover);  // the panel takes the pointer from what is under it
  // On a 1920 x 1080 screen t = min(540, 768) = 540, and the card's centre sits 64.8 above the
  // middle to leave room for the text and BACK.
  const float t = std::min(0.5f * S.height(), 0.4f * S.width());
  const float cx = S.center().x, cy = S.center().y - 0.12f * t;
  const ui::Rect card{cx - t * 0.5f, cy - t * 0.5f, cx + t * 0.5f, cy + t * 0.5f};
  p.fill_rect(card, 4, ui::kText);
  if (c.code) {
    // The 8 extra modules are the light border of four a side that scanners need. For a 25-module
    // code on a 540 card, d = 540 / 33, about 16.4.
    const float d = t / static_cast<float>(c.code->size + 8);
    const std::uint32_t n = c.code->size;
    for (std::uint32_t r = 0; r < n; ++r)
      for (std::uint32_t col = 0; col < n; ++col) {
        if (!c.code->dark[static_cast<std::size_t>(r) * n + col]) continue;
        const float x = card.min_x + 4.0f * d + static_cast<float>(col) * d, y = card.min_y + 4.0f * d + static_cast<float>(r) * d;
        // The extra 0.3 makes neighbouring dark modules overlap, so no light hairlines show
        // between them.
        p.fill_rect({x, y, x + d + 0.3f, y + d + 0.3f}, 0, {4, 19, 18, 255});
      }
  }
  const ui::Rect shown =
      ui::paint_text(p, cx, card.max_y + 14.0f, ui::kCenterTop, display_form(*link), ui::proportional(15), 0, ui::kText);
  ui::paint_text(p, shown.center().x, shown.max_y + 6.0f, ui::kCenterTop, lang::t("Scan with your phone"),
                 ui::proportional(12.5f), 0, ui::kGreyEdge);

  const ui::Rect back{cx - 75.0f, shown.max_y + 52.0f - 17.0f, cx + 75.0f, shown.max_y + 52.0f + 17.0f};
  const ui::Id id = ui::Id("tv-qr").with("back");
  // Asked for in every frame the panel is up, so a remote or pad has BACK to press.
  ctx.request_focus(id);
  const ui::Response r = ctx.region(layer, id, back, ui::sense::kClickAndFocus);
  const bool lit = r.hovered || (r.has_focus && (tv || pad_in_use));
  if (lit) ctx.set_cursor(ui::Cursor::PointingHand);
  p.rect(back, ui::Radii(2), ui::black(170), {1.2f, lit ? ui::kAccent : ui::kGreyEdge}, ui::StrokePlace::Inside);
  ui::paint_text(p, cx, back.center().y, ui::kCenter, lang::t("BACK"), ui::bold(13), 0, lit ? ui::kAccent : ui::kText);
  if (!r.clicked) return 0;
  clear_link();
  return 1;
}

RemoteText& thread_state() {
  thread_local RemoteText slot;
  return slot;
}

bool remote_type(std::string_view text) {
  RemoteText& slot = thread_state();
  // With no field waiting the text is dropped. Otherwise pieces add up until the field is drawn:
  // "ab" then "c" arrives as "abc".
  if (slot.field == 0) return false;
  if (!slot.text) slot.text.emplace();
  *slot.text += text;
  return true;
}

void text_entry(std::string& text, bool multi_line, std::size_t limit, const Hints& hints, bool tv) {
  field(text, multi_line, limit, 8000, hints.first, kTextEntryId, tv);
}

void text_entry_alt(std::string& text, bool multi_line, std::size_t limit, const Hints& hints, bool tv) {
  field(text, multi_line, limit, 0, hints.second, kTextEntryAltId, tv);
}

void focus_ring(ui::Context& ctx, bool tv) {
  if (!tv) return;
  const auto id = ctx.focused_id();
  if (!id) return;
  const auto rect = ctx.rect_of(*id);
  if (!rect || rect->empty()) return;
  const ui::Rect S = ctx.screen_rect();
  // Clamped per side, because two negative sides would multiply to a positive area.
  const float screen_area = std::max(S.width(), 0.0f) * std::max(S.height(), 0.0f);
  // On 1920 x 1080 the bound is 1,658,880: a 1600 x 1000 widget gets a ring, an 1800 x 1000 one
  // does not.
  if (rect->width() * rect->height() > 0.8f * screen_area) return;
  ui::Painter& p = ctx.painter({ui::Order::Tooltip, "tv-focus-ring"});
  p.rect(rect->grown(5.5f), ui::Radii(4), {}, {1.5f, {3, 13, 13, 179}}, ui::StrokePlace::Outside);
  // Drawn second on purpose. It spans 4 to 6 outside the widget and covers the inner part of the
  // dark line at 5.5 to 7, which leaves a dark rim that sets the accent off from bright
  // backgrounds.
  p.rect(rect->grown(4.0f), ui::Radii(4), {}, {2.0f, ui::kAccentHover}, ui::StrokePlace::Outside);
}

}  // namespace kor::tv
