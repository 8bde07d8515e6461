// Virtual time for one fuzz input. The 32-bit tick starts where the input
// says (near its wrap, if it likes); the code's own sleeps are summed apart
// from the time the printer takes, and passing their bound is a finding.
#pragma once

#include "platform/platform.h"

#include <cstdint>

namespace fuzz {

class FuzzClock final : public platform::Clock {
public:
    FuzzClock(DWORD start, std::uint64_t sleepBoundMs);
    ~FuzzClock() override;
    FuzzClock(const FuzzClock&) = delete;
    FuzzClock& operator=(const FuzzClock&) = delete;

    DWORD Tick() override { return static_cast<DWORD>(m_start + m_elapsed); }
    void Sleep(DWORD milliseconds) override;

    // Time the printer or the library takes.
    void Advance(DWORD milliseconds) { m_elapsed += milliseconds; }

    std::uint64_t Slept() const { return m_slept; }

private:
    DWORD m_start;
    std::uint64_t m_elapsed = 0;
    std::uint64_t m_slept = 0;
    std::uint64_t m_sleepBound;
    platform::Clock* m_previous;
};

}  // namespace fuzz
