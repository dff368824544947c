/*
 * Checks how an adapter's type, vendor id and name become a start preset and a budget, and how a
 * player's Tune takes that preset on. The profile goes into adopt_gpu, which caps the look,
 * records the adapter and rule revision, and leaves the look alone on later starts. A manual
 * choice or a usable calibration keeps the cap away, and choose_start_look moves between manual
 * and automatic.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings/gpu_tier.h"
#include "support.h"

namespace kor::tune {
namespace {

constexpr auto kInt = AdapterType::IntegratedGPU;
constexpr auto kDis = AdapterType::DiscreteGPU;
constexpr auto kCpu = AdapterType::CPU;

// gpu_tier and gpu_profile must agree on the preset for every adapter; the profile adds the
// budget. No preset means that the adapter is not capped.
TEST(GpuTier, AdapterTable) {
  struct Case {
    AdapterType type;
    std::uint32_t vendor;
    const char* name;
    std::optional<std::uint64_t> preset;
    float budget;
  };
  // Software renderers get preset 0 by name whatever their type, and a CPU adapter does so
  // whatever its name. Intel graphics are known by name even with vendor 0, but only when
  // integrated: the discrete "UHD Graphics" row has no preset. Near misses matter as much: "GTX
  // 760" is capped and "GTX 1060" is not, "Apple A12Z" gets 2 and "Apple A" without a number gets
  // none.
  const std::vector<Case> cases = {
      {kDis, 0x10005, "llvmpipe (LLVM 15.0.7, 256 bits)", 0, 0.4f},
      {kInt, 0, "SwiftShader Device", 0, 0.4f},
      {kDis, 0x1414, "Microsoft Basic Render Driver", 0, 0.4f},
      {kCpu, 0x10DE, "anything", 0, 0.4f},
      {kInt, kVendorIntel, "Intel(R) UHD Graphics 620", 1, 0.35f},
      {kInt, kVendorIntel, "Intel(R) Iris(R) Xe Graphics", 2, 0.4f},
      {kInt, 0, "Intel HD Graphics 4000", 1, 0.35f},
      {kInt, kVendorIntel, "Intel(R) Arc(TM) Graphics", 2, 0.4f},
      {kInt, 0x1002, "AMD Radeon(TM) Vega 8 Graphics", 1, 0.4f},
      {kInt, 0x1002, "AMD Radeon(TM) Graphics", 2, 0.4f},
      {kInt, 0x1002, "AMD GCN 1.2", 1, 0.4f},
      {kInt, 0x1234, "Apple M1", std::nullopt, 0.4f},
      {kInt, kVendorApple, "Some GPU", std::nullopt, 0.4f},
      {kInt, 0x1234, "Apple A12Z", 2, 0.4f},
      {kInt, 0x1234, "Apple A", std::nullopt, 0.4f},
      {kDis, 0x10DE, "NVIDIA GeForce GTX 760", 1, 0.4f},
      {kDis, 0x10DE, "NVIDIA GeForce GTX 1060", std::nullopt, 0.4f},
      {kDis, 0x10DE, "Quadro K2000", 1, 0.4f},
      {kDis, kVendorIntel, "Intel(R) UHD Graphics", std::nullopt, 0.4f},
      {AdapterType::Unknown, 0, "NVIDIA Kepler", 1, 0.4f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gpu_tier(c.type, c.vendor, c.name), c.preset) << c.name;
    const GpuClass cls = gpu_profile(c.type, c.vendor, c.name);
    EXPECT_EQ(cls.start_preset, c.preset) << c.name;
    EXPECT_EQ(cls.budget, c.budget) << c.name;
  }
  // Either the name or the vendor id is enough for the flag, on a discrete adapter too.
  EXPECT_TRUE(gpu_profile(kInt, 0, "Apple M2").apple);
  EXPECT_TRUE(gpu_profile(kDis, kVendorApple, "x").apple);
  EXPECT_FALSE(gpu_profile(kDis, 0, "NVIDIA").apple);
}

class StartLook : public ::testing::Test {
 protected:
  void SetUp() override { testing::log_lines().clear(); }
  // A look exactly at the high preset, the state in which adopt_gpu may cap it; a look at another
  // preset is kept, as the not_high case shows.
  static Tune fresh() {
    Tune t;
    t.look = Look::for_quality(Look{}, kHigh);
    return t;
  }
  // Carries start preset 1. The adapter name goes to adopt_gpu separately, so tests can pair this
  // class with any name.
  static GpuClass weak() { return gpu_profile(kInt, kVendorIntel, "Intel(R) UHD Graphics 620"); }
};

TEST_F(StartLook, AdoptCapsANewWeakAdapterOnce) {
  Tune t = fresh();
  t.auto_cap = 2;
  t.adopt_gpu("Intel(R) UHD Graphics 620", weak());
  EXPECT_TRUE(Look::eq(t.look, Look::for_quality(fresh().look, 1)));
  EXPECT_EQ(t.start_gpu, "Intel(R) UHD Graphics 620");
  EXPECT_EQ(t.start_rev, 4u);
  EXPECT_EQ(t.auto_cap, std::nullopt);
  ASSERT_EQ(testing::log_lines().size(), 1u);
  EXPECT_EQ(testing::log_lines()[0],
            "INFO kor_app::tune: Intel(R) UHD Graphics 620: a weaker GPU, starting at preset 1");
  // Puts the look back to high, so a second cap would show. The recorded name and revision 4 must
  // stop it, and the whole Tune is compared.
  t.look = Look::for_quality(t.look, kHigh);
  Tune again = t;
  again.adopt_gpu("Intel(R) UHD Graphics 620", weak());
  EXPECT_EQ(again, t);  // adopted before: nothing changes
}

// What stops the cap does not stop the record: with a manual preset the look stays, yet the name
// and revision 4 are stored. A new adapter clears auto_cap, while the same adapter under revision
// 3 keeps it.
TEST_F(StartLook, AdoptStopsWhereThePlayerOrCalibrationDecided) {
  Tune manual = fresh();
  manual.manual = 4;
  manual.auto_cap = 1;
  manual.adopt_gpu("New GPU", weak());
  EXPECT_TRUE(Look::eq(manual.look, fresh().look));
  EXPECT_EQ(manual.start_gpu, "New GPU");
  EXPECT_EQ(manual.start_rev, 4u);
  EXPECT_EQ(manual.auto_cap, std::nullopt);

  Tune older = fresh();
  older.start_gpu = "Same";
  older.start_rev = 3;
  older.auto_cap = 1;
  older.adopt_gpu("Same", weak());
  EXPECT_EQ(older.auto_cap, 1u);  // same adapter, older revision: the cap stays
  EXPECT_EQ(older.start_rev, 4u);

  // Usable for the adapter "Cal": revision 3 and eight costs. Each copy below spoils one
  // condition, and any one of them is enough for the cap to apply again.
  tune::Calib good{3, "Cal", std::vector<float>(8, 1.0f), {}, false, {}, {}, false, false, ""};
  struct Case {
    const char* name;
    Calib calib;
    bool capped;
  };
  Calib rev2 = good, seven = good, other = good;
  rev2.rev = 2;
  seven.costs.pop_back();
  other.gpu = "Other";
  for (const Case& c : std::vector<Case>{{"usable", good, false},
                                         {"revision 2", rev2, true},
                                         {"7 costs", seven, true},
                                         {"other adapter", other, true}}) {
    Tune t = fresh();
    t.calib = c.calib;
    t.adopt_gpu("Cal", weak());
    EXPECT_EQ(!Look::eq(t.look, fresh().look), c.capped) << c.name;
  }
  Tune not_high = fresh();
  not_high.look = Look::for_quality(Look{}, 4);
  not_high.adopt_gpu("x", weak());
  EXPECT_TRUE(Look::eq(not_high.look, Look::for_quality(Look{}, 4)));
}

// A manual preset replaces the look and clears auto_cap, but keeps the adapter's record.
TEST_F(StartLook, ChoosingAPresetOrGoingBackToAutomatic) {
  Tune t = fresh();
  t.start_gpu = "Intel(R) UHD Graphics 620";
  t.start_rev = 4;
  t.auto_cap = 3;
  choose_start_look(t, 4, "Intel(R) UHD Graphics 620", weak());
  EXPECT_EQ(t.manual, 4u);
  EXPECT_EQ(t.auto_cap, std::nullopt);
  EXPECT_TRUE(Look::eq(t.look, Look::for_quality(fresh().look, 4)));
  EXPECT_EQ(t.start_gpu, "Intel(R) UHD Graphics 620");

  // The record already holds this adapter at revision 4, for which adopt_gpu alone would change
  // nothing. Going back to automatic must apply the cap all the same, taking the look from preset
  // 4 to 1.
  choose_start_look(t, std::nullopt, "Intel(R) UHD Graphics 620", weak());
  EXPECT_EQ(t.manual, std::nullopt);
  EXPECT_TRUE(Look::eq(t.look, Look::for_quality(fresh().look, 1)));  // the adapter's cap again
  EXPECT_EQ(t.start_rev, 4u);
}

}  // namespace
}  // namespace kor::tune
