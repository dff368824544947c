/*
 * Turns a sender's limit in seconds into a request timeout, stamps it on each request before the
 * client sends it, and sorts the HTTP status that comes back.
 */
#include "app/net/agent.h"

#include <algorithm>
#include <cmath>

namespace kor::net {

AgentConfig agent_config(double seconds) {
  // Kept from 1 ms to one hour; NaN or infinity gives 10 seconds, so llround gets a number it can
  // convert.
  const double ms = std::isfinite(seconds) ? std::clamp(seconds * 1000.0, 1.0, 3.6e6) : 10000.0;
  return AgentConfig{std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(ms)))};
}

Result<platform::http::Response> Agent::send(platform::http::Request request, std::stop_token stop) {
  // Replaces whatever timeout the caller put in the request.
  request.timeout = config_.timeout;
  return client_.send(request, std::move(stop));
}

Delivery delivery_of(long status) {
  if (status >= 200 && status <= 299) return Delivery::Sent;
  if (status >= 400 && status <= 499 && status != 404 && status != 408 && status != 429) return Delivery::Refused;
  return Delivery::Retry;
}

std::string_view delivery_name(Delivery d) {
  switch (d) {
    case Delivery::Sent: return "Sent";
    case Delivery::Refused: return "Refused";
    case Delivery::Retry: return "Retry";
  }
  return "Retry";
}

}  // namespace kor::net
