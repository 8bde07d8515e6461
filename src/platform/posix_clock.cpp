// GetTickCount and Sleep outside Windows, behind the clock seam.
#include "platform/interruption.h"
#include "platform/platform.h"

#include <poll.h>

#include <cerrno>
#include <ctime>

namespace {

DWORD MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned long long ms =
        static_cast<unsigned long long>(now.tv_sec) * 1000ull + static_cast<unsigned long long>(now.tv_nsec) / 1000000ull;
    return static_cast<DWORD>(ms);  // wraps at 2^32 ms
}

class RealClock final : public platform::Clock {
public:
    DWORD Tick() override { return MonotonicMs(); }

    void Sleep(DWORD milliseconds) override {
        const int wake = platform::InterruptionWakeFd();
        if (wake < 0) {
            timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
            // nanosleep writes the unslept time back into left, so a signal only resumes the wait
            // and never shortens it.
            while (nanosleep(&left, &left) != 0 && errno == EINTR) {
            }
            return;
        }
        // Until the time is up or an interruption is requested.
        const DWORD start = MonotonicMs();
        for (;;) {
            // Unsigned subtraction stays right across the tick wrap: start 0xFFFFFFF0 and now 0x10
            // give 32 ms passed.
            const DWORD passed = MonotonicMs() - start;
            if (passed >= milliseconds || platform::Interrupted()) return;
            pollfd fd{wake, POLLIN, 0};
            const DWORD left = milliseconds - passed;
            // poll takes an int, and a negative timeout would wait forever, so long waits are cut
            // to 0x7FFFFFFF and the loop continues; a timeout or a signal (EINTR) leads to a fresh
            // check of the time left.
            if (poll(&fd, 1, left > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(left)) > 0) return;
        }
    }
};

RealClock g_realClock;
platform::Clock* g_clock = &g_realClock;

}  // namespace

platform::Clock* platform::SetClock(Clock* clock) {
    Clock* previous = g_clock;
    // Null maps to the real clock, so g_clock always points at one.
    g_clock = clock != nullptr ? clock : &g_realClock;
    return previous;
}

DWORD GetTickCount() { return g_clock->Tick(); }

void Sleep(DWORD milliseconds) { g_clock->Sleep(milliseconds); }
