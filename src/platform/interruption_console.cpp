// The console's events on Windows: Ctrl+C, Ctrl+Break, the closing of the
// console window, logoff and shutdown. The system calls the handler on a
// thread of its own and ends the process when a close, logoff or shutdown
// handler returns, so the handler waits there for the run's safe ending
// (bounded by kSafeEndingMs); the main thread then ends the process itself.
#include "platform/interruption.h"
#include "platform/interruption_detail.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>

namespace platform {

namespace {

const char* g_name = "";
HANDLE g_runOver = nullptr;  // manual-reset event, set while no run is in progress

void WriteLine(const char* first, const char* second, const char* third) {
    char line[512];
    std::snprintf(line, sizeof line, "%s: %s%s%s\n", g_name, first, second, third);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
}

Interruption FromEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return Interruption::Interrupt;
    case CTRL_CLOSE_EVENT: return Interruption::ConsoleClose;
    case CTRL_LOGOFF_EVENT: return Interruption::ConsoleLogoff;
    default: return Interruption::ConsoleShutdown;
    }
}

const char kMayBeInAdjustmentMode[] = "; the printer may still be in adjustment mode: switch it off and on";

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const Interruption cause = FromEvent(event);
    int none = 0;
    if (!detail::g_cause.compare_exchange_strong(none, static_cast<int>(cause))) {
        WriteLine(InterruptionName(cause), " during the safe ending: ended at once", kMayBeInAdjustmentMode);
        ExitProcess(static_cast<UINT>(InterruptionExitStatus(cause)));
    }
    if (detail::g_runs.load() == 0) {
        WriteLine("ended by ", InterruptionName(cause), "");
        ExitProcess(static_cast<UINT>(InterruptionExitStatus(cause)));
    }
    // The main thread ends the process after the safe ending; past the bound, this thread does.
    if (g_runOver == nullptr || WaitForSingleObject(g_runOver, kSafeEndingMs) != WAIT_OBJECT_0) {
        WriteLine("the safe ending after ", InterruptionName(cause), " took longer than 3 s: ended");
        ExitProcess(static_cast<UINT>(InterruptionExitStatus(cause)));
    }
    // The run is over; the main thread is on its way out.
    Sleep(kSafeEndingMs);
    ExitProcess(static_cast<UINT>(InterruptionExitStatus(cause)));
}

}  // namespace

namespace detail {

void WakeSleepers() noexcept {}

void ClearWake() noexcept {}

void OnRunStart() noexcept {
    if (g_runOver != nullptr) ResetEvent(g_runOver);
}

void OnRunOver() noexcept {
    if (g_runOver != nullptr && g_runs.load() == 0) SetEvent(g_runOver);
}

void InstallHandlers(const char* name) {
    g_name = name;
    if (g_runOver == nullptr) g_runOver = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void EndProcess(int status) noexcept { ExitProcess(static_cast<UINT>(status)); }

}  // namespace detail

}  // namespace platform
