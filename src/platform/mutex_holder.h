// Who holds a named mutex, for messages that name the other program.
#pragma once

#include "platform/platform.h"

namespace platform {

// True when another process holds the named mutex (on Windows: when it
// exists, or its holder runs elevated). `*processId` is then the holder's
// process id, 0 when it is not known (always on Windows). It takes no lock
// and makes no mutex.
bool MutexHeld(const char* name, DWORD* processId);

}  // namespace platform
