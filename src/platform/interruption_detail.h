// What the shared part of the interruption (interruption.cpp) needs from
// each platform's handlers.
#pragma once

#include <atomic>

namespace platform::detail {

// The pending cause (an Interruption) and the runs in progress.
extern std::atomic<int> g_cause;
extern std::atomic<int> g_runs;

// Async-signal-safe: wakes the waits that sleep on the request.
void WakeSleepers() noexcept;
void ClearWake() noexcept;
// The first run in progress began; a run ended (the count says whether it
// was the last).
void OnRunStart() noexcept;
void OnRunOver() noexcept;
void InstallHandlers(const char* name);
[[noreturn]] void EndProcess(int status) noexcept;

}  // namespace platform::detail
