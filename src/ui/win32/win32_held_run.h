// A handler's long work on a thread of its own while the dialog stays
// alive (Backend::RunHeld): the user-interface thread keeps dispatching
// what is no input (paint, activation, WM_NULL and other sent messages,
// timers) and drops the keyboard and mouse messages, WM_CLOSE, WM_COMMAND
// and WM_SYSCOMMAND posted to the dialog and its controls. The work's calls
// to the user-interface thread run from the same loop.
#pragma once

#include "ui/user_types.h"

#include <functional>

namespace ui::win32 {

class HeldRun {
public:
    explicit HeldRun(HWND dialog);
    ~HeldRun();
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;

    // Runs `work` on another thread and the loop here until it has returned.
    void Run(const std::function<void()>& work);
    // Runs the loop until the work has returned, from a handler called by
    // the loop (the end of the session waits so).
    void WaitForWork();
    bool WorkDone() const;

    // From the work: runs `call` by the loop, returning after it (`wait`)
    // or at once. On the user-interface thread, or without a held run:
    // calls it here. After an interruption, a call that is running is no
    // longer waited for: what it refers to must outlive the work.
    static void CallOnUiThread(const std::function<void()>& call, bool wait);

    // The held run in progress; nullptr if none.
    static HeldRun* Current();

    // A call queued for the loop.
    struct Call;

private:
    static DWORD WINAPI ThreadMain(LPVOID self);
    void Pump();
    void RunQueuedCalls();
    bool Refused(const MSG& msg) const;

    HWND m_dialog;
    const std::function<void()>* m_work = nullptr;
    HANDLE m_thread = nullptr;
    HANDLE m_callsWaiting;   // auto-reset: a call was queued
    DWORD m_uiThread;
};

}  // namespace ui::win32
