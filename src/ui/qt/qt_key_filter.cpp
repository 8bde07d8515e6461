#include "ui/qt/qt_key_filter.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace ui {

namespace {

bool PressesButtons(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Escape;
}

}  // namespace

QtKeyFilter::QtKeyFilter() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
    }
}

bool QtKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // A key event reaches the window once, then each widget it propagates to.
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWindowType()) {
        return false;
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (!PressesButtons(key->key())) {
        return false;
    }
    const int code = key->key();
    const quint64 time = key->timestamp();
    if (type == QEvent::KeyRelease) {
        m_lastRelease = Release{code, time};
        return !m_gate.PassRelease(code, key->isAutoRepeat());
    }
    // X11 repeats a key held down as a release and a press of the same
    // time; Qt marks the pair as a repeat only if the press has already
    // arrived when it takes the release, which a busy thread can miss.
    const bool pairedWithRelease = time != 0 && m_lastRelease.key == code && m_lastRelease.time == time;
    m_lastRelease = Release{0, 0};
    return !m_gate.PassPress(code, key->isAutoRepeat() || pairedWithRelease);
}

}  // namespace ui
