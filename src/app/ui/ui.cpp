#include "app/ui/ui.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <span>

#include "app/lang/lang.h"
#include "app/ui/context.h"
#include "app/ui/fonts.h"
#include "content/blobs.h"
#include "app/ui/textures.h"
#include "app/ui/ui_renderer.h"
#include "base/log.h"

namespace kor::ui {
namespace abi = gpu::abi;
namespace {

// The physical key codes the toolkit's key map uses (Tab, arrows, Enter, ...).
constexpr std::uint8_t kTab = 63, kLeft = 80, kRight = 81, kUp = 82, kDown = 79, kPageUp = 78, kPageDown = 77,
                       kHome = 75, kEnd = 73, kDelete = 72, kBackspace = 52, kSpace = 62, kEnter = 57,
                       kEscape = 114, kNumpadEnter = 101, kA = 19;
constexpr std::uint8_t letter(char c) { return static_cast<std::uint8_t>(kA + (c - 'A')); }

struct Scoped {
  explicit Scoped(ImGuiContext* c) : previous(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(c); }
  ~Scoped() { ImGui::SetCurrentContext(previous); }
  ImGuiContext* previous;
};

}  // namespace

// The frame's draw lists in painting order, handed to the renderer as one draw data.
struct Ui::Merged {
  std::vector<ImDrawList*> lists;
  ImDrawData data;
};

Ui::Ui() : core_(std::make_unique<Context>()), merged_(std::make_unique<Merged>()) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  // A context made while another is current leaves that one current: set up the new one.
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing written beside the game
  io.LogFilename = nullptr;
  io.BackendRendererName = "kor_ui";
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;  // lists may pass 65536 vertices
  io.KeyMap[ImGuiKey_Tab] = kTab;
  io.KeyMap[ImGuiKey_LeftArrow] = kLeft;
  io.KeyMap[ImGuiKey_RightArrow] = kRight;
  io.KeyMap[ImGuiKey_UpArrow] = kUp;
  io.KeyMap[ImGuiKey_DownArrow] = kDown;
  io.KeyMap[ImGuiKey_PageUp] = kPageUp;
  io.KeyMap[ImGuiKey_PageDown] = kPageDown;
  io.KeyMap[ImGuiKey_Home] = kHome;
  io.KeyMap[ImGuiKey_End] = kEnd;
  io.KeyMap[ImGuiKey_Delete] = kDelete;
  io.KeyMap[ImGuiKey_Backspace] = kBackspace;
  io.KeyMap[ImGuiKey_Space] = kSpace;
  io.KeyMap[ImGuiKey_Enter] = kEnter;
  io.KeyMap[ImGuiKey_Escape] = kEscape;
  io.KeyMap[ImGuiKey_KeyPadEnter] = kNumpadEnter;
  io.KeyMap[ImGuiKey_A] = letter('A');
  io.KeyMap[ImGuiKey_C] = letter('C');
  io.KeyMap[ImGuiKey_V] = letter('V');
  io.KeyMap[ImGuiKey_X] = letter('X');
  io.KeyMap[ImGuiKey_Y] = letter('Y');
  io.KeyMap[ImGuiKey_Z] = letter('Z');
  io.Fonts->AddFontDefault();
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(kAtlasTexture)));
  ImGui::StyleColorsDark();
  ImGui::SetCurrentContext(previous);
}

Ui::~Ui() {
  renderer_.reset();
  core_.reset();
  ImGui::DestroyContext(context_);
}

bool Ui::wants_pointer() const {
  Scoped scope(context_);
  return ImGui::GetIO().WantCaptureMouse || core_->wants_pointer();
}

// Only a text field being edited keeps keys from the game. The toolkit's own capture flag is also
// up while a button is held or a slider dragged, and would swallow Escape and the movement keys.
bool Ui::wants_keyboard() const {
  Scoped scope(context_);
  return ImGui::GetIO().WantTextInput;
}

bool Ui::wants_pointer_at(float x, float y) const {
  Scoped scope(context_);
  if (core_->region_at({x, y})) return true;
  // The toolkit's own windows drawn last frame.
  const ImGuiContext& g = *GImGui;
  for (const ImGuiWindow* w : g.Windows)
    if (w->Active && !w->Hidden && (w->Flags & ImGuiWindowFlags_ChildWindow) == 0 && w->Rect().Contains(ImVec2(x, y)))
      return true;
  return false;
}

bool Ui::on_cursor(float x, float y) {
  pointer_in_ = true;
  Event e{Event::Kind::Cursor};
  e.x = x;
  e.y = y;
  queue_.push_back(std::move(e));
  return wants_pointer();
}

