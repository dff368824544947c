// The options' actions applied by the App take effect at once and are read back from their
// files as the next start reads them: the volume, both aim settings, the camera style, the
// textured mech, the language; the graphics choice goes to the next frame's quality stage.
#include <gtest/gtest.h>

#include <sstream>

#include "app/lang/lang.h"
#include "app/settings/aim.h"
#include "app/settings/dev.h"
#include "app/settings/store.h"
#include "app/settings/volume.h"
#include "app/shell/app.h"
#include "../shell/support.h"
#include "../telemetry/fixture.h"

namespace kor::app {
namespace {

OptionsAction act(OptionKind k, std::uint8_t value = 0, bool flag = false) {
  OptionsAction a;
  a.kind = k;
  a.value = value;
  a.flag = flag;
  return a;
}

TEST(OptionsApply, EveryChoiceHoldsAtOnceAndAfterARestart) {
  test::fresh_data_base();
  App app(std::nullopt);
  app.options_at_start = true;
  app.options_page = 4;
  app.apply_option(act(OptionKind::Volume, 30, true));
  EXPECT_EQ(volume::percent(), 30);
  app.options_page = 6;
  app.apply_option(act(OptionKind::AimPick, 1, true));
  EXPECT_TRUE(aim::is_free());
  EXPECT_EQ(app.options_page, 0) << "a pick goes back to the main page";
  app.apply_option(act(OptionKind::PadAimPick, 1, true));
  app.apply_option(act(OptionKind::PadAssist));
  EXPECT_TRUE(aim::pad_manual());
  EXPECT_FALSE(aim::pad_assist());
  app.apply_option(act(OptionKind::Drone, 3));
  EXPECT_EQ(camera::style(), 3);
  app.apply_option(act(OptionKind::MechModel));
  EXPECT_TRUE(dev::textured_mech());
  OptionsAction pick = act(OptionKind::Pick);
  pick.lang = static_cast<std::uint8_t>(lang::Lang::De);
  app.apply_option(pick);
  EXPECT_EQ(lang::current(), lang::Lang::De);
  OptionsAction quality = act(OptionKind::Quality);
  quality.quality = 2;
  app.options_page = 2;
  app.apply_option(quality);
  ASSERT_TRUE(app.quality_pick);
  EXPECT_EQ(app.quality_pick->level, 2u);
  EXPECT_EQ(app.options_page, 0);

  // The files as the next start reads them.
  EXPECT_EQ(store::read("volume.ron", store::kWordFile).value_or(""), "30");
  EXPECT_EQ(store::read("aim.ron", store::kWordFile).value_or(""), "free");
  EXPECT_EQ(store::read("pad_aim.ron", store::kWordFile).value_or(""), "manual no-assist");
  EXPECT_EQ(store::read("camera.ron", store::kWordFile).value_or(""), "first-person");
  EXPECT_EQ(store::read("mech-model.ron", store::kWordFile).value_or(""), "on");
  dev::set_mech_model(false);
  aim::save(false);
  aim::save_pad(false, true);
  volume::load();
  EXPECT_EQ(volume::percent(), 30);
  lang::set_current(lang::Lang::En);

  // BACK: a sub-page to the main page, the main page closes the options.
  app.options_page = 5;
  app.apply_option(act(OptionKind::Back));
  EXPECT_EQ(app.options_page, 0);
  EXPECT_TRUE(app.options_at_start);
  app.apply_option(act(OptionKind::Back));
  EXPECT_FALSE(app.options_at_start);

  // The stored choices stay here: the next App in this process would start in German.
  test::fresh_data_base();
}

}  // namespace
}  // namespace kor::app

namespace kor::app {
namespace {

// Each options action tells telemetry its name before it takes effect.
TEST(OptionsApply, EachActionSendsItsMenuName) {
  test::fresh_data_base();
  App app(std::nullopt);
  telemetry::Fixture fx("http://127.0.0.1:9/api/telemetry", telemetry::Share::Full);
  app.options_at_start = true;
  aim::save_pad(false, true);
  struct Case {
    OptionsAction action;
    const char* name;  // nullptr: none
  };
  OptionsAction quality = act(OptionKind::Quality);
  quality.quality = 3;
  OptionsAction pick = act(OptionKind::Pick);
  pick.lang = 4;
  const Case cases[] = {
      {act(OptionKind::Options), "options"},         {act(OptionKind::Graphics), "graphics"},
      {quality, "quality_3"},                        {act(OptionKind::Quality), "quality_auto"},
      {pick, "lang_ja"},                             {act(OptionKind::Pick), "lang_auto"},
      {act(OptionKind::Drone, 3), "camera_first-person"}, {act(OptionKind::AimPick, 0, true), "aim_free"},
      {act(OptionKind::AimPick), "aim_lock"},        {act(OptionKind::PadAimPick, 0, true), "pad_aim_manual"},
      {act(OptionKind::PadAssist), "pad_assist_off"}, {act(OptionKind::PadAssist), "pad_assist_on"},
      {act(OptionKind::Volume, 40, true), "volume_40"}, {act(OptionKind::Volume, 41), nullptr},
      {act(OptionKind::Version), "version"},         {act(OptionKind::DevOff), "devoff"},
      {act(OptionKind::GpuSmoke), "gpusmoke"},       {act(OptionKind::MechModel), "mechmodel"},
      {act(OptionKind::Snooze), "snooze"},           {act(OptionKind::Back), "back"},
  };
  for (const Case& c : cases) {
    fx.t->events.clear();
    app.apply_option(c.action);
    std::vector<std::string> names;
    for (const telemetry::TelemetryEvent& e : fx.t->events)
      if (e.n == "menu") names.push_back(e.d["a"]);
    EXPECT_EQ(names, c.name ? std::vector<std::string>{c.name} : std::vector<std::string>{})
        << c.action;
  }
}

// In debug text every variant shows its name, with its payload as tuple fields.
TEST(OptionsApply, ActionsPrintTheirVariantAndPayload) {
  OptionsAction preset = act(OptionKind::Quality);
  preset.quality = 2;
  OptionsAction pick = act(OptionKind::Pick);
  pick.lang = 3;
  const std::pair<OptionsAction, std::string_view> cases[] = {
      {act(OptionKind::Options), "Options"},         {act(OptionKind::DevOff), "DevOff"},
      {act(OptionKind::MechModel), "MechModel"},     {act(OptionKind::Quality), "Quality(none)"},
      {preset, "Quality(2)"},                        {act(OptionKind::Pick), "Pick(none)"},
      {pick, "Pick(3)"},                             {act(OptionKind::Update, 0, true), "Update(true)"},
      {act(OptionKind::Drone, 3), "Drone(3)"},       {act(OptionKind::AimPick, 0, true), "AimPick(1)"},
      {act(OptionKind::PadAimPick), "PadAimPick(0)"}, {act(OptionKind::Volume, 40, true), "Volume(40, true)"},
      {act(OptionKind::Volume, 7), "Volume(7, false)"},
  };
  for (const auto& [action, text] : cases) EXPECT_EQ(debug_text(action), text);
  std::ostringstream out;
  out << act(OptionKind::Sound);
  EXPECT_EQ(out.str(), "Sound");
}

}  // namespace
}  // namespace kor::app
