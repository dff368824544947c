#pragma once
// Opening the game's own links with the desktop's default handler, without waiting for it.
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/dialogs.h"

namespace kor::link {

inline constexpr std::string_view kContactAddress = "hello@velmora.example";

// Only links the game makes itself: https: or http: to its own host, and mailto: to the contact
// address with an encoded query. Nothing else reaches the handler.
bool allowed(std::string_view url);
// Starts the handler, and a short thread that waits for it (`reap_child`); an error text when
// the link is refused or nothing could be started.
Result<void> open_detached(std::string_view url);
// As open_detached, logging a failure.
void open(std::string_view url);
// The waiting thread's body: the started handler waited for and let go.
void reap_child(platform::Child child);
// Waits for the waiting threads; for tests.
void join_openers();

}  // namespace kor::link