void Ui::on_cursor_left() {
  pointer_in_ = false;
  queue_.push_back(Event{Event::Kind::Left});
}

bool Ui::on_button(int button, bool pressed, std::optional<Instant> at) {
  if (!pointer_in_) return false;
  Event e{Event::Kind::Button, at};
  e.code = button;
  e.down = pressed;
  queue_.push_back(e);
  return wants_pointer();
}

bool Ui::on_touch(std::uint64_t id, TouchPhase phase, float x, float y, std::optional<Instant> at) {
  // Judged before the events go in: over a region or window with no other press held, or the
  // touch the toolkit already took.
  // One pointer: while the toolkit holds a touch, other fingers are the game's alone.
  if (touch_owner_ && touch_owner_ != id) return false;
  bool wanted = touch_owner_ == id;
  if (phase == TouchPhase::Started && !touch_owner_ && wants_pointer_at(x, y)) {
    touch_owner_ = id;
    wanted = true;
  }
  Event to{Event::Kind::Cursor};
  to.x = x;
  to.y = y;
  queue_.push_back(to);
  if (phase == TouchPhase::Moved) return wanted;
  Event b{Event::Kind::Button, at};
  b.code = 0;
  b.down = phase == TouchPhase::Started;
  queue_.push_back(b);
  if (phase == TouchPhase::Started) return wanted;
  queue_.push_back(Event{Event::Kind::Left});
  if (touch_owner_ == id) touch_owner_.reset();
  return wanted;
}

bool Ui::on_wheel(float dx, float dy) {
  Event e{Event::Kind::Wheel};
  e.x = dx;
  e.y = dy;
  queue_.push_back(std::move(e));
  return wants_pointer();
}

bool Ui::on_key(std::uint8_t key, bool pressed, std::uint16_t modifiers, std::optional<Instant> at) {
  Event e{Event::Kind::Key, at};
  e.code = key;
  e.down = pressed;
  e.modifiers = modifiers;
  queue_.push_back(e);
  return wants_keyboard();
}

bool Ui::on_text(std::string_view utf8) {
  Event e{Event::Kind::Text};
  e.text = std::string(utf8);
  queue_.push_back(std::move(e));
  return wants_keyboard();
}

bool Ui::keyboard_focus_ahead() const {
  if (core_->focused_id()) return true;
  return std::any_of(queue_.begin(), queue_.end(), [](const Event& e) {
    return e.kind == Event::Kind::Key && e.down &&
           (e.code == kTab || e.code == kLeft || e.code == kRight || e.code == kUp || e.code == kDown);
  });
}

void Ui::build_atlas() {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  atlas.Clear();
  atlas.AddFontDefault();
  const lang::Lang l = atlas_lang_ ? static_cast<lang::Lang>(*atlas_lang_) : lang::Lang::En;
  ImFontGlyphRangesBuilder builder;
  for (const lang::LangEntry& e : lang::table(l == lang::Lang::En ? lang::Lang::De : l).entries) {
    builder.AddText(std::string(l == lang::Lang::En ? e.english : std::string_view()).c_str());
    for (const std::string_view f : e.forms)
      if (l != lang::Lang::En) builder.AddText(std::string(f).c_str());
  }
  ImVector<ImWchar> built;
  builder.BuildRanges(&built);
  ranges_.assign(built.begin(), built.end());
  static_assert(sizeof(ImWchar) == sizeof(std::uint16_t));
  ImFontConfig merge;
  merge.MergeMode = true;
  merge.FontDataOwnedByAtlas = false;  // the bytes are the executable's
  const float size = 13.0f;            // the default face's
  auto add = [&](std::span<const std::uint8_t> bytes) {
    atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), size, &merge,
                               reinterpret_cast<const ImWchar*>(ranges_.data()));
  };
  add(content::font_symbols());
  if (fonts::is_cjk(l)) add(l == lang::Lang::Ja ? content::font_cjk_ja() : l == lang::Lang::Ko ? content::font_cjk_ko() : content::font_cjk_zh());
  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(kAtlasTexture)));
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
}

void Ui::set_modal_window(bool up) {
  if (modal_window_ && !up) {
    Scoped scope(context_);
    // The field that was being edited is let go, and the toolkit's judgement of the next frame
    // with it (which the last frame of the window would still give as typing).
    ImGui::ClearActiveID();
    GImGui->WantTextInputNextFrame = 0;
    ImGui::GetIO().WantTextInput = false;
  }
  modal_window_ = up;
}

void Ui::on_focus(bool focused) {
  Event e{Event::Kind::Focus};
  e.down = focused;
  queue_.push_back(e);
}

