#pragma once
// Opening the game's own links with the desktop's default handler, without waiting for it.
#include <string>
#include <string_view>

#include "base/error.h"

namespace kor::link {

inline constexpr std::string_view kContactAddress = "hello@velmora.example";

// Only links the game makes itself: https: or http: to its own host, and mailto: to the contact
// address with an encoded query. Nothing else reaches the handler.
bool allowed(std::string_view url);
// Starts the handler; an error text when the link is refused or nothing could be started.
Result<void> open_detached(std::string_view url);
// As open_detached, logging a failure.
void open(std::string_view url);

}  // namespace kor::link
