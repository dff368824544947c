#pragma once
// The panic hook installed now, so that a new hook can run the one before it.
#include "base/error.h"

namespace kor {
PanicHook panic_hook();
}