void Ui::apply_queue() {
  ImGuiIO& io = ImGui::GetIO();
  std::array<bool, 5> button_changed{};
  std::array<bool, 512> key_changed{};
  bool key_pressed = false;
  const auto button_edge = [&] { return std::any_of(button_changed.begin(), button_changed.end(), [](bool b) { return b; }); };
  while (!queue_.empty()) {
    Event& e = queue_.front();
    switch (e.kind) {
      // After a button's edge the pointer stays put for the frame: a press or a release counts
      // where it happened, and a release is not lost to the pointer leaving with it.
      case Event::Kind::Cursor:
        if (button_edge()) return;
        io.MousePos = ImVec2(e.x, e.y);
        break;
      case Event::Kind::Left:
        if (button_edge()) return;
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        break;
      case Event::Kind::Button: {
        if (e.code < 0 || e.code >= 5) break;
        const auto b = static_cast<std::size_t>(e.code);
        if (io.MouseDown[b] != e.down) {
          // The next frame takes it: a second edge, or an edge after a key press, which chooses
          // after this frame drew.
          if (button_changed[b] || key_pressed) return;
          button_changed[b] = true;
          io.MouseDown[b] = e.down;
          if (b == 0 && !e.down) released_at_ = e.at;
        }
        break;
      }
      case Event::Kind::Wheel:
        io.MouseWheelH += e.x;
        io.MouseWheel += e.y;
        break;
      case Event::Kind::Key: {
        const auto k = static_cast<std::size_t>(e.code);
        if (io.KeysDown[k] != e.down) {
          // One key press a frame: the focus walks them in the order they came. A press after a
          // button's edge waits too, for the screen that the click chose.
          if (key_changed[k] || (e.down && (key_pressed || button_edge()))) return;
          key_changed[k] = true;
          if (e.down && !key_pressed) key_at_ = e.at;
          key_pressed = key_pressed || e.down;
          io.KeysDown[k] = e.down;
        }
        io.KeyShift = (e.modifiers & 1) != 0;
        io.KeyCtrl = (e.modifiers & 2) != 0;
        io.KeyAlt = (e.modifiers & 4) != 0;
        io.KeySuper = (e.modifiers & 8) != 0;
        break;
      }
      case Event::Kind::Text:
        io.AddInputCharactersUTF8(e.text.c_str());
        break;
      case Event::Kind::Focus:
        io.AddFocusEvent(e.down);
        focused_ = e.down;
        break;
    }
    queue_.pop_front();
  }
}

void Ui::begin_frame(float width, float height, float pixels_per_point, double dt) {
  ImGui::SetCurrentContext(context_);
  if (frame_open_) ImGui::EndFrame();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(std::max(width, 1.0f), std::max(height, 1.0f));
  io.DisplayFramebufferScale = ImVec2(pixels_per_point, pixels_per_point);
  io.DeltaTime = dt > 0.0 ? static_cast<float>(dt) : 1.0f / 60.0f;
  // The toolkit's own widgets keep its default face, with the glyphs of the current language's
  // texts merged in from our faces; rebuilt when the language's fonts change.
  if (const auto installed = fonts::installed_language(*core_); installed != atlas_lang_) {
    atlas_lang_ = installed;
    build_atlas();
    if (renderer_) renderer_->upload_fonts();
  }
  if (renderer_ == nullptr) {
    // The atlas must be built before a frame starts; the renderer uploads it when it comes.
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  released_at_.reset();
  key_at_.reset();
  apply_queue();
  ImGui::NewFrame();
  frame_open_ = true;

  FrameInput in;
  in.screen = {0, 0, io.DisplaySize.x, io.DisplaySize.y};
  in.pixels_per_point = pixels_per_point > 0 ? pixels_per_point : 1.0f;
  in.time = ImGui::GetTime();
  in.dt = io.DeltaTime;
  in.window_focused = focused_;
  // Behind a modal window the screens neither see the pointer nor take its clicks.
  in.modal = modal_window_;
  if (io.MousePos.x > -1e30f && io.MousePos.y > -1e30f && !modal_window_)
    in.pointer = Vec2{io.MousePos.x, io.MousePos.y};
  for (int b = 0; b < 3 && !modal_window_; ++b) {
    in.down[b] = io.MouseDown[b];
    in.pressed[b] = io.MouseClicked[b];
    in.released[b] = io.MouseReleased[b];
  }
  for (std::size_t k = 0; k < keys_before_.size(); ++k) {
    if (io.KeysDown[k] && !keys_before_[k] && !modal_window_) in.keys.push_back(static_cast<std::uint8_t>(k));
    keys_before_[k] = io.KeysDown[k];
  }
  in.shift = io.KeyShift;
  in.released_at = released_at_;
  in.key_at = key_at_;
  in.over_toolkit_window = ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow);
  core_->begin_frame(in);
}

