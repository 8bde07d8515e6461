/*
 * Shows the emulated dialogs as Qt widgets and carries the framework's window calls over to them.
 * RunModal builds a DialogWindow with its controls, opens the DialogEmulation inside it and runs a
 * modal loop until EndModal stores a result. User input goes the other way, from widget events
 * into the emulation as commands or messages. Handles are object addresses, and those passed in by
 * callers are looked up among live objects first. Drawing needs a PaintContext, which exists one
 * at a time and inside a paint event. Message boxes reuse a spare box prepared after a paint.
 */
#include "ui/qt/qt_backend.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "platform/interruption.h"
#include "platform/platform.h"
#include "ui/dialog_emulation.h"
#include "ui/framework.h"
#include "ui/qt/qt_held_run.h"
#include "ui/qt/qt_message_box.h"

namespace ui {

namespace {

// Rounds to the nearest integer, halves away from zero: 7 * 6 / 4 is 10.5 and gives 11, and -7
// gives -11. The product is taken in long long so that it cannot overflow int. The rounding relies
// on a positive denominator; the callers pass 4 and 8.
int MulDiv(int number, int numerator, int denominator) {
    const long long product = static_cast<long long>(number) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : -((-product + half) / denominator));
}

// Pixels and mask are read row by row, size * size entries each. A non-zero mask entry makes the
// pixel transparent; otherwise the low four bits of the pixel pick a palette colour, whose top
// byte is replaced by full opacity.
QPixmap IconPixmap(const IconResource& resource, const IconImage& image) {
    QImage pixels(image.size, image.size, QImage::Format_ARGB32);
    for (int y = 0; y < image.size; ++y) {
        for (int x = 0; x < image.size; ++x) {
            const int i = y * image.size + x;
            const QRgb colour = image.mask[i] != 0
                                    ? qRgba(0, 0, 0, 0)
                                    : (0xFF000000u | (resource.palette[image.pixels[i] & 0x0F] & 0xFFFFFFu));
            pixels.setPixel(x, y, colour);
        }
    }
    return QPixmap::fromImage(pixels);
}

// The style's icon of a box type; false for a type without icon.
bool BoxIcon(UINT type, QStyle::StandardPixmap* icon) {
    // The icon kind sits in bits 4 to 7 of the type, so button and other flags do not disturb the
    // choice.
    switch (type & 0xF0u) {
    case 0x10u:
        *icon = QStyle::SP_MessageBoxCritical;
        return true;
    case 0x20u:
        *icon = QStyle::SP_MessageBoxQuestion;
        return true;
    case 0x30u:
        *icon = QStyle::SP_MessageBoxWarning;
        return true;
    case 0x40u:
        *icon = QStyle::SP_MessageBoxInformation;
        return true;
    default:
        return false;
    }
}

// The widget of a control of this backend: its handle is the widget's address.
QWidget* WidgetOf(const DialogEmulation::Control& control) { return reinterpret_cast<QWidget*>(control.window); }

// Centres the window, frame included, over `owner` or in the work area, and
// keeps it inside the work area.
void Place(QWidget* window, QWidget* owner) {
    // Without an owner the window is centred in the work area of the primary screen; with one, the
    // owner's screen sets the limits. The fixed rectangle stands in when there is no screen at
    // all.
    QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect around = owner != nullptr ? owner->frameGeometry() : area;
    const QRect frame = window->frameGeometry();
    QRect placed(QPoint(0, 0), frame.size());
    placed.moveCenter(around.center());
    // QRect::right() is the last pixel inside, hence the + 1. In an area from 0 to 1023, a window
    // 400 wide with a centred left edge of 800 moves to 624. The outer max wins when the window is
    // larger than the area, so its left and top edges stay in view.
    placed.moveLeft(std::max(area.left(), std::min(placed.left(), area.right() + 1 - placed.width())));
    placed.moveTop(std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height())));
    window->move(placed.topLeft());
}

}  // namespace

// ---- Dialog units ----

DialogUnits DialogUnits::FromFont(const QFont& font) {
    const QFontMetrics metrics(font);
    const int extent =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average width of the 52 letters, rounded: an extent of 390 gives 15, then 16 / 2 = 8,
    // where the plain quotient is 7.5.
    return DialogUnits{(extent / 26 + 1) / 2, metrics.height()};
}

int DialogUnits::X(int du) const { return MulDiv(du, avgCharWidth, 4); }

int DialogUnits::Y(int du) const { return MulDiv(du, charHeight, 8); }

