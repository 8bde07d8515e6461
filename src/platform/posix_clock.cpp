// GetTickCount and Sleep outside Windows, behind the clock seam.
#include "platform/platform.h"

#include <cerrno>
#include <ctime>

namespace {

class RealClock final : public platform::Clock {
public:
    DWORD Tick() override {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const unsigned long long ms =
            static_cast<unsigned long long>(now.tv_sec) * 1000ull +
            static_cast<unsigned long long>(now.tv_nsec) / 1000000ull;
        return static_cast<DWORD>(ms);  // wraps at 2^32 ms
    }

    void Sleep(DWORD milliseconds) override {
        timespec left{static_cast<time_t>(milliseconds / 1000),
                      static_cast<long>(milliseconds % 1000) * 1000000L};
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
};

RealClock g_realClock;
platform::Clock* g_clock = &g_realClock;

}  // namespace

platform::Clock* platform::SetClock(Clock* clock) {
    Clock* previous = g_clock;
    g_clock = clock != nullptr ? clock : &g_realClock;
    return previous;
}

DWORD GetTickCount() { return g_clock->Tick(); }

void Sleep(DWORD milliseconds) { g_clock->Sleep(milliseconds); }