void Ui::end_frame() {
  ImGui::SetCurrentContext(context_);
  if (!frame_open_) return;
  core_->end_frame();
  ImGui::Render();
  frame_open_ = false;
  merge();
}

void Ui::merge() {
  Merged& m = *merged_;
  m.lists.clear();
  auto add = [&](Order order) {
    for (ImDrawList* l : core_->draw_lists(order)) m.lists.push_back(l);
  };
  add(Order::Background);
  add(Order::Middle);
  // The toolkit's own windows, their straight colours turned premultiplied. A modal one (with its
  // fields, its dimmed backdrop and whatever opened over it) stands above every screen; the rest
  // stand between the screens' middle and foreground.
  std::span<ImDrawList*> own_lists;
  if (ImDrawData* own = ImGui::GetDrawData(); own != nullptr && own->Valid)
    own_lists = std::span(own->CmdLists, static_cast<std::size_t>(own->CmdListsCount));
  window_shown_ = !own_lists.empty();
  for (ImDrawList* list : own_lists)
    for (ImDrawVert& v : list->VtxBuffer) {
      const std::uint32_t a = v.col >> 24;
      const std::uint32_t r = ((v.col & 0xff) * a + 127) / 255, g = (((v.col >> 8) & 0xff) * a + 127) / 255,
                          b = (((v.col >> 16) & 0xff) * a + 127) / 255;
      v.col = r | g << 8 | b << 16 | a << 24;
    }
  std::size_t below = own_lists.size();
  if (const ImGuiWindow* modal = ImGui::GetTopMostAndVisiblePopupModal())
    if (const auto at = std::find(own_lists.begin(), own_lists.end(), modal->DrawList); at != own_lists.end())
      below = static_cast<std::size_t>(at - own_lists.begin());
  m.lists.insert(m.lists.end(), own_lists.begin(), own_lists.begin() + static_cast<std::ptrdiff_t>(below));
  add(Order::Foreground);
  add(Order::Tooltip);
  m.lists.insert(m.lists.end(), own_lists.begin() + static_cast<std::ptrdiff_t>(below), own_lists.end());
  add(Order::Modal);
  ImDrawData& d = m.data;
  d = ImDrawData();
  d.Valid = true;
  d.CmdLists = m.lists.data();
  d.CmdListsCount = static_cast<int>(m.lists.size());
  for (const ImDrawList* l : m.lists) {
    d.TotalVtxCount += l->VtxBuffer.Size;
    d.TotalIdxCount += l->IdxBuffer.Size;
  }
  const ImGuiIO& io = ImGui::GetIO();
  d.DisplayPos = ImVec2(0, 0);
  d.DisplaySize = io.DisplaySize;
  d.FramebufferScale = io.DisplayFramebufferScale;
}

Result<void> Ui::paint(const gpu::Gpu& gpu, abi::CommandEncoder encoder, abi::TextureView target,
                       abi::TextureFormat format, std::uint32_t width, std::uint32_t height) {
  Scoped scope(context_);
  ImDrawData* data = &merged_->data;
  if (!data->Valid || data->TotalVtxCount == 0) return {};
  if (renderer_ == nullptr || renderer_gpu_ != &gpu || renderer_->format() != format) {
    renderer_.reset();
    auto made = Renderer::create(gpu, format);
    if (!made) return std::unexpected(made.error());
    renderer_ = std::move(*made);
    renderer_gpu_ = &gpu;
    for (const auto& [id, view] : views_) renderer_->bind_view(static_cast<TextureId>(id), view);
  }
  renderer_->draw(encoder, target, width, height, *data, core_->textures());
  return {};
}

TextureId Ui::bind_view(abi::TextureView view) {
  // A registry entry reserves the id; the renderer draws the view in its place.
  const TextureId id = core_->textures().add(1, 1);
  views_[id] = view;
  if (renderer_) renderer_->bind_view(id, view);
  return id;
}

void Ui::unbind_view(TextureId id) {
  if (views_.erase(id) == 0) return;
  if (renderer_) renderer_->bind_view(id, nullptr);
  core_->textures().remove(id);
}

void Ui::drop_renderer() {
  Scoped scope(context_);
  renderer_.reset();
  renderer_gpu_ = nullptr;
}

}  // namespace kor::ui
