// A request to end the process while it talks to the printer: a signal, a
// console event or the end of the session. The request is a process-wide
// flag; the run's waits wake on it and the protocol's interruption gate
// lets no new command out after it but the ones the printer is owed, so the
// run leaves by its own failure path. The process then ends with one line.
#pragma once

#include <atomic>

namespace platform {

enum class Interruption : int {
    None = 0,
    Hangup = 1,      // SIGHUP: the terminal closed, the session ended
    Interrupt = 2,   // SIGINT: Ctrl+C
    Terminate = 15,  // SIGTERM: a service manager, a kill
    ConsoleClose,    // Windows: the console window was closed
    ConsoleLogoff,   // Windows: the user logs off
    ConsoleShutdown, // Windows: the system shuts down
    SessionEnd,      // the desktop session ends (the GUI's own handling)
};

// Records the request; the first one's cause is kept. Async-signal-safe and
// callable from any thread; wakes a Sleep in progress (Linux).
void RequestInterruption(Interruption cause) noexcept;
// The pending request's cause; None while there is none.
Interruption PendingInterruption() noexcept;
inline bool Interrupted() noexcept { return PendingInterruption() != Interruption::None; }
// Forgets the request (tests).
void ClearInterruption() noexcept;

// Words for a line: "SIGTERM", "the console window's closing".
const char* InterruptionName(Interruption cause) noexcept;
// The exit status after it: 128 + the signal's number; the console and
// session events count as the signal a terminal would send for them.
int InterruptionExitStatus(Interruption cause) noexcept;

// While one lives, the process talks to the printer: an interruption waits
// for the run's safe ending (bounded by kSafeEndingMs), and the PC is kept
// from sleeping. Outside of one, the handlers end the process at once.
// Nestable; not copied.
class RunInProgress {
public:
    RunInProgress();
    ~RunInProgress();
    RunInProgress(const RunInProgress&) = delete;
    RunInProgress& operator=(const RunInProgress&) = delete;
};
bool IsRunInProgress() noexcept;

// How long the safe ending may take after the first request; past it the
// handlers end the process with one line.
constexpr unsigned kSafeEndingMs = 3000;

// Installs the handlers of SIGTERM, SIGHUP and SIGINT (Linux) or of the
// console's events (Windows) for the program `name` (its lines begin with
// it; the pointer is kept). A first request during a run sets the flag and
// starts the bound; any other ends the process at once with one line and
// the exit status above.
void InstallInterruptionHandlers(const char* name);
// Ends the process after the safe ending: `line` (without its program name
// and line end) on standard error, standard streams flushed, the exit
// status of the pending request. Only when one is pending.
[[noreturn]] void EndAfterInterruption(const char* line);

#ifndef _WIN32
// Readable once a request is pending (it stays readable): for an event loop
// that wants to wake on it. -1 before InstallInterruptionHandlers.
int InterruptionWakeFd() noexcept;
#endif

}  // namespace platform
