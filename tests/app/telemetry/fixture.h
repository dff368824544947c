#pragma once
// The telemetry record installed as the process's for one test, on a clock the test moves.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/telemetry/record.h"
#include "support/wait.h"

namespace kor::telemetry {

// A record installed as the process's, on a clock the test moves.
struct Fixture {
  double now = 0;
  Telemetry* t = nullptr;
  Fixture(std::string url, Share share, bool asked = true) {
    auto made = std::make_unique<Telemetry>();
    made->url = std::move(url);
    made->enabled = true;
    made->saved.share = share;
    made->saved.asked = asked;
    made->saved.aid = std::string(32, 'a');
    made->sid = std::string(32, 'b');
    made->clock = [this] { return now; };
    t = made.get();
    install(std::move(made));
  }
  ~Fixture() { install(nullptr); }
  // Pumps until the batch in flight has its answer.
  void settle() {
    const bool answered = kor::test::eventually([] {
      Locked lock;
      lock->pump();
      return !lock->in_flight;
    });
    if (!answered) FAIL() << "no answer";
  }
};

}  // namespace kor::telemetry
