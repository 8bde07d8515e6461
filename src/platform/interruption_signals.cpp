// SIGTERM, SIGHUP and SIGINT outside Windows. The handler only touches
// lock-free atomics and calls async-signal-safe functions: write, alarm,
// _exit. A request writes a byte into a pipe that the clock's Sleep polls,
// so that a wait ends at once; alarm bounds the safe ending.
#include "platform/interruption.h"
#include "platform/interruption_detail.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>

namespace platform {

namespace {

int g_wakeRead = -1;
int g_wakeWrite = -1;
// Standard error as it was at the start: a library's messages may be
// captured from fd 2 while a run goes.
int g_stderr = STDERR_FILENO;
const char* g_name = "";

// Builds "<name>: <parts...>\n" in a fixed buffer and writes it to standard
// error, in a signal handler too.
void WriteLine(std::initializer_list<const char*> parts) noexcept {
    char line[512];
    std::size_t used = 0;
    const auto append = [&](const char* text) {
        for (; text != nullptr && *text != '\0' && used + 1 < sizeof line; ++text) line[used++] = *text;
    };
    append(g_name);
    append(": ");
    for (const char* part : parts) append(part);
    line[used++] = '\n';
    for (std::size_t done = 0; done < used;) {
        const ssize_t n = ::write(g_stderr, line + done, used - done);
        if (n <= 0 && errno != EINTR) return;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
}

Interruption FromSignal(int signal) noexcept {
    switch (signal) {
    case SIGHUP: return Interruption::Hangup;
    case SIGINT: return Interruption::Interrupt;
    default: return Interruption::Terminate;
    }
}

const char kMayBeInAdjustmentMode[] = "; the printer may still be in adjustment mode: switch it off and on";

void OnSignal(int signal) {
    const int savedErrno = errno;
    const Interruption cause = FromSignal(signal);
    int none = 0;
    const bool first = detail::g_cause.compare_exchange_strong(none, static_cast<int>(cause));
    if (!first) {
        WriteLine({InterruptionName(cause), " during the safe ending after ",
                   InterruptionName(static_cast<Interruption>(none)), ": ended at once", kMayBeInAdjustmentMode});
        ::_exit(InterruptionExitStatus(cause));
    }
    if (detail::g_runs.load() == 0) {
        WriteLine({"ended by ", InterruptionName(cause)});
        ::_exit(InterruptionExitStatus(cause));
    }
    detail::WakeSleepers();
    ::alarm((kSafeEndingMs + 999) / 1000);
    errno = savedErrno;
}

void OnSafeEndingTooLong(int) {
    const Interruption cause = PendingInterruption();
    WriteLine({"the safe ending after ", InterruptionName(cause), " took longer than 3 s: ended",
               kMayBeInAdjustmentMode});
    ::_exit(InterruptionExitStatus(cause));
}

void Handle(int signal, void (*handler)(int), bool keepIgnored = true) {
    struct sigaction previous {};
    if (keepIgnored && ::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
        return;  // ignored by whoever started us (nohup, a background job): it stays so
    }
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGALRM);
    action.sa_flags = SA_RESTART;  // the library's transfers go on undisturbed
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

namespace detail {

void WakeSleepers() noexcept {
    if (g_wakeWrite >= 0) {
        const char byte = 1;
        (void)!::write(g_wakeWrite, &byte, 1);
    }
}

void ClearWake() noexcept {
    char bytes[64];
    while (g_wakeRead >= 0 && ::read(g_wakeRead, bytes, sizeof bytes) > 0) {
    }
}

void OnRunStart() noexcept {}

void OnRunOver() noexcept {}

void InstallHandlers(const char* name) {
    g_name = name;
    if (g_wakeRead < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            g_wakeRead = fds[0];
            g_wakeWrite = fds[1];
        }
    }
    if (g_stderr == STDERR_FILENO) {
        const int copy = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (copy >= 0) g_stderr = copy;
    }
    if (Interrupted()) WakeSleepers();
    Handle(SIGALRM, OnSafeEndingTooLong, false);
    Handle(SIGTERM, OnSignal);
    Handle(SIGHUP, OnSignal);
    Handle(SIGINT, OnSignal);
}

void EndProcess(int status) noexcept { ::_exit(status); }

}  // namespace detail

int InterruptionWakeFd() noexcept { return g_wakeRead; }

}  // namespace platform
