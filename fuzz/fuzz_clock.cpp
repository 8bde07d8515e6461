/*
 * Installs itself as the platform clock for its lifetime and then puts the previous one back, so
 * nested clocks must end in reverse order of creation.
 */
#include "fuzz_clock.h"

#include "fuzz_check.h"

namespace fuzz {

FuzzClock::FuzzClock(DWORD start, std::uint64_t sleepBoundMs)
    : m_start(start), m_sleepBound(sleepBoundMs), m_previous(platform::SetClock(this)) {}

FuzzClock::~FuzzClock() { platform::SetClock(m_previous); }

void FuzzClock::Sleep(DWORD milliseconds) {
    m_elapsed += milliseconds;
    m_slept += milliseconds;
    // A sum equal to the bound still passes.
    FUZZ_REQUIRE(m_slept <= m_sleepBound, "the code slept " + std::to_string(m_slept) +
                                         " ms, more than its bound of " +
                                         std::to_string(m_sleepBound) + " ms");
}

}  // namespace fuzz
