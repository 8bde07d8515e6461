// Applies ui::KeyGate to the key events of Enter, Return, Space and Escape
// where they enter the application from the window system: at the window,
// before any widget sees them. Filters the application it is made in.
#pragma once

#include "ui/key_gate.h"

#include <QObject>

namespace ui {

class QtKeyFilter final : public QObject {
public:
    QtKeyFilter();

    void BoxShown() { m_gate.BoxShown(); }
    void BoxClosed() { m_gate.BoxClosed(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Release {
        int key;
        quint64 time;
    };

    KeyGate m_gate;
    Release m_lastRelease{0, 0};
};

}  // namespace ui
