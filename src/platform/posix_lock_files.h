// The files of the named mutex outside Windows, shared with the activation
// socket that lies beside them.
#pragma once

#include <string>

namespace platform {

// The name of the lock's files, from the mutex name.
std::string LockFileBase(const char* name);

}  // namespace platform
