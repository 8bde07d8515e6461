// A clock that moves only when the code under test sleeps (or a test
// advances it). Installed for its lifetime; records every sleep.
#pragma once

#include "platform/platform.h"
#include "sim/timeline.h"

#include <vector>

namespace testing_support {

class VirtualClock final : public platform::Clock {
public:
    explicit VirtualClock(DWORD start = 0, sim::Timeline* timeline = nullptr);
    ~VirtualClock() override;

    DWORD Tick() override;
    void Sleep(DWORD milliseconds) override;

    void Advance(DWORD milliseconds) { m_now += milliseconds; }
    void Set(DWORD now) { m_now = now; }
    DWORD Now() const { return m_now; }
    const std::vector<DWORD>& Sleeps() const { return m_sleeps; }

private:
    DWORD m_now;
    sim::Timeline* m_timeline;
    std::vector<DWORD> m_sleeps;
    platform::Clock* m_previous;
};

}  // namespace testing_support