// Position and size are rounded separately, so a right edge can differ by a pixel from the
// converted sum: at a character width of 6, X(1) + X(1) is 4 but X(2) is 3.
QRect DialogUnits::Rect(int x, int y, int cx, int cy) const { return QRect(X(x), Y(y), X(cx), Y(cy)); }

// ---- Icons and paint contexts ----

struct QtBackend::Icon {
    UINT id;
    // Holds all images of the resource, for the window icon.
    QIcon icon;
    // The resource's first image, which DrawIcon and the icon controls use.
    QPixmap large;
};

// The object behind an HDC. Its painter works on the dialog widget itself, which Qt allows only
// during a paint event, so it must be destroyed before that event returns.
struct QtBackend::PaintContext {
    DialogWindow* window;
    QPainter painter;
    explicit PaintContext(DialogWindow* w);
};

// ---- The dialog window ----

class QtBackend::DialogWindow final : public QDialog {
public:
    // The owner's widget becomes the Qt parent, which also keeps this dialog above it. The
    // emulation is a member, so references to it end with the window.
    DialogWindow(QtBackend* backend, CDialog* dialog, const DialogTemplate& tmpl, HWND owner,
                 QWidget* ownerWidget)
        : QDialog(ownerWidget), m_backend(backend), m_emulation(dialog, tmpl, owner) {}

    // Opens up QWidget's protected focus step for Send.
    void MoveFocus(bool next) { focusNextPrevChild(next); }

    // Offers the system-menu items as a context menu at `where`.
    void ShowSystemMenu(const QPoint& where) {
        if (m_emulation.Menu().empty()) {
            return;
        }
        QMenu menu(this);
        for (const MenuItem& item : m_emulation.Menu()) {
            if ((item.flags & MF_SEPARATOR) != 0) {
                menu.addSeparator();
            } else {
                QAction* action = menu.addAction(QString::fromStdString(item.text));
                // The command id travels in the action's data, so the choice can be sent on
                // without mapping the action back to its menu item.
                action->setData(QVariant::fromValue(static_cast<qulonglong>(item.id)));
            }
        }
        // Blocks in a loop of its own and returns null when the menu is dismissed. The actions
        // belong to the menu, which is still in scope when the data is read.
        QAction* chosen = menu.exec(where);
        if (chosen != nullptr) {
            m_emulation.SystemCommand(static_cast<UINT_PTR>(chosen->data().toULongLong()));
        }
    }

    QtBackend* m_backend;
    DialogEmulation m_emulation;
    // True while WM_PAINT is being delivered from paintEvent; BeginPaint refuses to make a painter
    // otherwise.
    bool m_inPaint = false;

protected:
    // Both ends of a QDialog go through the dialog's map, as its buttons do.
    void accept() override { m_emulation.Command(IDOK); }
    // Escape.
    void reject() override { m_emulation.Command(IDCANCEL); }

    // The close box and Alt+F4 reach the dialog as the system command.
    void closeEvent(QCloseEvent* event) override {
        // Qt must not close the window by itself: SC_CLOSE lets the dialog decide, and closing
        // then goes through EndModal. Once the dialog has ended, a further close request sends no
        // command.
        event->ignore();
        if (!m_emulation.Ended()) {
            m_emulation.SystemCommand(SC_CLOSE);
        }
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        ShowSystemMenu(event->globalPos());
        event->accept();
    }

    void keyPressEvent(QKeyEvent* event) override {
        const bool menuKey = event->key() == Qt::Key_Menu;
        if (menuKey || (event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier) != 0)) {
            event->accept();
            // A keyboard request has no mouse position, so the menu opens at the centre of the
            // focused control, or of the dialog if nothing has the focus.
            QWidget* anchor = focusWidget() != nullptr ? focusWidget() : this;
            ShowSystemMenu(anchor->mapToGlobal(anchor->rect().center()));
            return;
        }
        // QDialog handles the rest, among it Escape, which arrives in reject() and becomes
        // IDCANCEL.
        QDialog::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent*) override {
        // The flag brackets the delivery, so a handler's BeginPaint succeeds just here.
        // DialogPainted comes last, when the handler has finished drawing, and may schedule the
        // spare message box.
        m_inPaint = true;
        m_emulation.Deliver(WM_PAINT, 0, 0);
        m_inPaint = false;
        m_backend->DialogPainted(this);
    }
};

QtBackend::PaintContext::PaintContext(DialogWindow* w) : window(w), painter(w) {}

// ---- QtBackend ----

QtBackend::QtBackend() = default;

