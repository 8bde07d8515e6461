#include "ui/qt/qt_held_run.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <exception>
#include <thread>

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

QtHeldRun::QtHeldRun(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }

QtHeldRun::~QtHeldRun() { qApp->removeEventFilter(this); }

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
        QMetaObject::invokeMethod(&loop, [&loop]() { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (thrown) {
        std::rethrow_exception(thrown);
    }
}

void QtHeldRun::CallOnUiThread(const std::function<void()>& call, bool wait) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() == application->thread()) {
        call();
    } else if (wait) {
        QMetaObject::invokeMethod(application, [&call]() { call(); }, Qt::BlockingQueuedConnection);
    } else {
        QMetaObject::invokeMethod(application, [call]() { call(); }, Qt::QueuedConnection);
    }
}

}  // namespace ui
