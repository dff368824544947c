// The bug report flow of the frame: the request, the frame's picture, the run report of the
// moment, the form (the game's own, or filled by KOR_BUG_SEND), and the toast of the outcome.
#include "app/shell/bug_flow.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <span>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/capture/capture.h"
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/perf/perfmon.h"
#include "app/shell/camera_style.h"
#include "app/net/text.h"
#include "app/screens/tv.h"
#include "app/settings/look_text.h"
#include "app/settings/state_records.h"
#include "app/settings/store.h"
#include "app/settings/switches.h"
#include "app/shell/app.h"
#include "app/shell/gpu_state.h"
#include "app/shell/logger.h"
#include "app/shell/signals.h"
#include "app/telemetry/report_builder.h"
#include "app/telemetry/telemetry.h"
#include "app/ui/context.h"
#include "app/ui/kit.h"
#include "app/ui/painter.h"
#include "app/ui/ui.h"
#include "base/log.h"
#include "platform/env.h"
#include "report/run.h"
#include "sim/core/runlog.h"

namespace kor::app {
namespace {

constexpr std::string_view kEmailFile = "bug-email.txt";
// The address as the form took it: typed, or from KOR_BUG_EMAIL, which the systems cap at 128 KiB.
constexpr std::size_t kMaxEmailBytes = 256 * 1024;

using net::first_chars;
using net::trim;

std::string remembered_email() { return std::string(trim(store::load_text(kEmailFile, kMaxEmailBytes).value_or(""))); }

double rounded(double v, double k) { return std::round(v * k) / k; }

}  // namespace

std::string_view bug_source_name(BugSource s) {
  constexpr std::string_view kNames[] = {"shake", "pause-menu", "options", "keyboard"};
  return kNames[static_cast<std::size_t>(s)];
}

BugShot::~BugShot() {
  if (slot && copy.buffer && slot->load() == gpu::MapState::Pending) gpu::api().buffer_unmap(copy.buffer.get());
}

// At most one request a frame: F8 pressed this frame, else the KOR_BUG timer. A calibration
// run takes none (a timer due then is used up).
void App::bug_ask() {
  const bool f8 = std::ranges::find(input.pressed, input::key::function(8)) != input.pressed.end();
  const bool asked = f8 || (game && bug::hotkey(bug_flow.timer_fired, game->world.real_time));
  if (!asked || calibration) return;
  (void)bug::request(bug_flow, f8 ? BugSource::Keyboard : BugSource::PauseMenu);
}

void App::bug_copy(gpu::abi::CommandEncoder encoder, gpu::abi::Texture frame, std::uint32_t width,
                   std::uint32_t height) {
  if (bug_flow.phase != BugFlow::Phase::Requested) return;
  bug_flow.shot = bug::copy_frame(gpu->gpu, encoder, frame, gpu->config.format, width, height);
}

std::string App::bug_state_json() const {
  nlohmann::json j = nlohmann::json::object();
  const auto number = [](double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr); };
  // The look this frame draws with: the settings' look at the display's and the adaptive scale.
  render::Look look = tune.look;
  look.render_scale *= static_cast<float>(std::min(1.5 / scale_factor(), 1.0)) * adaptive.scale;
  const std::optional<perfmon::Scene> scene = frame_scene();
  j["state"] = game && game->paused ? "paused" : scene ? perfmon::state_key(scene->state) : "title";
  j["map"] = "valley";
  j["wave"] = 0;
  j["kills"] = 0;
  j["hp"] = 0.0;
  j["hp_max"] = 0.0;
  j["alive"] = false;
  j["sim_time"] = 0.0;
  j["run_s"] = 0.0;
  j["step"] = 0;
  j["drone"] = camera_style::key(static_cast<CameraStyle>(camera::style()));
  if (game) {
    const game::Game& g = *game;
    const World& w = game::shown_world(g);
    j["map"] = map_key(w.map());
    j["wave"] = w.wave;
    j["kills"] = w.run_kills;
    if (!w.mechs.empty()) {
      j["hp"] = number(rounded(w.mechs[0].hull, 10));
      j["hp_max"] = number(rounded(w.mechs[0].hull_max, 10));
      j["alive"] = w.mechs[0].alive;
    }
    j["sim_time"] = number(rounded(w.time, 1000));
    j["run_s"] = number(rounded(g.rec_clock, 10));
    j["step"] = g.reel ? static_cast<std::uint64_t>(std::max(g.reel->position(), 0.0))
                : g.recording.log ? g.recording.log->steps
                                  : 0;
    j["drone"] = camera_style::key(g.drone.style);
  }
  j["preset"] = render::Look::preset_name(tune::exact_quality(tune.look));
  j["look"] = tune::look_to_text(look).value_or(std::string());
  j["render_scale"] = number(rounded(look.render_scale, 1000));
  j["adaptive"] = number(rounded(adaptive.scale, 1000));
  j["target_fps"] = number(target_fps);
  j["w"] = gpu ? gpu->config.width : 0;
  j["h"] = gpu ? gpu->config.height : 0;
  j["ppp"] = number(rounded(ui_scale(), 100));
  j["touch"] = overlay.touch_controls;
  j["lang"] = lang::active_table().code;
  std::string share(settings::share_name(telemetry::current_share()));
  std::ranges::transform(share, share.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  j["share"] = share;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// After the frame's commands went: the run report of the moment for a report just asked for,
// the form opened over it, the form's answer acted on, and the outcome's toast.
void App::bug_after_submit() {
  std::optional<BugShot> shot;
  std::string state_json;
  report::Bytes repro;
  if (bug_flow.phase == BugFlow::Phase::Requested) {
    shot = std::exchange(bug_flow.shot, std::nullopt);  // the frame bug_copy took this frame
    // The run so far, or the one just played, with the frames before it.
    const WorldStats stats = game ? game::shown_world(std::as_const(*game)).stats() : WorldStats{};
    const RunLog* log = report_log();
    report::Report r = telemetry::build_report("bug", 0, log ? log->steps : 0, report_input(game ? &stats : nullptr));
    if (log) {
      r.origin = report::Origin::from_run(log->setup);
      r.inputs = report::InputLog::from_run_log(*log);
    }
    if (perf_monitor) perfmon::fill_frames(*perf_monitor, r, signals::start());
    repro = r.encode_to_vec();
    state_json = bug_state_json();
  }
  bug::open_form(bug_flow, gpu->gpu, std::move(shot), std::move(state_json), std::move(repro), window != nullptr);
  if (bug::update(bug_flow, std::exchange(bug_form, {}))) {
    input::reset(input);
    // The keys that come before the next frame are the screen's behind the form.
    if (ui) ui->set_modal_window(false);
  }
  if (std::optional<std::string> said = bug::sent_toast()) toast = Toast{std::move(*said), 6.0};
}

}  // namespace kor::app

namespace kor::bugform {

constexpr std::string_view kTarget = "kor_app::bugform";

bool native(bool has_window, const app::BugFormTexts&, std::string_view) {
  const std::optional<std::string> form = platform::env_text("KOR_BUG_FORM");
  if (form && form != app::kInGameForm)
    log::bad_switch(kTarget, "KOR_BUG_FORM", *form, "is not imgui; the game's own form all the same");
  if (!has_window || form == app::kInGameForm) return false;
  log::warn(kTarget, "bug form: {}; the game's own instead", "no native form here");
  return false;
}

}  // namespace kor::bugform

namespace kor::bug {

using app::BugFlow;
using app::BugFormResult;
using app::BugShot;
using app::BugSource;
using net::first_chars;
using net::trim;

bool request(BugFlow& f, BugSource source) {
  if (f.phase != BugFlow::Phase::Idle) return false;
  log::info(kTarget, "bug: a report asked for ({})", app::bug_source_name(source));
  telemetry::menu_event(fmt::format("bug_{}", app::bug_source_name(source)));
  f.phase = BugFlow::Phase::Requested;
  f.source = source;
  return true;
}

bool hotkey(bool& fired, double clock) {
  if (fired) return false;
  const std::optional<std::string> text = env::text("KOR_BUG");
  if (!text) return false;
  const std::optional<double> at = env::parse_f64(*text);
  if (!at) {
    log::bad_switch(kTarget, "KOR_BUG", *text, "is not a number of seconds; no bug report is asked for");
    return false;
  }
  if (clock < *at) return false;
  fired = true;
  return true;
}

std::optional<BugShot> copy_frame(const gpu::Gpu& gpu, gpu::abi::CommandEncoder encoder, gpu::abi::Texture frame,
                                  gpu::abi::TextureFormat format, std::uint32_t width, std::uint32_t height) {
  using F = gpu::abi::TextureFormat;
  if (format != F::RGBA8Unorm && format != F::RGBA8UnormSrgb && format != F::BGRA8Unorm && format != F::BGRA8UnormSrgb) {
    log::info(kTarget, "bug: no picture of a {} frame", static_cast<int>(format));
    return std::nullopt;
  }
  BugShot shot;
  shot.copy = capture::copy_frame(gpu, encoder, frame, width, height, "bug-shot");
  shot.format = format;
  return shot;
}

app::BugFormTexts form_texts() {
  return {std::string(lang::t("Report a bug")),
          std::string(lang::t("What went wrong? A picture of the game, its log and your run so far go with your words.")),
          std::string(lang::t("What happened, and what were you doing?")),
          std::string(lang::t("Your email (optional, for an answer)")),
          std::string(lang::t("Send")),
          std::string(lang::t("Cancel"))};
}

void open_form(BugFlow& f, const gpu::Gpu& gpu, std::optional<BugShot> shot, std::string state_json,
               report::Bytes repro, bool has_window) {
  if (f.phase != BugFlow::Phase::Requested) return;
  if (shot) {
    gpu.map_read_async(shot->copy.buffer.get(), 0, std::uint64_t{shot->copy.bytes_per_row} * shot->copy.height, shot->slot);
    // A map not done in 2 s completes in a later frame's poll: the form does not wait for it.
    (void)gpu.wait([&] { return shot->slot->load() != gpu::MapState::Pending; }, "bug picture",
                   std::chrono::milliseconds(2000));
  }
  f.texts = form_texts();
  f.email = app::remembered_email();
  f.scripted = env::text("KOR_BUG_SEND").has_value();
  const bool native = !f.scripted && bugform::native(has_window, f.texts, f.email);
  f.text.clear();
  f.focus_asked = false;
  f.frames = 0;
  f.picture.reset();
  f.shot = std::move(shot);
  f.state_json = std::move(state_json);
  f.repro = std::move(repro);
  f.phase = BugFlow::Phase::Open;
  log::info(kTarget, "bug: the form up ({})", f.scripted ? "scripted" : native ? "the system's" : "the game's");
}

namespace {

// The mapped rows as tightly packed RGB, red and blue swapped back for a BGRA frame.
Picture picture_of(const BugShot& shot, std::span<const std::byte> rows) {
  const capture::Readback& r = shot.copy;
  const std::vector<std::uint8_t> rgba = capture::pack_rgba(rows, r.bytes_per_row, r.width, r.height, shot.format);
  Picture p;
  p.width = r.width;
  p.height = r.height;
  p.rgb.resize(std::size_t{p.width} * p.height * 3);
  for (std::size_t i = 0, o = 0; i < rgba.size(); i += 4, o += 3) std::copy_n(rgba.data() + i, 3, p.rgb.data() + o);
  return p;
}

// Takes the picture once the map has completed; nothing while it is still on its way.
void take_picture(BugFlow& f) {
  if (f.picture || !f.shot) return;
  const gpu::MapState state = f.shot->slot->load();
  if (state == gpu::MapState::Pending || state == gpu::MapState::Idle) return;
  const capture::Readback& copy = f.shot->copy;
  const std::uint64_t size = std::uint64_t{copy.bytes_per_row} * copy.height;
  const void* mapped =
      state == gpu::MapState::Ready ? gpu::api().buffer_get_const_mapped_range(copy.buffer.get(), 0, size) : nullptr;
  if (mapped == nullptr) {
    log::warn(kTarget, "bug: the picture could not be read back");
  } else {
    f.picture = picture_of(*f.shot, std::span(static_cast<const std::byte*>(mapped), size));
    gpu::api().buffer_unmap(copy.buffer.get());
    f.shot->slot->store(gpu::MapState::Idle);
  }
  f.shot.reset();
}

// Back to Idle; the KOR_BUG timer stays used up.
void close_flow(BugFlow& f) {
  const bool fired = f.timer_fired;
  f = BugFlow{};
  f.timer_fired = fired;
}

}  // namespace

bool update(BugFlow& f, BugFormResult result) {
  if (f.phase != BugFlow::Phase::Open) return false;
  ++f.frames;
  take_picture(f);
  if (result.kind == BugFormResult::Kind::None && f.scripted && f.frames > 9)
    result = {BugFormResult::Kind::Send, *env::text("KOR_BUG_SEND"), env::text("KOR_BUG_EMAIL").value_or("")};
  if (result.kind == BugFormResult::Kind::None) return false;
  if (result.kind == BugFormResult::Kind::Cancel) {
    log::info(kTarget, "bug: cancelled");
    close_flow(f);
    return true;
  }
  PendingBugReport report;
  report.text = first_chars(trim(result.text), kMaxText);
  report.email = std::string(trim(result.email));
  if (const std::optional<std::string> kept = store::read(app::kEmailFile, app::kMaxEmailBytes);
      !kept || trim(*kept) != report.email)
    (void)store::write(app::kEmailFile, report.email);
  report.state_json = std::move(f.state_json);
  report.repro = std::move(f.repro);
  report.trigger = std::string(app::bug_source_name(f.source));
  report.picture = std::move(f.picture);
  close_flow(f);
  if (report.text.empty()) {
    set_status(Status::Empty);
    return true;
  }
  if (!report.picture) log::info(kTarget, "bug: sent without its picture (not read back yet)");
  std::string log_text;
  for (const std::string& line : app::logbuf::snapshot()) (log_text += line) += '\n';
  stamp(report, log_text);
  log::info(kTarget, "bug: sending ({} chars, {})", net::char_count(report.text), report.trigger);
  if (const std::optional<std::string> folder = env::text("KOR_BUG_SAVE")) spawn_save(*folder, std::move(report));
  else send(std::move(report));
  return true;
}

namespace {

constexpr ui::Color kGreyText{167, 172, 173, 179};
constexpr ui::Color kCancelFill{119, 123, 124, 128};
const ui::Font kButtonFont = ui::bold(15);
// The buttons' ids, whatever language their labels are in.
constexpr const char* kSendId = "##send";
constexpr const char* kCancelId = "##cancel";

// The toolkit takes straight colours and premultiplies its windows' after the frame.
ImVec4 straight(ui::Color c) {
  if (c.a == 0) return ImVec4(0, 0, 0, 0);
  const float a = static_cast<float>(c.a);
  return ImVec4(static_cast<float>(c.r) / a, static_cast<float>(c.g) / a, static_cast<float>(c.b) / a, a / 255.0f);
}

// The panel's frame, set on the toolkit's window while it begins (which fixes its padding,
// corners and edge for the frame): 20 inside on every side, a near-black fill, a thin teal edge
// and corners of 4, nothing outside it.
struct PanelFrame {
  PanelFrame() {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 20));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 4.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, straight(ui::black(230)));
    ImGui::PushStyleColor(ImGuiCol_Border, straight(ui::scale(ui::kAccent, 0.6f)));
  }
  ~PanelFrame() {
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
  }
  PanelFrame(const PanelFrame&) = delete;
  PanelFrame& operator=(const PanelFrame&) = delete;
};