QtBackend::~QtBackend() {
    // The notifier goes before the listening stops, so that Qt does not go on watching a
    // descriptor that is being given up.
    m_activationNotifier.reset();
    platform::StopListeningForActivation(m_activationFd, m_activationTitle.c_str());
}

void QtBackend::AcceptActivationRequests(const char* title) {
    // Listening starts once; a second call keeps the first title. After a failure the descriptor
    // stays negative, so a later call tries again.
    if (m_activationFd >= 0) {
        return;
    }
    m_activationFd = platform::ListenForActivation(title);
    if (m_activationFd < 0) {
        return;   // the tool runs on; a second copy only cannot bring it forward
    }
    m_activationTitle = title;
    // The lambda below uses this object. That holds because the notifier is a member and the
    // destructor drops it first.
    m_activationNotifier = std::make_unique<QSocketNotifier>(m_activationFd, QSocketNotifier::Read);
    QObject::connect(m_activationNotifier.get(), &QSocketNotifier::activated, qApp, [this]() {
        if (platform::TakeActivationRequests(m_activationFd)) {
            BringToFront();
        }
    });
}

void QtBackend::ActivateRunningCopy(const char* title) { platform::RequestActivation(title); }

// The main dialog (the one without owner), then a box or dialog open over
// it, raised and activated. On Wayland the compositor decides whether the
// activation is granted.
void QtBackend::BringToFront() {
    QWidget* main = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = dynamic_cast<DialogWindow*>(widget);
        // Other top-level widgets, dialogs of another backend, owned dialogs and hidden ones are
        // passed over.
        if (dialog != nullptr && dialog->m_backend == this && dialog->parentWidget() == nullptr &&
            dialog->isVisible()) {
            main = dialog;
            break;
        }
    }
    if (main == nullptr) {
        return;
    }
    QWidget* over = QApplication::activeModalWidget();
    // The main dialog comes first and the modal window second, so the latter ends up on top and
    // active. When the main dialog is itself the active modal window, the second entry is null and
    // skipped.
    for (QWidget* window : {main, over != main ? over : nullptr}) {
        if (window == nullptr) {
            continue;
        }
        // Raising alone does not bring back a minimised window.
        if (window->isMinimized()) {
            window->showNormal();
        }
        window->raise();
        window->activateWindow();
    }
}

QFont QtBackend::DialogFont() const { return QApplication::font(); }

// Compares the handle with the addresses of live top-level widgets and does not dereference it, so
// a handle that matches none gives nullptr. The cast and the backend check then keep out message
// boxes, foreign widgets and dialogs of another backend.
QtBackend::DialogWindow* QtBackend::DialogOf(HWND window) const {
    if (window == nullptr) {
        return nullptr;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (HandleOf<HWND>(widget) == window) {
            auto* dialog = dynamic_cast<DialogWindow*>(widget);
            if (dialog != nullptr && dialog->m_backend == this) {
                return dialog;
            }
        }
    }
    return nullptr;
}

// Resolves dialogs and controls alike. Controls are child widgets and do not appear among the
// top-level ones, so they are found through the control lists of this backend's dialogs.
QWidget* QtBackend::Widget(HWND window) const {
    if (DialogWindow* dialog = DialogOf(window)) {
        return dialog;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = dynamic_cast<DialogWindow*>(widget);
        if (dialog == nullptr || dialog->m_backend != this) {
            continue;
        }
        for (const DialogEmulation::Control& control : dialog->m_emulation.Controls()) {
            if (control.window == window) {
                return WidgetOf(control);
            }
        }
    }
    return nullptr;
}

const QtBackend::Icon* QtBackend::IconOf(HICON icon) const {
    for (const auto& entry : m_icons) {
        if (HandleOf<HICON>(entry.second.get()) == icon) {
            return entry.second.get();
        }
    }
    return nullptr;
}

// Maps a control's handle to the dialog that holds it, so either can serve as an owner. Null and
// unknown handles give nullptr, which means no owner.
QWidget* QtBackend::TopLevel(HWND window) const {
    QWidget* widget = Widget(window);
    return widget != nullptr ? widget->window() : nullptr;
}

