#pragma once
// What every sender shares: its agent (the HTTP client with the sender's time limit) and the
// rule that turns a POST's answer into a delivery: done with, dropped, or kept for later.
#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string_view>

#include "platform/http.h"

namespace kor::net {

// The time limit of a whole call, by sender, in seconds.
inline constexpr double kTelemetryLimit = 15.0;
inline constexpr double kFlushLimit = 1.5;  // the telemetry flush at exit and on a panic
inline constexpr double kBugLimit = 60.0;
inline constexpr double kReproLimit = 30.0;
inline constexpr double kUpdateLimit = 10.0;
inline constexpr double kVoiceLimit = 30.0;

struct AgentConfig {
  std::chrono::milliseconds timeout{10000};
};
AgentConfig agent_config(double seconds);

// A client whose every call has the configured time limit; one thread's.
class Agent {
 public:
  explicit Agent(AgentConfig config) : config_(config) {}
  Result<platform::http::Response> send(platform::http::Request request, std::stop_token stop = {});

 private:
  platform::http::Client client_;
  AgentConfig config_;
};

enum class Delivery : std::uint8_t { Sent = 0, Refused, Retry };
// 2xx Sent; 4xx but 404, 408 and 429 Refused; everything else Retry.
Delivery delivery_of(long status);
std::string_view delivery_name(Delivery d);

}  // namespace kor::net
