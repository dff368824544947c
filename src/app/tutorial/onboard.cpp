// The onboarding card and the tutorial's progress word.
#include "app/tutorial/onboard.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/progress/progress.h"
#include "app/settings/setting.h"
#include "app/settings/store.h"
#include "app/telemetry/telemetry.h"
#include "app/ui/areas.h"
#include "app/ui/choice_card.h"
#include "app/ui/kit.h"
#include "base/log.h"
#include "platform/env.h"

namespace kor::onboard {
namespace {

constexpr std::string_view kFile = "tutorial.ron";
constexpr std::array<std::string_view, 4> kWords = {"skipped", "started", "left", "done"};
constexpr double kAcceptAfter = 0.45;
constexpr std::string_view kTarget = "kor_app::game";

ui::Color at(ui::Color c, float k) { return ui::scale(c, k); }

}  // namespace

void check_switch() {
  if (const auto v = tune::setting("korOnboard"); v && *v != "0" && *v != "1" && *v != "show")
    log::bad_switch(kTarget, "KOR_ONBOARD", *v,
                    "is not 0, 1 or show; asked as a new pilot would be, whatever tutorial.ron says");
}

bool should_show(std::optional<OnboardScreen>& screen, const game::Game& g) {
  if (screen) return true;
  if (g.tutorial_chosen) return false;
  if (tune::setting("korOnboard") == std::optional<std::string>("0")) return false;
  const std::optional<std::string> env = platform::env_text("KOR_ONBOARD");
  const bool fresh = env ? true : !progress::tutorial_state().has_value();
  const bool due = env == std::optional<std::string>("1") || (fresh && g.best_score == 0 && g.radio.heard.counts.empty());
  if (!due) return false;
  screen.emplace();
  log::info(kTarget, "onboarding: asking the new pilot");
  telemetry::tutorial_probe("onboard", {{"a", "shown"}});
  return true;
}

std::optional<std::uint8_t> screen(OnboardScreen& s, ui::Context& ctx, bool touch, Insets insets, bool tv, bool pad) {
  const double now = ctx.time();
  if (!s.shown_at) s.shown_at = now;
  const double t = now - *s.shown_at;
  const bool ready = t > kAcceptAfter;
  if (t < 1.0) ctx.request_repaint();
  const float fade = static_cast<float>(std::clamp(t / 0.3, 0.0, 1.0));

  const ui::Rect R = ctx.screen_rect();
  ui::Area area(ctx, "onboard", ui::Order::Foreground, R.min());
  ui::Painter& p = area.painter();
  p.fill_rect(R, 0, at({4, 7, 7, 255}, 0.93f * fade));

  const float available = R.width() - insets.left - insets.right - 40.0f;
  const float w = std::min(available, 560.0f);
  const float k = w < 420.0f ? 0.85f : 1.0f;
  const ui::Color white{238, 246, 247, 255};
  const ui::GalleyRef title = ui::layout_text_wrapped(p.layout(), lang::t("New pilot?"), ui::bold(40 * k), at(white, fade), w);
  const ui::GalleyRef body = ui::layout_text_wrapped(
      p.layout(), lang::t("Two minutes on the training ground with Juno: walk, aim, fire, dodge, fly. Nothing shoots back."),
      ui::proportional(18 * k), at(white, 0.85f * fade), w);
  const float th = title->rect.height(), bh = body->rect.height();
  const float ch = 54.0f * std::max(k, 0.9f);
  const float H = th + 22 + 10 + bh + 26 + 2 * ch + 12;
  const ui::Vec2 centre{(R.min_x + insets.left + R.max_x - insets.right) / 2, (R.min_y + insets.top + R.max_y - insets.bottom) / 2};
  const ui::Vec2 o{centre.x - w / 2, centre.y - H / 2};

  ui::paint_corners(p, {o.x - 18, o.y - 18, o.x + w + 18, o.y + H + 18}, 22, {2.0f, at(white, 0.6f * fade)});
  ui::paint_text(p, o.x, o.y + 6, ui::kLeftCenter, lang::t("JUNO · ONBOARD AI"), ui::bold(13 * k), 2.6f, at(ui::kAccent, fade));
  const float title_top = o.y + 22;
  p.text({o.x, title_top}, title, at(white, fade));
  const float body_top = title_top + th + 10;
  p.text({o.x, body_top}, body, at(white, 0.85f * fade));

  const float cw = std::min(available, 360.0f);
  const float y0 = body_top + bh + 26;
  const std::array<Card, 2> cards = {Card{{o.x, y0, o.x + cw, y0 + ch}, 0}, Card{{o.x, y0 + ch + 12, o.x + cw, y0 + 2 * ch + 12}, 1}};

  std::optional<std::uint8_t> lit, chosen;
  s.targets.clear();
  if (touch) {
    if (ready)
      for (const Card& c : cards) s.targets.push_back({c.rect, c.choice});
    // No region of the toolkit may take the touches here, so the keys walk the two cards as a
    // focus walk does. A touch screen draws its buttons unlit: no card is lit until a key moves
    // onto one (Tab onto the first, Shift+Tab the last, an arrow the first), then Tab goes to the
    // other, Down and Up to the lower and upper. The lit card is the one Enter or Space chooses.
    namespace key = ui::key;
    if (ctx.key_pressed(key::kTab)) s.keyed = s.keyed ? std::uint8_t(*s.keyed ^ 1) : std::uint8_t(ctx.shift() ? 1 : 0);
    if (ctx.key_pressed(key::kDown)) s.keyed = s.keyed ? 1 : 0;
    if (ctx.key_pressed(key::kUp)) s.keyed = 0;
    lit = s.keyed;
    if (ready && s.keyed &&
        (ctx.key_pressed(key::kEnter) || ctx.key_pressed(key::kNumpadEnter) || ctx.key_pressed(key::kSpace)))
      chosen = s.keyed;
  } else {
    ui::Area input(ctx, "onboard-area", ui::Order::Foreground, R.min());
    backdrop(input, R, cards, ready, {tv, pad}, lit, chosen);
  }

  // Beside a lit SKIP the filled card dims and loses its brackets, so that one card alone looks
  // chosen, the one Enter takes.
  const bool dim = lit == 1;
  p.fill_rect(cards[0].rect, 3, at(lit == 0 ? ui::kAccentHover : dim ? ui::scale(ui::kAccent, 0.22f) : ui::kAccent, fade));
  if (lit == 0) ui::paint_corners(p, cards[0].rect.grown(3), 7, {1.4f, at(ui::kAccentHover, 0.8f * fade)});
  ui::paint_text(p, cards[0].rect.center().x, cards[0].rect.center().y, ui::kCenter, lang::t("LEARN THE BASICS"), ui::bold(17 * k),
                 2.2f, at(dim ? ui::kAccent : ui::kBadgeInk, fade));
  p.fill_rect(cards[1].rect, 3, at({4, 7, 7, 255}, fade));
  garage::choice_card(p, cards[1].rect, lang::t("SKIP"), "", lit == 1, false, k, fade);
  return ready ? chosen : std::nullopt;
}

void answer(bool skip, game::Game& g) {
  log::info(kTarget, "onboarding: {}", skip ? "skip" : "learn the basics");
  telemetry::tutorial_probe("onboard", {{"a", skip ? "skip" : "learn"}});
  save_tutorial_state(skip ? TutorialWord::Skipped : TutorialWord::Started);
  g.tutorial_chosen = !skip;
}

void save_tutorial_state(TutorialWord word) {
  // Read as the start reads it, so that a damaged file is kept aside rather than written over.
  if (progress::tutorial_state() == "done") return;
  (void)store::write(kFile, kWords[static_cast<std::size_t>(word)]);
}

}  // namespace kor::onboard
