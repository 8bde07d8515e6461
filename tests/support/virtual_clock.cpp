/*
 * Installs itself as the platform clock and puts the previous one back on destruction, so nested
 * clocks must end in reverse order.
 */
#include "support/virtual_clock.h"

namespace testing_support {

VirtualClock::VirtualClock(DWORD start, sim::Timeline* timeline)
    : m_now(start), m_timeline(timeline), m_previous(platform::SetClock(this)) {}

VirtualClock::~VirtualClock() { platform::SetClock(m_previous); }

DWORD VirtualClock::Tick() { return m_now; }

void VirtualClock::Sleep(DWORD milliseconds) {
    // Wraps modulo 2^32: 0xFFFFFFF0 plus 0x20 gives 0x10.
    m_now += milliseconds;
    m_sleeps.push_back(milliseconds);
    if (m_timeline != nullptr) {
        m_timeline->AddSleep(milliseconds);
    }
}

}  // namespace testing_support
