// The options' rows say what is in force, as their pages and the README do: the GRAPHICS row
// names the quality the GRAPHICS page marks current, the CAMERA page's styles are the README's,
// and VERSION claims no "Up to date" when no update check ran; the Automatic card says in each
// language that its quality is this device's. Drawn by App::frame.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/lang/lang.h"
#include "app/perf/quality.h"
#include "app/shell/app.h"
#include "app/ui/context.h"
#include "app/ui/recording.h"
#include "app/ui/ui.h"
#include "render/look.h"
#include "../shell/support.h"

namespace kor::app {
namespace {

struct Painted {
  std::string text;
  ui::Rect rect;
};

class Options {
 public:
  Options() {
    started_ = test::start_headless(app, 1280, 720);
    if (app.ui) app.ui->context().record_painting(true);
    app.options_at_start = true;
  }
  bool ready() const { return started_ && app.game && app.ui; }
  // The texts of a page, in painting order.
  std::vector<Painted> page(std::uint8_t n) {
    app.options_page = n;
    for (int i = 0; i < 3; ++i) {
      app.pacer.deadline.reset();
      app.frame();
    }
    std::vector<Painted> out;
    for (const ui::Shape* s : app.ui->context().recorded({{ui::Order::Background, "title"}}))
      if (s->kind == ui::Shape::Kind::Text) out.push_back({s->text, s->rect});
    return out;
  }
  App app{std::nullopt};

 private:
  bool started_ = false;
};

bool has(const std::vector<Painted>& texts, std::string_view t) {
  return std::any_of(texts.begin(), texts.end(), [&](const Painted& p) { return p.text == t; });
}
// The card title nearest under the "CURRENT" badge, which sits across its card's top edge.
std::string current_card(const std::vector<Painted>& texts, const std::vector<std::string>& titles) {
  std::string best;
  float gap = 1e9f;
  for (const Painted& badge : texts) {
    if (badge.text != "CURRENT") continue;
    for (const Painted& p : texts)
      if (std::find(titles.begin(), titles.end(), p.text) != titles.end() && p.rect.min_y > badge.rect.min_y &&
          p.rect.min_y - badge.rect.min_y < gap) {
        gap = p.rect.min_y - badge.rect.min_y;
        best = p.text;
      }
  }
  return best;
}

TEST(HeadlessOptions, RowsSayWhatIsInForceAsThePagesAndTheReadmeDo) {
  test::fresh_data_base();
  lang::set_current(lang::Lang::En);
  Options o;
  ASSERT_TRUE(o.ready());
  const std::vector<Painted> main = o.page(0);
  ASSERT_TRUE(has(main, "VERSION"));
  // No update check runs headless: nothing says this build is the newest.
  EXPECT_FALSE(has(main, "Up to date"));
  EXPECT_FALSE(has(main, "UP TO DATE"));

  // GRAPHICS: the row names the look in force, a preset's name or CUSTOM, and the page marks
  // Automatic current while no level was picked by hand.
  const auto preset = render::Look::preset_index(o.app.tune.look);
  const std::string name = preset ? std::string(quality::name(*preset)) : "CUSTOM";
  EXPECT_TRUE(std::any_of(main.begin(), main.end(), [&](const Painted& p) { return p.text.starts_with(name + " · "); }))
      << name;
  std::vector<std::string> cards = {"Automatic"};
  for (std::uint64_t q = 0; q < 5; ++q) cards.emplace_back(quality::name(q));
  EXPECT_EQ(current_card(o.page(2), cards), "Automatic");

  // CAMERA: the row names the style in force, the page marks it, and the README offers the page's
  // three styles by the page's names.
  const std::vector<std::string> styles = {"Cinema", "Helicopter", "First person"};
  const std::vector<Painted> camera = o.page(5);
  EXPECT_EQ(current_card(camera, styles), "Cinema");
  EXPECT_TRUE(has(main, "Cinema"));
  std::stringstream readme;
  readme << std::ifstream(KOR_README_PATH).rdbuf();
  for (const std::string& s : styles) {
    EXPECT_TRUE(has(camera, s)) << s;
    EXPECT_NE(readme.str().find(s), std::string::npos) << "the README names " << s;
  }
  EXPECT_NE(readme.str().find("VERSION says Up to date only once"), std::string::npos);
}

// The Automatic card's line names the quality picked for this device, as a sentence of each
// language: the quality after the words that say it is this device's.
TEST(HeadlessOptions, TheAutomaticCardSaysTheQualityIsThisDevices) {
  test::fresh_data_base();
  const std::pair<lang::Lang, std::string_view> cases[] = {
      {lang::Lang::En, "This device’s: "},      {lang::Lang::De, "Für dieses Gerät: "},
      {lang::Lang::Es, "Para este dispositivo: "}, {lang::Lang::Fr, "Pour cet appareil : "},
      {lang::Lang::Ja, "この端末の設定："},       {lang::Lang::Ko, "이 기기 기준: "},
      {lang::Lang::Zh, "本设备："}};
  Options o;
  ASSERT_TRUE(o.ready());
  for (const auto& [language, words] : cases) {
    lang::set_current(language);
    const std::vector<Painted> graphics = o.page(2);
    const auto line = std::find_if(graphics.begin(), graphics.end(), [&](const Painted& p) {
      return p.text.starts_with(words) && p.text.size() > words.size();
    });
    EXPECT_NE(line, graphics.end()) << lang::table(language).code << ": no line starts with \"" << words << "\"";
  }
  lang::set_current(lang::Lang::En);
}

}  // namespace
}  // namespace kor::app