// A label in the game's own fonts, wrapped to `width`: its room is taken in the window's flow and
// it is painted over the window, unless the window is hidden this frame (while the toolkit
// measures a new one, where it stands is not known yet).
void label(ui::Painter& p, std::string_view text, ui::Font font, ui::Color colour, float width) {
  const ui::GalleyRef g = ui::layout_text_wrapped(p.layout(), text, font, colour, width);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(width, std::ceil(g->rect.height())));  // the flow keeps to whole points
  if (!ImGui::GetCurrentWindow()->Hidden) p.text({at.x, at.y}, g, colour);
}

}  // namespace

void form_panel(ui::Context& ctx, const char* area, float width, const app::BugFormTexts& texts, BugFlow& flow,
                BugFormResult& out) {
  bool open = false;
  {
    const PanelFrame frame;
    open = ImGui::BeginPopupModal(area, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize);
  }
  if (!open) return;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 10));
  const float inner = width - 40.0f;
  // The texts stand over the window, in the form's own layer, which goes with it above every
  // screen.
  ui::Painter& p = ctx.painter({ui::Order::Modal, area});
  label(p, texts.title, ui::bold(19), ui::kText, inner);
  // What goes with the words, said before anything is sent.
  label(p, texts.intro, ui::proportional(14), kGreyText, inner);
  // The focus walk reaches the buttons too, as on the game's own screens. The toolkit's Tab
  // stops only at text fields, starts again at the first one whenever no field is being
  // edited, and a button it lands on takes no keys. So the buttons are stops of Tab as well (a
  // disabled Send is passed over), Tab goes on from whatever holds the focus, and Enter or
  // Space clicks the button holding it. A pad's or a TV remote's directions come as Tab, its
  // confirm as Enter.
  enum Stop : std::uint8_t { kText, kEmail, kSend, kCancel, kNowhere };
  ImGuiContext& g = *GImGui;
  ImGuiWindow* form = ImGui::GetCurrentWindow();
  const std::string& send = texts.send;
  const std::string& cancel = texts.cancel;
  const auto field_id = [&](const char* scope) {
    ImGui::PushID(scope);
    const ImGuiID id = ImGui::GetID("##text");
    ImGui::PopID();
    return id;
  };
  const std::array<ImGuiID, 4> stops = {field_id(tv::kTextEntryId), field_id(tv::kTextEntryAltId),
                                        form->GetID(kSendId), form->GetID(kCancelId)};
  Stop at = kNowhere;  // the stop holding the focus while no field is being edited
  if (g.ActiveId == 0)
    for (std::uint8_t i = 0; i < 4; ++i)
      if (g.NavId == stops[i]) at = static_cast<Stop>(i);
  bool empty = trim(flow.text).empty();
  // The toolkit's keys are indexed by our key codes: each is looked up through the key map.
  const auto pressed = [](ImGuiKey k) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(k), false); };
  Stop next = kNowhere;
  if (at != kNowhere && pressed(ImGuiKey_Tab) && !ImGui::GetIO().KeyShift) {
    ImGui::NavMoveRequestCancel();
    next = at == kEmail && empty ? kCancel : static_cast<Stop>((at + 1) % 4);
  }
  const bool activate = pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter) || pressed(ImGuiKey_Space);
  const auto ring = [](bool on) {
    if (!on) return;
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRect(ImVec2(a.x - 3, a.y - 3), ImVec2(b.x + 3, b.y + 3), IM_COL32(238, 246, 247, 255),
                                        3.0f, 0, 2.0f);
  };
  // The report's field takes the typing from the start. The first frames of a new window may
  // drop the request, so it is asked for until the field has it (a few frames at most).
  if (!flow.focus_asked || next == kText) ImGui::SetKeyboardFocusHere();
  const tv::Hints hints{texts.text_hint, texts.email_hint};
  tv::text_entry(flow.text, true, 8000, hints, env::tv().on);
  if (ImGui::IsItemActive() || flow.frames > 8) flow.focus_asked = true;
  if (next == kEmail) ImGui::SetKeyboardFocusHere();
  tv::text_entry_alt(flow.email, false, 0, hints, env::tv().on);
  empty = trim(flow.text).empty();
  // The form's own buttons: the toolkit's, with their labels in the game's bold face painted
  // over them (dimmed with a disabled Send as the toolkit dims the rest of it).
  const auto button = [&](const char* id, const std::string& text, ui::Color fill, ui::Color ink) {
    const ui::GalleyRef g = ui::layout_text(p.layout(), text, kButtonFont, ink);
    const ImVec2 size(std::max(96.0f, std::ceil(ui::text_width(*g)) + 24.0f),
                      std::max(34.0f, std::ceil(g->rect.height()) + 8.0f));
    ImGui::PushStyleColor(ImGuiCol_Button, straight(fill));
    const bool clicked = ImGui::Button(id, size);
    ImGui::PopStyleColor();
    if (!ImGui::GetCurrentWindow()->Hidden) {
      const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      const bool disabled = (ImGui::GetItemFlags() & ImGuiItemFlags_Disabled) != 0;
      ui::paint_galley(p, 0.5f * (a.x + b.x), 0.5f * (a.y + b.y), ui::kCenter, g,
                       disabled ? ui::scale(ink, ImGui::GetStyle().DisabledAlpha) : ink);
    }
    return clicked;
  };
  ImGui::PushItemFlag(ImGuiItemFlags_Inputable, true);
  ImGui::BeginDisabled(empty);
  if (button(kSendId, send, ui::kAccent, ui::kBadgeInk) || (at == kSend && activate && !empty))
    out = {BugFormResult::Kind::Send, flow.text, flow.email};
  if (next == kSend) ImGui::SetFocusID(stops[kSend], form);
  ring(at == kSend);
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (button(kCancelId, cancel, kCancelFill, ui::kText) || pressed(ImGuiKey_Escape) || (at == kCancel && activate))
    out = {BugFormResult::Kind::Cancel, {}, {}};
  if (next == kCancel) ImGui::SetFocusID(stops[kCancel], form);
  ring(at == kCancel);
  ImGui::PopItemFlag();
  ImGui::PopStyleVar();
  ImGui::EndPopup();
}

BugFormResult form_window(ui::Context& ctx, BugFlow& flow) {
  BugFormResult out;
  if (!flow.form_up()) {
    tv::thread_state() = {};  // what the remote typed goes with the fields
    return out;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float width = std::min(vp->Size.x - 32.0f, 520.0f);
  ImGui::SetNextWindowPos(ImVec2(vp->Size.x * 0.5f, vp->Size.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(width, 0));
  ImGui::OpenPopup("bug-form");
  form_panel(ctx, "bug-form", width, flow.texts, flow, out);
  return out;
}

}  // namespace kor::bug