// The controls must be added before Open, which picks the initial focus among them. If the dialog
// ends during Open, it is not shown and its result is returned directly.
INT_PTR QtBackend::RunModal(CDialog* dialog, const DialogTemplate& tmpl, HWND owner) {
    QWidget* ownerWidget = TopLevel(owner);
    DialogWindow* window = NewDialogWindow(dialog, tmpl, owner, ownerWidget);
    AddControls(window, tmpl);
    DialogEmulation& emulation = window->m_emulation;
    const DialogEmulation::Control* first = emulation.Open(
        HandleOf<HWND>(window), [](HWND control) { return reinterpret_cast<QWidget*>(control)->isEnabled(); });
    QWidget* initialFocus = first != nullptr ? WidgetOf(*first) : nullptr;

    Place(window, ownerWidget);
    if (!emulation.Ended()) {
        ShowAndRun(window, ownerWidget, initialFocus);
    }
    // What EndDialog set, also when initialisation already ended the dialog.
    const INT_PTR result = emulation.Result();
    // The emulation lives inside the window, so its result is read and it is closed before the
    // window is deleted.
    emulation.Close();
    delete window;
    return result;
}

// The window of the template, without its controls.
QtBackend::DialogWindow* QtBackend::NewDialogWindow(CDialog* dialog, const DialogTemplate& tmpl, HWND owner,
                                                    QWidget* ownerWidget) {
    auto* window = new DialogWindow(this, dialog, tmpl, owner, ownerWidget);
    // RunModal deletes the window itself, after reading the result; deletion on close would take
    // the emulation away too early.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(QString::fromUtf8(tmpl.title != nullptr ? tmpl.title : ""));
    // CustomizeWindowHint turns off the default title-bar buttons, so the close button appears
    // only for a template with WS_SYSMENU.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if ((tmpl.style & WS_SYSMENU) != 0) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    window->setWindowFlags(flags);
    window->setSizeGripEnabled(false);

    const QFont font = DialogFont();
    window->setFont(font);
    const DialogUnits units = DialogUnits::FromFont(font);
    // The template size is the client area in dialog units; fixing it keeps the controls, which
    // have absolute positions, matched to the window.
    window->setFixedSize(units.X(tmpl.cx), units.Y(tmpl.cy));
    return window;
}

// The controls, in the template's order, which is also the tab order.
void QtBackend::AddControls(DialogWindow* window, const DialogTemplate& tmpl) {
    // Must use the same font as NewDialogWindow, or the controls would not fit the window's size.
    const DialogUnits units = DialogUnits::FromFont(DialogFont());
    QWidget* previous = nullptr;
    for (std::size_t i = 0; i < tmpl.controlCount; ++i) {
        const ControlTemplate& c = tmpl.controls[i];
        QWidget* widget = NewControl(window, c, units.Rect(c.x, c.y, c.cx, c.cy));
        const bool tabStop = (c.style & WS_TABSTOP) != 0;
        widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
        if ((c.style & WS_DISABLED) != 0) {
            widget->setEnabled(false);
        }
        // Links each tab stop to the one before it; controls without WS_TABSTOP stay out of the
        // chain.
        if (tabStop) {
            if (previous != nullptr) {
                QWidget::setTabOrder(previous, widget);
            }
            previous = widget;
        }
        // From here on the widget's address is the control's handle, by which Widget and the
        // emulation find it.
        window->m_emulation.AddControl(c, HandleOf<HWND>(widget));
    }
    // Waits until the loop is done, because a frame may come before the text inside it in the
    // template.
    NameFrames(window);
}

// A frame has no text of its own; screen readers would call it "frame". It
// takes the first line of the first static text inside it ("Note").
void QtBackend::NameFrames(DialogWindow* window) {
    const std::vector<DialogEmulation::Control>& controls = window->m_emulation.Controls();
    for (const DialogEmulation::Control& frame : controls) {
        if (frame.tmpl->kind != ControlKind::Frame) {
            continue;
        }
        // Frames and labels are children of the same dialog, so their geometries share one
        // coordinate system and can be compared directly.
        const QRect area = WidgetOf(frame)->geometry();
        for (const DialogEmulation::Control& inside : controls) {
            auto* label = qobject_cast<QLabel*>(WidgetOf(inside));
            // The kind is checked as well as the cast, since icon controls are QLabels too.
            if (inside.tmpl->kind != ControlKind::Static || label == nullptr || label->text().isEmpty() ||
                !area.contains(label->geometry())) {
                continue;
            }
            // A text of "Note:" followed by more lines gives "Note:", and the colon is then cut.
            // The first matching text in template order names the frame.
            QString name = label->text().section(QLatin1Char('\n'), 0, 0).trimmed();
            if (name.endsWith(QLatin1Char(':'))) {
                name.chop(1);
            }
            WidgetOf(frame)->setAccessibleName(name);
            break;
        }
    }
}

