/*
 * Keeps a dialog painting while its handler's work runs on a worker thread. An event filter on the
 * application swallows the user's input to that one window for the object's lifetime, while Run
 * spins a local event loop that the worker ends when the work returns. The atomic m_workDone links
 * the worker to OnSessionEnd, which can be called from inside that loop and may wait there for the
 * work to finish.
 */
#include "ui/qt/qt_held_run.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSessionManager>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <exception>
#include <thread>

#include "platform/interruption.h"

namespace ui {

namespace {

// What the user does to a window; everything else (paint, expose,
// activation, the window manager's ping, timers) goes on.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

}  // namespace

QtHeldRun::QtHeldRun(QWidget* window) : m_window(window) {
    qApp->installEventFilter(this);
#if QT_CONFIG(sessionmanager)
    // Cancelled where the session manager lets the program ask the user
    // (the logout is then tried again after the run); where it does not,
    // the session ends, and the printer gets its safe ending first.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (OnSessionEnd(manager.allowsInteraction())) {
            manager.cancel();
        }
    });
#endif
}

QtHeldRun::~QtHeldRun() { qApp->removeEventFilter(this); }

// A box opened over the held window is its own window(), so it doesn't match and still takes
// input. The native QWindow is matched too, since input reaches it before any widget.
bool QtHeldRun::IsHeld(QObject* watched) const {
    if (m_window.isNull()) {
        return false;
    }
    if (watched->isWidgetType()) {
        return static_cast<QWidget*>(watched)->window() == m_window.data();
    }
    return watched->isWindowType() && watched == m_window->windowHandle();
}

bool QtHeldRun::eventFilter(QObject* watched, QEvent* event) {
    if (!IsUserInput(event->type()) || !IsHeld(watched)) {
        return false;
    }
    // A close request left accepted would close the window all the same.
    event->ignore();
    return true;
}

void QtHeldRun::Run(const std::function<void()>& work) {
    QEventLoop loop;
    std::exception_ptr thrown;
    std::thread worker([&]() {
        try {
            work();
        } catch (...) {
            thrown = std::current_exception();
        }
        // Set before the quit is posted, and never set back, so one object serves one run.
        m_workDone = true;
        // Queued, so that work finishing before loop.exec() starts still ends the loop: the quit
        // waits in this thread's queue until the loop runs.
        QMetaObject::invokeMethod(&loop, [&loop]() { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    // The join comes before `thrown` is read and before `loop` goes out of scope, as the worker
    // uses both.
    worker.join();
    if (thrown) {
        std::rethrow_exception(thrown);
    }
}

bool QtHeldRun::OnSessionEnd(bool mayCancel) {
    if (mayCancel) {
        return true;
    }
    platform::RequestInterruption(platform::Interruption::SessionEnd);
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer check;
    // The worker's quit goes to Run's loop, not this one, so the flag is polled every 20 ms.
    connect(&check, &QTimer::timeout, &loop, [&]() {
        if (m_workDone || waited.elapsed() >= static_cast<qint64>(platform::kSafeEndingMs)) {
            loop.quit();
        }
    });
    check.start(20);
    if (!m_workDone) {
        loop.exec();
    }
    return false;
}

void QtHeldRun::CallOnUiThread(const std::function<void()>& call, bool wait) {
    QCoreApplication* application = QCoreApplication::instance();
    // A blocking queued call to the caller's own thread would deadlock, hence the direct call.
    if (application == nullptr || QThread::currentThread() == application->thread()) {
        call();
    } else if (wait) {
        QMetaObject::invokeMethod(application, [&call]() { call(); }, Qt::BlockingQueuedConnection);
    } else {
        // Captured by copy, as the caller may have returned before the call runs; the blocking
        // branch can keep a reference.
        QMetaObject::invokeMethod(application, [call]() { call(); }, Qt::QueuedConnection);
    }
}

}  // namespace ui
