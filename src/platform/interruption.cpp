// The interruption request and the runs in progress, shared by both
// platforms' handlers (interruption_signals.cpp, interruption_console.cpp).
#include "platform/interruption.h"

#include "platform/interruption_detail.h"
#include "platform/sleep_inhibitor.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace platform {

namespace detail {

// 0 is Interruption::None. A cause is stored only over 0, here and in the handlers, so the first
// one stays until ClearInterruption.
std::atomic<int> g_cause{0};
std::atomic<int> g_runs{0};

static_assert(std::atomic<int>::is_always_lock_free, "the handlers use the flags from a signal handler");

}  // namespace detail

namespace {

const char* g_programName = "";

// Held from the first run in progress to the end of the last one.
std::unique_ptr<SleepInhibitor> g_inhibitor;

}  // namespace

// The exchange succeeds only while no cause is pending: an Interrupt after a Terminate finds 15,
// changes nothing and wakes nobody.
void RequestInterruption(Interruption cause) noexcept {
    int none = 0;
    if (cause != Interruption::None &&
        detail::g_cause.compare_exchange_strong(none, static_cast<int>(cause))) {
        detail::WakeSleepers();
    }
}

Interruption PendingInterruption() noexcept { return static_cast<Interruption>(detail::g_cause.load()); }

void ClearInterruption() noexcept {
    detail::g_cause.store(0);
    detail::ClearWake();
}

const char* InterruptionName(Interruption cause) noexcept {
    switch (cause) {
    case Interruption::None: break;
    case Interruption::Hangup: return "SIGHUP";
    case Interruption::Interrupt: return "SIGINT";
    case Interruption::Terminate: return "SIGTERM";
    case Interruption::ConsoleClose: return "the closing of the console window";
    case Interruption::ConsoleLogoff: return "the user's logoff";
    case Interruption::ConsoleShutdown: return "the system's shutdown";
    case Interruption::SessionEnd: return "the end of the session";
    }
    return "nothing";
}

// A closed console gives 129 like SIGHUP, Ctrl+C 130, and logoff, shutdown or session end 143 like
// SIGTERM.
int InterruptionExitStatus(Interruption cause) noexcept {
    switch (cause) {
    case Interruption::None: return 0;
    case Interruption::Hangup:
    case Interruption::ConsoleClose: return 128 + 1;
    case Interruption::Interrupt: return 128 + 2;
    case Interruption::Terminate:
    case Interruption::ConsoleLogoff:
    case Interruption::ConsoleShutdown:
    case Interruption::SessionEnd: return 128 + 15;
    }
    // Reached only by a value outside the enum.
    return 128 + 15;
}

RunInProgress::RunInProgress() {
    // The count goes up first, so an interruption during the setup already finds a run and gets
    // the safe ending. fetch_add returns the old count: a nested run sees 1 or more and skips the
    // setup.
    if (detail::g_runs.fetch_add(1) == 0) {
        detail::OnRunStart();
        g_inhibitor = std::make_unique<SleepInhibitor>();
    }
}

RunInProgress::~RunInProgress() {
    if (detail::g_runs.load() == 1) {
        g_inhibitor.reset();
    }
    // The count must drop before OnRunOver: on Windows that sets its event only when it reads 0,
    // and the console handler would otherwise wait out its whole bound.
    detail::g_runs.fetch_sub(1);
    detail::OnRunOver();
}

bool IsRunInProgress() noexcept { return detail::g_runs.load() > 0; }

void InstallInterruptionHandlers(const char* name) {
    g_programName = name != nullptr ? name : "";
    detail::InstallHandlers(g_programName);
}

void EndAfterInterruption(const char* line) {
    const Interruption cause = PendingInterruption();
    // EndProcess may end through _exit, which does not flush the stdio buffers, so output still
    // held there would be lost.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", g_programName, line);
    std::fflush(stderr);
    // With no request pending the status falls back to that of Terminate, 143, so the exit never
    // looks like success.
    detail::EndProcess(InterruptionExitStatus(cause != Interruption::None ? cause : Interruption::Terminate));
}

}  // namespace platform