QWidget* QtBackend::NewControl(DialogWindow* window, const ControlTemplate& c, const QRect& rect) {
    const QString text = QString::fromUtf8(c.text != nullptr ? c.text : "");
    switch (c.kind) {
    case ControlKind::Frame: {
        auto* frame = new QFrame(window);
        frame->setFrameStyle((c.style & SS_SUNKEN) != 0 ? (QFrame::Panel | QFrame::Sunken)
                                                         : (QFrame::Box | QFrame::Plain));
        frame->setLineWidth(1);
        frame->setGeometry(rect);
        return frame;
    }
    case ControlKind::Static: {
        auto* label = new QLabel(window);
        // Plain text, so that characters such as "<" are shown and not read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        label->setWordWrap(true);
        // The low two bits of the style are compared as a whole; alignments other than SS_CENTER
        // fall back to the left.
        label->setAlignment(Qt::AlignTop | (((c.style & 0x3u) == SS_CENTER) ? Qt::AlignHCenter
                                                                             : Qt::AlignLeft));
        label->setGeometry(rect);
        return label;
    }
    case ControlKind::Icon: {
        auto* label = new QLabel(window);
        // If the resource has no such icon, the label stays empty but still takes up the icon's
        // size.
        HICON icon = LoadIconResource(c.iconId);
        if (const Icon* found = IconOf(icon)) {
            label->setPixmap(found->large);
        }
        // As on Windows, an icon control takes the size of the icon.
        label->setGeometry(QRect(rect.topLeft(), QSize(SystemMetric(SM_CXICON), SystemMetric(SM_CYICON))));
        return label;
    }
    case ControlKind::PushButton:
        break;
    }
    auto* button = new QPushButton(text, window);
    button->setGeometry(rect);
    // A button with the focus becomes the default one, so Enter presses it; the template's
    // BS_DEFPUSHBUTTON decides where the default starts.
    button->setAutoDefault(true);
    button->setDefault((c.style & BS_DEFPUSHBUTTON) != 0);
    const int id = c.id;
    // The id is copied, so the click handler does not depend on the template reference. The window
    // is the connection's context, which ends the connection with it.
    QObject::connect(button, &QPushButton::clicked, window, [window, button, id]() {
        window->m_emulation.Command(id, HandleOf<HWND>(button));
    });
    return button;
}

// Shows the window modal over the application and runs it until it ends.
void QtBackend::ShowAndRun(DialogWindow* window, QWidget* ownerWidget, QWidget* initialFocus) {
    // Modal before it shows, so that the initial focus can be set first.
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    Place(window, ownerWidget);   // again, now that the frame may be known
    if (initialFocus != nullptr) {
        initialFocus->setFocus(Qt::TabFocusReason);
    }
    // Returns once EndModal has called done(). The return value is dropped because RunModal takes
    // the result from the emulation.
    window->exec();
}

void QtBackend::EndModal(HWND handle, INT_PTR result) {
    DialogWindow* window = DialogOf(handle);
    if (window == nullptr) {
        return;
    }
    // The full INT_PTR result is stored first; done() takes just an int and here serves to hide
    // the window and leave exec(). During initialisation no loop runs yet, and RunModal sees from
    // Ended() that it need not start one.
    window->m_emulation.End(result);
    window->done(static_cast<int>(result));
}

QPixmap QtBackend::BoxIconPixmap(UINT type) {
    QStyle::StandardPixmap which;
    if (!BoxIcon(type, &which)) {
        return QPixmap();
    }
    // Cached by standard icon, so box types that differ in their other flags share an entry. Types
    // without icon return earlier and are not stored.
    auto found = m_boxIcons.find(which);
    if (found != m_boxIcons.end()) {
        return found->second;
    }
    // The first look-up searches the icon theme and loads image plugins.
    QStyle* style = QApplication::style();
    const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize);
    const QPixmap pixmap = style->standardIcon(which).pixmap(QSize(size, size), qApp->devicePixelRatio());
    m_boxIcons.emplace(which, pixmap);
    return pixmap;
}

void QtBackend::DialogPainted(QWidget* dialog) {
    // Called after each paint of a dialog; a pending timer or an existing spare box makes it
    // return at once.
    if (m_warmUpScheduled || !m_spareBox.isNull()) {
        return;
    }
    m_warmUpScheduled = true;
    // Once the events of the paint are done, so that a box at the end of a
    // run needs neither the icon and theme look-ups nor a new window.
    QPointer<QWidget> owner(dialog);
    QTimer::singleShot(0, qApp, [this, owner]() {
        m_warmUpScheduled = false;
        // Checked again because the dialog may have been destroyed, or a box made, before the
        // timer fired.
        if (owner.isNull() || !m_spareBox.isNull()) {
            return;
        }
        // The box is a child of the dialog and goes away with it; the next painted dialog then
        // gets a new one. Asking for the warning icon here also fills the icon cache.
        auto* box = new QtMessageBox(QString(), QString(), BoxIconPixmap(MB_ICONEXCLAMATION), owner);
        box->ensurePolished();
        (void)box->sizeHint();
        (void)box->winId();   // made now, mapped only when the box shows
        box->SetContent(QString(), QString(), QPixmap());
        m_spareBox = box;
    });
}

