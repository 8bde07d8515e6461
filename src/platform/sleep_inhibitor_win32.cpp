// The PC stays awake while the thread that asked says so; the display may
// still go dark.
#include "platform/sleep_inhibitor.h"

#include "platform/platform.h"

namespace platform {

SleepInhibitor::SleepInhibitor() {
    m_held = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
}

SleepInhibitor::~SleepInhibitor() {
    if (m_held) SetThreadExecutionState(ES_CONTINUOUS);
}

}  // namespace platform
