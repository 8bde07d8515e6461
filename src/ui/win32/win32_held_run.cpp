/*
 * Keeps a dialog's thread dispatching messages while a piece of work runs on a second thread. Run
 * starts that thread and enters WaitForWork, which sleeps until the thread ends, a call is queued
 * or a message arrives, then runs the queued calls and lets Pump dispatch what Refused does not
 * drop. CallOnUiThread is the way back from the work: it puts a Call into the shared queue under
 * g_lock, wakes the loop and, if asked, waits for the call's event.
 */
#include "ui/win32/win32_held_run.h"

#include "platform/interruption.h"

#include <atomic>
#include <deque>
#include <memory>

namespace ui::win32 {

// Shared by the loop and the waiting thread; whichever lets go last closes the event.
struct HeldRun::Call {
    std::function<void()> call;
    HANDLE done = nullptr;   // set after the call; nullptr when nobody waits
    std::atomic<bool> running{false};
    ~Call() {
        if (done != nullptr) {
            ::CloseHandle(done);
        }
    }
};

namespace {

HeldRun* g_current = nullptr;
CRITICAL_SECTION g_lock;
bool g_lockMade = false;
std::deque<std::shared_ptr<HeldRun::Call>>* g_queue = nullptr;

// Sees posted messages only, as sent ones go to the window procedure from inside PeekMessageA.
// Alt+F4 falls in the first range, which includes WM_SYSKEYDOWN.
bool IsInput(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) || message == WM_CONTEXTMENU ||
           message == WM_CLOSE || message == WM_COMMAND || message == WM_SYSCOMMAND;
}

}  // namespace

HeldRun::HeldRun(HWND dialog)
    : m_dialog(dialog), m_callsWaiting(::CreateEventA(nullptr, FALSE, FALSE, nullptr)),
      m_uiThread(::GetCurrentThreadId()) {
    if (!g_lockMade) {
        ::InitializeCriticalSection(&g_lock);
        g_lockMade = true;
    }
    g_queue = new std::deque<std::shared_ptr<Call>>;
    g_current = this;
}

HeldRun::~HeldRun() {
    ::EnterCriticalSection(&g_lock);
    g_current = nullptr;
    delete g_queue;
    g_queue = nullptr;
    ::LeaveCriticalSection(&g_lock);
    if (m_thread != nullptr) {
        ::CloseHandle(m_thread);
    }
    ::CloseHandle(m_callsWaiting);
}

HeldRun* HeldRun::Current() { return g_current; }

DWORD WINAPI HeldRun::ThreadMain(LPVOID self) {
    (*static_cast<HeldRun*>(self)->m_work)();
    return 0;
}

void HeldRun::Run(const std::function<void()>& work) {
    // Set before the thread exists, as ThreadMain may read it at once.
    m_work = &work;
    m_thread = ::CreateThread(nullptr, 0, &HeldRun::ThreadMain, this, 0, nullptr);
    if (m_thread == nullptr) {
        work();   // no thread to be had: as before, without the loop
        return;
    }
    WaitForWork();
}

bool HeldRun::WorkDone() const {
    return m_thread == nullptr || ::WaitForSingleObject(m_thread, 0) == WAIT_OBJECT_0;
}

void HeldRun::WaitForWork() {
    if (m_thread == nullptr) {
        return;
    }
    for (;;) {
        // The thread comes first because the lowest signalled handle is the one reported. It stays
        // signalled after its end, so a loop nested in a handler and the outer one both return.
        HANDLE handles[2] = {m_thread, m_callsWaiting};
        // MWMO_INPUTAVAILABLE also wakes for messages an earlier peek saw but left in the queue;
        // without it the loop could sleep over them.
        const DWORD woken = ::MsgWaitForMultipleObjectsEx(2, handles, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        RunQueuedCalls();
        if (woken == WAIT_OBJECT_0) {
            RunQueuedCalls();
            return;
        }
        Pump();
    }
}

void HeldRun::Pump() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // For the loop that runs after ours.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            // The next peek would take the reposted WM_QUIT again, without end.
            return;
        }
        if (Refused(msg)) {
            continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

bool HeldRun::Refused(const MSG& msg) const {
    if (msg.hwnd == nullptr || !IsInput(msg.message)) {
        return false;
    }
    // A message box owned by the dialog is no child of it, so its input passes.
    return msg.hwnd == m_dialog || ::IsChild(m_dialog, msg.hwnd);
}

void HeldRun::RunQueuedCalls() {
    for (;;) {
        // The lock is released before the call runs, so the work can queue more meanwhile.
        std::shared_ptr<Call> next;
        ::EnterCriticalSection(&g_lock);
        if (g_queue != nullptr && !g_queue->empty()) {
            next = g_queue->front();
            g_queue->pop_front();
        }
        ::LeaveCriticalSection(&g_lock);
        if (next == nullptr) {
            return;
        }
        next->running = true;
        next->call();
        if (next->done != nullptr) {
            ::SetEvent(next->done);
        }
    }
}

void HeldRun::CallOnUiThread(const std::function<void()>& call, bool wait) {
    if (!g_lockMade) {
        call();
        return;
    }
    ::EnterCriticalSection(&g_lock);
    HeldRun* run = g_current;
    if (run == nullptr || ::GetCurrentThreadId() == run->m_uiThread) {
        ::LeaveCriticalSection(&g_lock);
        call();
        return;
    }
    auto queued = std::make_shared<Call>();
    queued->call = call;
    queued->done = wait ? ::CreateEventA(nullptr, TRUE, FALSE, nullptr) : nullptr;
    g_queue->push_back(queued);
    ::SetEvent(run->m_callsWaiting);
    ::LeaveCriticalSection(&g_lock);
    if (queued->done == nullptr) {
        return;
    }
    // A call that runs a box waits for the user; after an interruption the
    // work goes on to its safe ending without it (the end of the session
    // may wait for the work from inside the box's loop).
    while (::WaitForSingleObject(queued->done, 50) == WAIT_TIMEOUT) {
        if (queued->running && platform::Interrupted()) {
            return;
        }
    }
}

}  // namespace ui::win32