int QtBackend::ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    QWidget* ownerWidget = TopLevel(owner);
    const QString captionText = QString::fromUtf8(caption != nullptr ? caption : "");
    const QString boxText = QString::fromUtf8(text != nullptr ? text : "");
    // The spare box serves its owner's boxes, one at a time; any other box
    // is made for the occasion.
    std::unique_ptr<QtMessageBox> made;
    QtMessageBox* spare = m_spareBox.data();
    QPointer<QtMessageBox> box;
    // Reuse needs the same owner, because the box is parented to it, and a box that is not already
    // open: a message box shown from within another one gets its own.
    if (spare != nullptr && !m_spareBoxInUse && spare->parentWidget() == ownerWidget) {
        m_spareBoxInUse = true;
        spare->SetContent(captionText, boxText, BoxIconPixmap(type));
        box = spare;
    } else {
        made = std::make_unique<QtMessageBox>(captionText, boxText, BoxIconPixmap(type), ownerWidget);
        box = made.get();
    }
    box->setWindowModality(Qt::ApplicationModal);
    box->adjustSize();
    Place(box, ownerWidget);
    // Keys already down do not close it: it takes presses from now on.
    m_keys.BoxShown();
    box->show();
    Place(box, ownerWidget);   // again, now that the frame may be known
    // An interruption closes the box (a pending one at once), so that a run
    // goes on to its ending.
    std::unique_ptr<QSocketNotifier> interruption;
    if (platform::InterruptionWakeFd() >= 0) {
        interruption = std::make_unique<QSocketNotifier>(platform::InterruptionWakeFd(), QSocketNotifier::Read);
        // reject() ends exec() below, just as Escape would.
        QObject::connect(interruption.get(), &QSocketNotifier::activated, box, &QDialog::reject);
    }
    // What a standard message box does when it shows.
    QAccessibleEvent alert(box.data(), QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    QApplication::beep();
    // Runs a nested event loop in which the owner, and with it the spare box, may be destroyed;
    // box is a QPointer so that this shows afterwards.
    box->exec();
    interruption.reset();
    // Pairs with BoxShown above. Without it the gate would still count an open box and hold back
    // releases meant for the dialogs.
    m_keys.BoxClosed();
    if (made == nullptr) {
        m_spareBoxInUse = false;
        if (!box.isNull()) {   // the spare, still there
            spare->SetContent(QString(), QString(), QPixmap());   // no caption a search could find
            // Closing a dialog drops its native window: a new one for the
            // next box, once the tool is idle.
            QTimer::singleShot(0, spare, [spare]() { (void)spare->winId(); });
        }
    }
    // The answer is IDOK however the box was closed, by its button, by Escape or by an
    // interruption.
    return IDOK;
}

HWND QtBackend::GetControl(HWND dialog, int id) {
    DialogWindow* window = DialogOf(dialog);
    return window != nullptr ? window->m_emulation.ControlWindow(id) : nullptr;
}

// Returns the previous state as EnableWindow does: TRUE if the window was disabled before the
// call. FALSE also stands for an unknown handle.
BOOL QtBackend::Enable(HWND handle, BOOL enable) {
    QWidget* widget = Widget(handle);
    if (widget == nullptr) {
        return FALSE;
    }
    const BOOL wasDisabled = widget->isEnabled() ? FALSE : TRUE;
    // Applies to a control that is about to lose the focus; a dialog is its own window() and is
    // left alone.
    if (enable == FALSE && widget->hasFocus() && widget->window() != widget) {
        // Qt would pass the focus on to the next control, and a screen
        // reader would announce that one.
        widget->window()->setFocus(Qt::OtherFocusReason);
    }
    widget->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL QtBackend::SetText(HWND handle, const char* text) {
    QWidget* widget = Widget(handle);
    if (widget == nullptr) {
        return FALSE;
    }
    const QString value = QString::fromUtf8(text != nullptr ? text : "");
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // Setting the same text again stops here, so a status that is refreshed without a change
        // is not announced again.
        if (label->text() == value) {
            return TRUE;
        }
        label->setText(value);
        // Sends the name change; the value change is what a screen reader
        // reads out of a status that changes.
        label->setAccessibleName(value);
        QAccessibleValueChangeEvent changed(label, value);
        QAccessible::updateAccessibility(&changed);
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        button->setText(value);
    } else {
        // A widget that is neither label nor button takes the text as its window title.
        widget->setWindowTitle(value);
    }
    return TRUE;
}

