#pragma once
#include <gtest/gtest.h>

#include "app/lang/lang.h"

// Puts the process-wide language bytes back after each test.
class LangTest : public ::testing::Test {
 protected:
  void TearDown() override {
    kor::lang::set_current(kor::lang::Lang::En);
    kor::lang::set_fonts_language(kor::lang::kNoFonts);
  }
  // The language current with its fonts installed.
  static void use(kor::lang::Lang l) {
    kor::lang::set_current(l);
    kor::lang::set_fonts_language(static_cast<std::uint8_t>(l));
  }
};
