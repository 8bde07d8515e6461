// Keeps the PC from sleeping while one lives: SetThreadExecutionState on
// Windows; on Linux a logind inhibitor (sleep and shutdown, delay mode)
// taken over the system bus, through libsystemd's sd-bus when the system
// has it. Without logind or libsystemd there is none, and no error.
#pragma once

namespace platform {

class SleepInhibitor {
public:
    SleepInhibitor();
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    // Whether the system took the request.
    bool Held() const { return m_held; }

private:
    bool m_held = false;
#ifndef _WIN32
    int m_fd = -1;  // logind's inhibitor lasts while this is open
#endif
};

// What the inhibitor says to logind and to the user's desktop.
constexpr const char kInhibitorWho[] = "RX-8140KT colour sensor adjustment";
constexpr const char kInhibitorWhy[] = "The printer's colour sensor is being adjusted";

}  // namespace platform
