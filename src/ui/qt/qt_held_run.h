// A handler's long work on a thread of its own while the dialog's window
// stays alive (Backend::RunHeld): the thread that runs the event loop keeps
// painting, activating and answering the window manager, and the user's
// input to the dialog is dropped until the work has returned.
#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>

class QWidget;

namespace ui {

class QtHeldRun final : public QObject {
public:
    // Drops the input to `window` and what lies in it, from now until the
    // object goes.
    explicit QtHeldRun(QWidget* window);
    ~QtHeldRun() override;
    QtHeldRun(const QtHeldRun&) = delete;
    QtHeldRun& operator=(const QtHeldRun&) = delete;

    // Runs `work` on another thread and the event loop here until it has
    // returned; what `work` throws is thrown here.
    void Run(const std::function<void()>& work);

    // The end of the session during the run, from the session manager's
    // commit request; `mayCancel` when it lets the program cancel it (it
    // allows interaction). Returns true when the end is to be cancelled:
    // the run goes on to its box. Otherwise the run is interrupted, and
    // this returns after the work has (bounded by the safe ending's time,
    // as a box of the run open under this call holds the work).
    bool OnSessionEnd(bool mayCancel);

    // Runs `call` on the event loop's thread (at once when called there),
    // returning after it (`wait`) or at once.
    static void CallOnUiThread(const std::function<void()>& call, bool wait);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsHeld(QObject* watched) const;

    QPointer<QWidget> m_window;
    std::atomic<bool> m_workDone{false};
};

}  // namespace ui
