/*
 * Probes for a named mutex by opening it; access denied still proves it exists, so counts as held.
 */
#include "platform/mutex_holder.h"

namespace platform {

bool MutexHeld(const char* name, DWORD* processId) {
    *processId = 0;
    HANDLE mutex = ::OpenMutexA(SYNCHRONIZE, FALSE, name);
    if (mutex != nullptr) {
        ::CloseHandle(mutex);
        return true;
    }
    return ::GetLastError() == ERROR_ACCESS_DENIED;
}

}  // namespace platform
