// The message box of the Qt backend. Its text breaks lines where the text
// does ("\n") and nowhere else, and it stands centred over its owner.
#pragma once

#include <QDialog>
#include <QPixmap>

class QLabel;
class QPushButton;

namespace ui {

class QtMessageBox final : public QDialog {
public:
    // `icon`: the type's icon, null for none.
    QtMessageBox(const QString& caption, const QString& text, const QPixmap& icon, QWidget* owner);

    // New caption, text and icon, for a box that is shown again.
    void SetContent(const QString& caption, const QString& text, const QPixmap& icon);

    QLabel* IconLabel() const { return m_icon; }
    QLabel* TextLabel() const { return m_text; }
    QPushButton* OkButton() const { return m_ok; }

private:
    QLabel* m_icon;
    QLabel* m_text;
    QPushButton* m_ok;
};

}  // namespace ui