void QtBackend::RunHeld(HWND handle, const char* /*reason*/, const std::function<void()>& work) {
    DialogWindow* window = DialogOf(handle);
    // A hold inside a hold just runs the work, and the outer call keeps the hold until it
    // finishes. The same goes for a handle that is no dialog.
    if (window == nullptr || m_holding) {
        work();
        return;
    }
    m_holding = true;
    window->m_emulation.SetHeld(true);
    // The dialog may be destroyed while the work runs; release then clears m_holding and leaves
    // the dead window alone.
    QPointer<DialogWindow> held(window);
    const auto release = [this, &held]() {
        m_holding = false;
        if (DialogWindow* still = held.data()) {
            still->m_emulation.SetHeld(false);
        }
    };
    // An exception from the work passes on to the caller, but the hold is released first;
    // otherwise the dialog would stay held. The QtHeldRun is already destroyed on both paths when
    // release is called.
    try {
        QtHeldRun run(window);
        run.Run(work);
    } catch (...) {
        release();
        throw;
    }
    release();
}

void QtBackend::CallOnUiThread(const std::function<void()>& call, bool wait) {
    QtHeldRun::CallOnUiThread(call, wait);
}

BOOL QtBackend::UpdateWindow(HWND handle) {
    QWidget* widget = Widget(handle);
    if (widget == nullptr) {
        return FALSE;
    }
    // Paints and flushes to the window system at once; no event is processed.
    widget->repaint();
    return TRUE;
}

