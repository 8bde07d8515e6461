/*
 * Lays out an icon, a text and one OK button in a dialog sized by its content. The constructor
 * makes the labels and fills them through SetContent, which later calls use to refill the same
 * widgets. The first box made also registers the accessibility factory.
 */
#include "ui/qt/qt_message_box.h"

#include "ui/resource_format.h"

#include <QAccessibleWidget>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

// The OK of the string table, in the language in use; "OK" if it has none.
QString OkText() {
    const StringResource* ok = Resources().FindString(kBoxOkStringId);
    return ok != nullptr && ok->text[0] != '\0' ? QString::fromUtf8(ok->text) : QStringLiteral("OK");
}

// A box is an alert to assistive technologies, as a standard message box is.
QAccessibleInterface* BoxAccessible(const QString&, QObject* object) {
    // QtMessageBox declares no Q_OBJECT, so the class name Qt passes is that of QDialog; the cast
    // tells a box from other dialogs, and null leaves those to Qt's other factories.
    auto* box = dynamic_cast<QtMessageBox*>(object);
    return box != nullptr ? new QAccessibleWidget(box, QAccessible::AlertMessage) : nullptr;
}

}  // namespace

QtMessageBox::QtMessageBox(const QString& caption, const QString& text, const QPixmap& icon, QWidget* owner)
    : QDialog(owner), m_icon(new QLabel(this)), m_text(new QLabel(this)), m_ok(new QPushButton(OkText())) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&BoxAccessible);
        return true;
    }();
    (void)factoryInstalled;
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);

    m_icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(false);   // the size follows the longest line
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SetContent(caption, text, icon);

    auto* buttons = new QDialogButtonBox(this);
    // Gives m_ok, made without a parent, to the button box, which owns it from here.
    buttons->addButton(m_ok, QDialogButtonBox::AcceptRole);
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* message = new QHBoxLayout;
    message->setSpacing(16);
    message->addWidget(m_icon, 0, Qt::AlignTop);
    message->addWidget(m_text, 1);
    auto* layout = new QVBoxLayout(this);
    // Holds the box at its size hint: it follows a new text, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(message);
    layout->addWidget(buttons);
}

void QtMessageBox::SetContent(const QString& caption, const QString& text, const QPixmap& icon) {
    setWindowTitle(caption);
    m_icon->setPixmap(icon);
    // A hidden label takes no room in the layout, so a box without an icon starts with its text.
    m_icon->setVisible(!icon.isNull());
    m_text->setText(text);
}

}  // namespace ui