void QtBackend::SetBusyCursor(BOOL busy) {
    const bool wanted = busy != FALSE;
    // Qt stacks override cursors, one restore for each set. Ignoring repeated requests keeps at
    // most one on the stack, so two calls with TRUE and one with FALSE end with the normal cursor.
    if (wanted == m_busyCursor) {
        return;
    }
    m_busyCursor = wanted;
    // The override cursor goes to every window at once, without an event loop.
    if (wanted) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

// Takes dialog handles only: a control's handle or an unknown one gives 0 and nothing is
// delivered.
LRESULT QtBackend::Send(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogWindow* window = DialogOf(handle);
    if (window == nullptr) {
        return 0;
    }
    switch (message) {
    case WM_NEXTDLGCTL: {
        // With lParam zero, wParam is a direction: zero moves to the next control, non-zero to the
        // previous one. Otherwise wParam is the handle of the control to focus.
        if (lParam == 0) {
            window->MoveFocus(wParam == 0);
            return 0;
        }
        QWidget* target = Widget(reinterpret_cast<HWND>(wParam));
        // A control of another dialog is refused, so the focus cannot leave the window the message
        // was sent to.
        if (target == nullptr || target->window() != window) {
            return 0;
        }
        target->setFocus(Qt::OtherFocusReason);
        // A button reached this way also becomes the default, so that Enter presses the one with
        // the focus.
        if (auto* button = qobject_cast<QPushButton*>(target)) {
            button->setDefault(true);
        }
        return 0;
    }
    case WM_SETICON: {
        DialogEmulation& emulation = window->m_emulation;
        if (!DialogEmulation::IsIconSize(wParam)) {
            return 0;
        }
        HICON previous = emulation.SetIcon(wParam, reinterpret_cast<HICON>(lParam));
        // Qt keeps one icon with every size in it.
        const Icon* big = IconOf(emulation.Icon(ICON_BIG));
        const Icon* small = IconOf(emulation.Icon(ICON_SMALL));
        // The big icon wins and the small one fills in for it; with neither set, the window icon
        // is cleared.
        const Icon* shown = big != nullptr ? big : small;
        window->setWindowIcon(shown != nullptr ? shown->icon : QIcon());
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_ICONERASEBKGND:
        // Fills the background only through the paint context now open; with a different HDC
        // nothing is drawn, though the reply is still 1.
        if (m_paint && HandleOf<HDC>(m_paint.get()) == reinterpret_cast<HDC>(wParam)) {
            m_paint->painter.fillRect(window->rect(), window->palette().window());
        }
        return 1;
    default:
        // Other messages go to the dialog's own handlers through the emulation.
        return window->m_emulation.Deliver(message, wParam, lParam);
    }
}

LRESULT QtBackend::DefaultProc(HWND handle, UINT message, WPARAM wParam, LPARAM) {
    DialogWindow* window = DialogOf(handle);
    if (window == nullptr) {
        return 0;
    }
    // Moving is the window manager's and the dialogs do not resize. WM_PAINT:
    // Qt has painted the background; the controls paint themselves.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0u) == SC_MINIMIZE) {
        window->showMinimized();
    } else if (message == WM_SYSCOMMAND && (wParam & 0xFFF0u) == SC_RESTORE) {
        window->showNormal();
    }
    // Runs after the window change too, so the emulation sees minimise and restore as well as the
    // other messages.
    window->m_emulation.DefaultProc(message, wParam);
    return 0;
}

HMENU QtBackend::GetSystemMenu(HWND handle, BOOL revert) {
    DialogWindow* window = DialogOf(handle);
    if (window == nullptr || !window->m_emulation.SystemMenu(revert)) {
        return nullptr;
    }
    // The menu handle is the dialog's own address; AppendMenuItem casts it back to find the
    // dialog, and ShowSystemMenu later builds the visible menu from the stored items.
    return HandleOf<HMENU>(window);
}

BOOL QtBackend::AppendMenuItem(HMENU menu, UINT flags, UINT_PTR id, const char* text) {
    DialogWindow* window = DialogOf(reinterpret_cast<HWND>(menu));
    if (window == nullptr) {
        return FALSE;
    }
    window->m_emulation.AppendMenuItem(flags, id, text);
    return TRUE;
}

HICON QtBackend::LoadIconResource(UINT id) {
    // A second request for an id returns the same handle. A missing icon is not remembered and is
    // looked up again next time.
    auto found = m_icons.find(id);
    if (found != m_icons.end()) {
        return HandleOf<HICON>(found->second.get());
    }
    const IconResource* resource = Resources().FindIcon(id);
    if (resource == nullptr || resource->imageCount == 0) {
        return nullptr;
    }
    auto icon = std::make_unique<Icon>();
    icon->id = id;
    for (std::size_t i = 0; i < resource->imageCount; ++i) {
        const QPixmap pixmap = IconPixmap(*resource, resource->images[i]);
        icon->icon.addPixmap(pixmap);
        // Image 0 counts as the large one, so its place in the resource matters.
        if (i == 0) {
            icon->large = pixmap;
        }
    }
    // The handle is the address of the heap object, which stays the same when the unique_ptr moves
    // into the map.
    HICON handle = HandleOf<HICON>(icon.get());
    m_icons.emplace(id, std::move(icon));
    return handle;
}

BOOL QtBackend::IsIconic(HWND handle) {
    DialogWindow* window = DialogOf(handle);
    return window != nullptr && window->isMinimized() ? TRUE : FALSE;
}

// The origin is 0,0 and the size excludes the window frame. Works for controls as well as dialogs.
BOOL QtBackend::GetClientRect(HWND handle, RECT* rect) {
    QWidget* widget = Widget(handle);
    if (widget == nullptr || rect == nullptr) {
        return FALSE;
    }
    *rect = RECT{0, 0, widget->width(), widget->height()};
    return TRUE;
}

int QtBackend::SystemMetric(int index) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the width and height passed on are 0.
    const QRect geometry = screen != nullptr ? screen->geometry() : QRect();
    return EmulatedSystemMetric(index, geometry.width(), geometry.height());
}

HDC QtBackend::BeginPaint(HWND handle) {
    DialogWindow* window = DialogOf(handle);
    // Gives a context only during WM_PAINT and only if none is open, because a widget can have one
    // active painter at a time. Callers must be ready for a null HDC.
    if (window == nullptr || !window->m_inPaint || m_paint) {
        return nullptr;
    }
    m_paint = std::make_unique<PaintContext>(window);
    return HandleOf<HDC>(m_paint.get());
}

void QtBackend::EndPaint(HWND, HDC dc) {
    // Destroying the context ends its painter, which has to happen before the paint event returns.
    // A handle that is not the open context is ignored.
    if (m_paint && HandleOf<HDC>(m_paint.get()) == dc) {
        m_paint.reset();
    }
}

BOOL QtBackend::DrawIcon(HDC dc, int x, int y, HICON icon) {
    const Icon* found = IconOf(icon);
    // Drawing needs the HDC of the open BeginPaint, so a call after EndPaint returns FALSE, as
    // does an unknown icon.
    if (!m_paint || HandleOf<HDC>(m_paint.get()) != dc || found == nullptr) {
        return FALSE;
    }
    m_paint->painter.drawPixmap(x, y, found->large);
    return TRUE;
}

}  // namespace ui
