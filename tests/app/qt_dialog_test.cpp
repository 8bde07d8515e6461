// The dialogs on the Qt backend, on the offscreen platform. Modal loops
// block the test, so a driver runs the steps from a timer inside them.
#include "app/resource.h"
#include "app/sensor_adjust_dlg.h"
#include "run_harness.h"
#include "ui/language.h"
#include "platform/interruption.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/qt_held_run.h"
#include "ui/qt/qt_message_box.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kMainTitle[] = "RX-8140KT color sensor adjustment tool";

// Steps run in order from a timer; each waits until its condition holds.
// A step that never becomes ready fails the test and unblocks every modal
// loop, so that a fault cannot hang the suite.
class Driver {
public:
    Driver() { Schedule(); }
    ~Driver() { EXPECT_EQ(m_next, m_steps.size()) << "steps left undone"; }

    Driver& Then(std::function<bool()> ready, std::function<void()> act) {
        m_steps.push_back({std::move(ready), std::move(act)});
        return *this;
    }

private:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };

    // A new timer each time: Qt does not deliver a timer again while its
    // previous timeout is still being handled, and a step may block in a
    // modal loop of its own.
    void Schedule() {
        QTimer::singleShot(5, &m_context, [this]() { Tick(); });
    }

    void Tick() {
        if (m_next >= m_steps.size()) {
            return;
        }
        Schedule();
        if (!m_steps[m_next].ready()) {
            if (++m_waited > kPatience) {
                ADD_FAILURE() << "step " << m_next << " never became ready";
                m_next = m_steps.size();
                while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (auto* d = qobject_cast<QDialog*>(w)) d->done(-2);
                }
            }
            return;
        }
        m_waited = 0;
        const std::size_t index = m_next++;
        m_steps[index].act();
    }

    static constexpr int kPatience = 400;   // ticks
    QObject m_context;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    int m_waited = 0;
};

QDialog* Modal(const char* title) {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->windowTitle() == QString::fromUtf8(title) && dialog->isVisible()
               ? dialog
               : nullptr;
}

std::function<bool()> ModalIs(const char* title) {
    return [title]() { return Modal(title) != nullptr; };
}

// The main dialog once a run is over, its restart included: the dialog
// takes no input before (OnStart has returned once the busy cursor is gone).
bool MainAfterRun() { return Modal(kMainTitle) != nullptr && QApplication::overrideCursor() == nullptr; }

// The open message box, once it is shown.
ui::QtMessageBox* ActiveBox() {
    auto* box = dynamic_cast<ui::QtMessageBox*>(QApplication::activeModalWidget());
    return box != nullptr && box->isVisible() ? box : nullptr;
}

// The message box that `owner` keeps ready, null before it has one. The box
// has no meta-object of its own, so it is told from other dialogs by its type.
ui::QtMessageBox* BoxOf(QWidget* owner) {
    for (QDialog* d : owner->findChildren<QDialog*>()) {
        if (auto* box = dynamic_cast<ui::QtMessageBox*>(d)) return box;
    }
    return nullptr;
}

// The dialog's own, not those of a box it owns.
QPushButton* Button(QWidget* dialog, const char* text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->window() == dialog && b->text() == QString::fromUtf8(text)) return b;
    }
    return nullptr;
}

std::vector<QString> LabelTexts(QWidget* dialog) {
    std::vector<QString> texts;
    for (QLabel* l : dialog->findChildren<QLabel*>()) {
        if (l->window() == dialog && !l->text().isEmpty()) texts.push_back(l->text());
    }
    return texts;
}

QPixmap WarningPixmap() {
    QStyle* style = QApplication::style();
    const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize);
    return style->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(QSize(size, size));
}

QString StringText(UINT id) {
    CString text;
    text.LoadString(id);
    return QString::fromUtf8(text.GetString());
}

class QtDialogs : public ::testing::Test {
protected:
    QtDialogs() : m_previous(ui::SetBackend(&backend)) {}
    ~QtDialogs() override { ui::SetBackend(m_previous); }

    INT_PTR RunMain(CSensorAdjustDlg& dlg) {
        app.m_pMainWnd = &dlg;
        const INT_PTR result = dlg.DoModal();
        app.m_pMainWnd = nullptr;
        return result;
    }

    ui::QtBackend backend;
    CWinApp app;

private:
    ui::Backend* m_previous;
};

// The session's end during a held run: cancelled where the session manager
// allows it, with the run going on; otherwise the run is interrupted and the
// commit request returns only once the work has ended (the work here ends
// on a timer that only the user-interface thread's loop can fire).
TEST(QtHeldRunSessionEnd, CancelsWhereAllowedElseWaitsForTheSafeEnding) {
    platform::ClearInterruption();
    QWidget window;
    std::atomic<bool> mayEnd{false};
    std::atomic<bool> ended{false};
    bool cancelled = false;
    bool interruptedByCancel = true;
    bool endedOnReturn = false;
    {
        ui::QtHeldRun run(&window);
        QTimer::singleShot(0, &window, [&]() {
            cancelled = run.OnSessionEnd(true);
            interruptedByCancel = platform::Interrupted();
            QTimer::singleShot(0, &window, [&]() { mayEnd = true; });
            EXPECT_FALSE(run.OnSessionEnd(false));
            endedOnReturn = ended;
        });
        run.Run([&]() {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!(platform::Interrupted() && mayEnd) && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ended = true;
        });
    }
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(interruptedByCancel) << "a cancelled end of the session interrupted the run";
    EXPECT_TRUE(endedOnReturn) << "the commit request returned before the run's ending";
    EXPECT_EQ(platform::PendingInterruption(), platform::Interruption::SessionEnd);
    platform::ClearInterruption();
}

TEST(DialogUnits, ConvertLikeWindows) {
    // MS Sans Serif 8 at 96 dpi: 6 x 13.
    const ui::DialogUnits units{6, 13};
    EXPECT_EQ(units.X(206), 309);
    EXPECT_EQ(units.Y(150), 244);   // 243.75
    EXPECT_EQ(units.Rect(77, 94, 52, 23), QRect(116, 153, 78, 37));   // 115.5 and 152.75 round up
    EXPECT_EQ(units.X(0), 0);
}

TEST_F(QtDialogs, MainDialogShowsItsLayoutWithStartFocusedAndDefault) {
    CSensorAdjustDlg dlg;
    Driver driver;
    driver.Then(ModalIs(kMainTitle), []() {
        QDialog* main = Modal(kMainTitle);
        const ui::DialogUnits units = ui::DialogUnits::FromFont(main->font());
        EXPECT_EQ(main->size(), QSize(units.X(206), units.Y(150)));
        EXPECT_EQ(main->font(), QApplication::font());

        QPushButton* start = Button(main, "START");
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->geometry(), units.Rect(77, 94, 52, 23));
        EXPECT_TRUE(start->isDefault());
        EXPECT_EQ(main->focusWidget(), start);
        QPushButton* exitButton = Button(main, "Exit");
        ASSERT_NE(exitButton, nullptr);
        EXPECT_FALSE(exitButton->isDefault());

        const std::vector<QString> texts = LabelTexts(main);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0],
                  "Note:\n- Do NOT install paper and ink ribbon.\n- Close the top door and the slide door "
                  "with mounting the front cover bin.\n- Escape from the Menu mode by pressing MENU button "
                  "on RX-8140KT.\n");
        EXPECT_FALSE(main->windowIcon().isNull());
        const QPoint offCentre = main->frameGeometry().center() - main->screen()->availableGeometry().center();
        EXPECT_LE(offCentre.manhattanLength(), 2) << "centred in the work area";
        EXPECT_FALSE(main->windowFlags() & Qt::WindowMinimizeButtonHint);
        QTest::mouseClick(exitButton, Qt::LeftButton);
    });
    EXPECT_EQ(RunMain(dlg), 0);
}

TEST_F(QtDialogs, ExitEscapeAndCloseEndTheMainDialog) {
    const struct {
        const char* name;
        std::function<void(QDialog*)> act;
        INT_PTR result;
    } cases[] = {
        {"Exit", [](QDialog* d) { QTest::mouseClick(Button(d, "Exit"), Qt::LeftButton); }, 0},
        {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, IDCANCEL},
        {"close box", [](QDialog* d) { d->close(); }, IDCANCEL},
    };
    for (const auto& c : cases) {
        CSensorAdjustDlg dlg;
        Driver driver;
        driver.Then(ModalIs(kMainTitle), [&c]() { c.act(Modal(kMainTitle)); });
        EXPECT_EQ(RunMain(dlg), c.result) << c.name;
    }
}

TEST_F(QtDialogs, AboutFromTheContextMenuIsAFreshBoxEachTime) {
    // The three ways to the context menu: right-click, Shift+F10, Menu key.
    const std::vector<std::function<void(QDialog*)>> openers = {
        [](QDialog* d) { QTest::keyClick(d, Qt::Key_F10, Qt::ShiftModifier); },
        [](QDialog* d) { QTest::mouseClick(d->windowHandle(), Qt::RightButton, {}, QPoint(5, 5)); },
        [](QDialog* d) { QTest::keyClick(d->windowHandle(), Qt::Key_Menu); },
    };
    CSensorAdjustDlg dlg;
    std::vector<QPointer<QDialog>> abouts;
    Driver driver;
    for (const auto& open : openers) {
        driver.Then(ModalIs(kMainTitle), [open]() { open(Modal(kMainTitle)); });
        driver.Then([]() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; },
                    []() {
                        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                        const QList<QAction*> actions = menu->actions();
                        ASSERT_EQ(actions.size(), 2);
                        EXPECT_TRUE(actions[0]->isSeparator());
                        EXPECT_EQ(actions[1]->text(), "&About...");
                        menu->setActiveAction(actions[1]);
                        QTest::keyClick(menu, Qt::Key_Return);
                    });
        driver.Then(ModalIs("About"), [&abouts]() {
            QDialog* about = Modal("About");
            for (const QPointer<QDialog>& earlier : abouts) {
                EXPECT_TRUE(earlier.isNull()) << "the earlier About box is gone";
            }
            abouts.emplace_back(about);
            ASSERT_NE(about->parentWidget(), nullptr) << "owned by the main dialog";
            const QPoint offCentre = about->frameGeometry().center() - about->parentWidget()->frameGeometry().center();
            EXPECT_LE(offCentre.manhattanLength(), 2) << "centred over the main dialog";
            const std::vector<QString> texts = LabelTexts(about);
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_EQ(texts[0], "RX8140 color sensor adjustment Tool\nVersion 1.00");
            EXPECT_EQ(texts[1].count('\n'), 2) << "a notice of three lines";
            QPushButton* ok = Button(about, "OK");
            ASSERT_NE(ok, nullptr);
            EXPECT_TRUE(ok->isDefault());
            QTest::mouseClick(ok, Qt::LeftButton);
        });
    }
    driver.Then(ModalIs(kMainTitle), []() { QTest::keyClick(Modal(kMainTitle), Qt::Key_Escape); });
    RunMain(dlg);
    EXPECT_EQ(abouts.size(), openers.size());
}

TEST_F(QtDialogs, SystemCommandsOfTheAboutIdOpenAboutOthersDoNot) {
    CSensorAdjustDlg dlg;
    int aboutsSeen = 0;
    // Closes every About box as soon as it shows.
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&aboutsSeen]() {
        if (QDialog* about = Modal("About")) {
            ++aboutsSeen;
            about->reject();
        }
    });
    closer.start();
    Driver driver;
    driver.Then(ModalIs(kMainTitle), [&dlg, &aboutsSeen]() {
        for (UINT id = 0x10; id <= 0x1F; ++id) {
            const int before = aboutsSeen;
            dlg.WindowProc(WM_SYSCOMMAND, id, 0);
            EXPECT_EQ(aboutsSeen, before + 1) << "command 0x" << std::hex << id;
        }
        const int before = aboutsSeen;
        dlg.WindowProc(WM_SYSCOMMAND, 0x20, 0);
        EXPECT_EQ(aboutsSeen, before) << "command 0x20";
        EXPECT_NE(Modal(kMainTitle), nullptr);
        QTest::keyClick(Modal(kMainTitle), Qt::Key_Escape);
    });
    RunMain(dlg);
    EXPECT_EQ(aboutsSeen, 16);
}

TEST_F(QtDialogs, RunShowsItsBoxOwnedByTheDialogWithStartDisabled) {
    app_tests::RunHarness run;   // installs the headless backend: put ours back
    ui::SetBackend(&backend);
    CSensorAdjustDlg dlg;
    Driver driver;
    driver.Then(ModalIs(kMainTitle), []() { QTest::mouseClick(Button(Modal(kMainTitle), "START"), Qt::LeftButton); });
    driver.Then([]() { return ActiveBox() != nullptr; }, []() {
        ui::QtMessageBox* box = ActiveBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "Result");
        EXPECT_EQ(box->TextLabel()->text(), StringText(IDS_SUCCESS));
        EXPECT_EQ(box->IconLabel()->pixmap().toImage(), WarningPixmap().toImage());
        EXPECT_TRUE(box->isModal());
        ASSERT_NE(box->parentWidget(), nullptr);
        EXPECT_EQ(box->parentWidget()->windowTitle(), kMainTitle);
        EXPECT_FALSE(Button(box->parentWidget(), "START")->isEnabled());
        QTest::mouseClick(box->OkButton(), Qt::LeftButton);
    });
    driver.Then(MainAfterRun, []() {
        QDialog* main = Modal(kMainTitle);
        QPushButton* start = Button(main, "START");
        EXPECT_TRUE(start->isEnabled());
        EXPECT_EQ(main->focusWidget(), start);
        EXPECT_TRUE(start->isDefault());
        QTest::keyClick(main, Qt::Key_Escape);
    });
    RunMain(dlg);
    EXPECT_EQ(run.model.Restarts(), 1);
}

// Every control of both dialogs, in tab order, as the layout table gives it,
// and the dialogs' own size, frame and font. Each dialog runs from its
// template alone.
TEST_F(QtDialogs, EveryControlAndTheDialogsFollowTheLayoutTable) {
    const ui::ResourceTable& table = ui::Resources();
    ASSERT_EQ(table.dialogCount, 2u);
    for (std::size_t d = 0; d < table.dialogCount; ++d) {
        const ui::DialogTemplate& tmpl = table.dialogs[d];
        SCOPED_TRACE(tmpl.name);
        CDialog dlg(tmpl.id);
        Driver driver;
        driver.Then(ModalIs(tmpl.title), [this, &tmpl, &dlg]() {
            QDialog* window = Modal(tmpl.title);
            EXPECT_EQ(window->font(), backend.DialogFont());
            const ui::DialogUnits units = ui::DialogUnits::FromFont(window->font());
            const QSize size(units.X(tmpl.cx), units.Y(tmpl.cy));
            EXPECT_EQ(window->size(), size);
            EXPECT_EQ(window->minimumSize(), size) << "not resizable";
            EXPECT_EQ(window->maximumSize(), size) << "not resizable";
            const Qt::WindowFlags flags = window->windowFlags();
            EXPECT_EQ((flags & Qt::WindowCloseButtonHint) != 0, (tmpl.style & WS_SYSMENU) != 0);
            EXPECT_EQ((flags & Qt::WindowMinimizeButtonHint) != 0, (tmpl.style & WS_MINIMIZEBOX) != 0);
            EXPECT_EQ((flags & Qt::WindowMaximizeButtonHint) != 0, (tmpl.style & WS_MAXIMIZEBOX) != 0);
            EXPECT_TRUE(flags & Qt::WindowTitleHint);
            if ((tmpl.exStyle & WS_EX_APPWINDOW) != 0) {
                EXPECT_EQ(window->parentWidget(), nullptr) << "a window of its own in the taskbar";
            }

            QList<QWidget*> widgets;   // its controls: the children that are no windows (boxes)
            for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (!child->isWindow()) widgets.push_back(child);
            }
            ASSERT_EQ(static_cast<std::size_t>(widgets.size()), tmpl.controlCount);
            std::vector<QWidget*> tabStops;
            for (std::size_t i = 0; i < tmpl.controlCount; ++i) {
                const ui::ControlTemplate& c = tmpl.controls[i];
                QWidget* widget = widgets[static_cast<int>(i)];
                SCOPED_TRACE("control " + std::to_string(i + 1));
                if (c.id != -1) {
                    EXPECT_EQ(backend.GetControl(dlg.m_hWnd, c.id), reinterpret_cast<HWND>(widget));
                }
                const QString text = QString::fromUtf8(c.text != nullptr ? c.text : "");
                QRect rect = units.Rect(c.x, c.y, c.cx, c.cy);
                auto* label = qobject_cast<QLabel*>(widget);
                switch (c.kind) {
                case ui::ControlKind::Frame: {
                    auto* frame = qobject_cast<QFrame*>(widget);
                    ASSERT_TRUE(frame != nullptr && label == nullptr) << "an empty frame";
                    EXPECT_EQ(frame->frameShadow() == QFrame::Sunken, (c.style & SS_SUNKEN) != 0);
                    break;
                }
                case ui::ControlKind::Static:
                    ASSERT_NE(label, nullptr);
                    EXPECT_EQ(label->text(), text);
                    EXPECT_EQ(label->textFormat(), Qt::PlainText);
                    EXPECT_TRUE(label->wordWrap()) << "wraps inside its rectangle, as on Windows";
                    EXPECT_EQ((label->alignment() & Qt::AlignHCenter) != 0, (c.style & 0x3u) == SS_CENTER);
                    break;
                case ui::ControlKind::Icon:
                    ASSERT_NE(label, nullptr);
                    EXPECT_EQ(label->pixmap().size(), QSize(32, 32)) << "icon " << c.iconId;
                    rect.setSize(QSize(32, 32));   // an icon control takes the icon's size
                    break;
                case ui::ControlKind::PushButton: {
                    auto* button = qobject_cast<QPushButton*>(widget);
                    ASSERT_NE(button, nullptr);
                    EXPECT_EQ(button->text(), text);
                    EXPECT_EQ(button->isDefault(), (c.style & BS_DEFPUSHBUTTON) != 0);
                    break;
                }
                }
                EXPECT_EQ(widget->geometry(), rect);
                EXPECT_EQ(widget->isEnabled(), (c.style & WS_DISABLED) == 0);
                EXPECT_EQ(widget->focusPolicy(), (c.style & WS_TABSTOP) != 0 ? Qt::StrongFocus : Qt::NoFocus);
                if ((c.style & WS_TABSTOP) != 0) {
                    tabStops.push_back(widget);
                }
            }
            // Tab walks the tab stops in the table's order, round.
            for (std::size_t i = 0; i < tabStops.size(); ++i) {
                QWidget* next = tabStops[i]->nextInFocusChain();
                while (next != nullptr && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
                EXPECT_EQ(next, tabStops[(i + 1) % tabStops.size()]) << "after tab stop " << i + 1;
            }
            QTest::keyClick(window, Qt::Key_Escape);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
}

// QDialog's own accept() and reject() reach the dialog's map as IDOK and
// IDCANCEL, as its buttons and Escape do.
class EndProbeDlg : public CDialog {
public:
    EndProbeDlg() : CDialog(IDD_ABOUTBOX) {}
    int oks = 0;
    int cancels = 0;

protected:
    void OnOK() override {
        ++oks;
        EndDialog(41);
    }
    void OnCancel() override {
        ++cancels;
        EndDialog(42);
    }
};

TEST_F(QtDialogs, AcceptAndRejectGoThroughTheDialogsHandlers) {
    const struct {
        const char* name;
        void (QDialog::*end)();
        INT_PTR result;
        int oks;
        int cancels;
    } cases[] = {{"accept", &QDialog::accept, 41, 1, 0}, {"reject", &QDialog::reject, 42, 0, 1}};
    for (const auto& c : cases) {
        EndProbeDlg dlg;
        Driver driver;
        driver.Then(ModalIs("About"), [&c]() { (Modal("About")->*c.end)(); });
        EXPECT_EQ(dlg.DoModal(), c.result) << c.name;
        EXPECT_EQ(dlg.oks, c.oks) << c.name;
        EXPECT_EQ(dlg.cancels, c.cancels) << c.name;
    }
}

// Each message of the run in its box over a dialog the user has moved: the
// lines are the text's own, none wrapped, and the box stands centred on the
// dialog where it is now.
TEST_F(QtDialogs, BoxesBreakLinesOnlyWhereTheTextDoesAndStandCentredOnTheDialog) {
    const UINT ids[] = {IDS_NOT_CONNECTED, IDS_MULTIPLE_PRINTERS, IDS_FAILED_RESTART, IDS_FAILED_SEE_NOTE,
                        IDS_SUCCESS};
    const QPoint moves[] = {QPoint(-60, -40), QPoint(50, 30)};
    CSensorAdjustDlg dlg;
    Driver driver;
    for (UINT id : ids) {
        for (const QPoint& move : moves) {
            driver.Then([]() { return Modal(kMainTitle) != nullptr; }, [&dlg, id, move]() {
                QDialog* main = Modal(kMainTitle);
                const QRect area = main->screen()->availableGeometry();
                QRect placed(QPoint(0, 0), main->frameGeometry().size());
                placed.moveCenter(area.center() + move);
                main->move(placed.topLeft());
                dlg.MessageBox(StringText(id).toUtf8().constData(), "Error", MB_OK | MB_ICONEXCLAMATION);
            });
            driver.Then([]() { return ActiveBox() != nullptr; }, [id, move]() {
                ui::QtMessageBox* box = ActiveBox();
                ASSERT_NE(box, nullptr);
                QWidget* main = box->parentWidget();
                ASSERT_NE(main, nullptr);
                const QLabel* label = box->TextLabel();
                const QStringList lines = StringText(id).split('\n');
                EXPECT_EQ(label->text(), StringText(id));
                EXPECT_FALSE(label->wordWrap());
                const QFontMetrics metrics(label->font());
                int widest = 0;
                for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
                EXPECT_GE(label->contentsRect().width(), widest) << id << ": a line does not fit";
                // The text's own height: the row may be taller, as tall as the style's icon.
                EXPECT_LT(label->sizeHint().height(), metrics.lineSpacing() * (lines.size() + 1))
                    << id << ": more lines";
                EXPECT_TRUE(main->screen()->availableGeometry().contains(box->frameGeometry()));
                const QPoint offCentre = box->frameGeometry().center() - main->frameGeometry().center();
                EXPECT_LE(offCentre.manhattanLength(), 2)
                    << id << " moved by " << move.x() << "," << move.y() << ": not centred on the dialog";
                QTest::keyClick(box, Qt::Key_Return);
            });
        }
    }
    driver.Then(ModalIs(kMainTitle), []() { QTest::keyClick(Modal(kMainTitle), Qt::Key_Escape); });
    RunMain(dlg);
}

// A dialog's boxes share one hidden box, made once the dialog has been
// painted, with its native window made before the box shows: each box shows
// only its own caption, text and icon, a closed box leaves no caption a
// search could find, and a box opened over an open one is one of its own.
TEST_F(QtDialogs, BoxesOfADialogReuseOneWindowShowingOnlyTheirOwnContent) {
    const struct {
        const char* caption;
        const char* text;
        UINT type;
    } boxes[] = {
        {"Error", "first\nof two lines", MB_OK | MB_ICONEXCLAMATION},
        {"Result", "second, no icon", MB_OK},
        {"Error", "third", MB_OK | MB_ICONEXCLAMATION},
    };
    CSensorAdjustDlg dlg;
    ui::QtMessageBox* spare = nullptr;
    WId madeAhead = 0;
    Driver driver;
    driver.Then(
        []() {
            QDialog* main = Modal(kMainTitle);
            return main != nullptr && BoxOf(main) != nullptr;
        },
        [&]() {
            spare = BoxOf(Modal(kMainTitle));
            EXPECT_FALSE(spare->isVisible());
            EXPECT_TRUE(spare->windowTitle().isEmpty());
        });
    for (const auto& b : boxes) {
        driver.Then(ModalIs(kMainTitle), [&]() {
            madeAhead = spare->internalWinId();
            EXPECT_NE(madeAhead, WId(0)) << "no native window made ahead of " << b.text;
            dlg.MessageBox(b.text, b.caption, b.type);
        });
        driver.Then([]() { return ActiveBox() != nullptr; }, [&]() {
            ui::QtMessageBox* box = ActiveBox();
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box, spare);
            EXPECT_EQ(box->internalWinId(), madeAhead) << b.text << ": a native window made as it showed";
            EXPECT_EQ(box->windowTitle(), b.caption);
            EXPECT_EQ(box->TextLabel()->text(), b.text);
            const bool icon = (b.type & MB_ICONEXCLAMATION) != 0;
            EXPECT_EQ(box->IconLabel()->isVisible(), icon) << b.text;
            if (icon) {
                EXPECT_EQ(box->IconLabel()->pixmap().toImage(), WarningPixmap().toImage());
            }
            const QFontMetrics metrics(box->TextLabel()->font());
            for (const QString& line : QString::fromUtf8(b.text).split('\n')) {
                EXPECT_GE(box->TextLabel()->contentsRect().width(), metrics.horizontalAdvance(line))
                    << b.text << ": sized for another text";
            }
            QTest::keyClick(box, Qt::Key_Return);
        });
        driver.Then(ModalIs(kMainTitle), [&b]() {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                EXPECT_NE(window->windowTitle().toStdString(), b.caption) << "a closed box keeps its caption";
            }
        });
    }
    ui::QtMessageBox* outer = nullptr;
    driver.Then(ModalIs(kMainTitle), [&dlg]() { dlg.MessageBox("outer", "Error", MB_OK | MB_ICONEXCLAMATION); });
    driver.Then([]() { return ActiveBox() != nullptr; }, [&]() {
        outer = ActiveBox();
        dlg.MessageBox("inner", "Result", MB_OK);
    });
    driver.Then([&]() { return ActiveBox() != nullptr && ActiveBox() != outer; }, [&]() {
        ui::QtMessageBox* inner = ActiveBox();
        EXPECT_EQ(inner->TextLabel()->text(), "inner");
        EXPECT_EQ(inner->windowTitle(), "Result");
        EXPECT_EQ(outer->TextLabel()->text(), "outer");
        EXPECT_EQ(outer->windowTitle(), "Error");
        QTest::keyClick(inner, Qt::Key_Return);
    });
    driver.Then([&]() { return ActiveBox() == outer; }, [&]() { QTest::keyClick(outer, Qt::Key_Return); });
    driver.Then(ModalIs(kMainTitle), []() { QTest::keyClick(Modal(kMainTitle), Qt::Key_Escape); });
    RunMain(dlg);
}

// The run blocks the thread: START must be painted greyed before the first
// exchange, the busy cursor stand over every exchange and the restart, and
// the normal one over the box.
TEST_F(QtDialogs, RunPaintsStartGreyedAtOnceAndShowsTheBusyCursor) {
    app_tests::RunHarness run;   // installs the headless backend: put ours back
    ui::SetBackend(&backend);

    // Paints of START while it is disabled.
    struct PaintWatch : QObject {
        int disabledPaints = 0;
        bool eventFilter(QObject* object, QEvent* event) override {
            if (event->type() == QEvent::Paint && !static_cast<QWidget*>(object)->isEnabled()) {
                ++disabledPaints;
            }
            return false;
        }
    } watch;
    QPushButton* start = nullptr;
    int writes = 0;
    run.timeline.SetSink([&](const sim::Event& event) {
        if (event.kind != sim::Event::Kind::Write) return;
        ++writes;
        SCOPED_TRACE(event.text);
        EXPECT_GE(watch.disabledPaints, 1) << "START not painted greyed before the exchange";
        ASSERT_NE(QApplication::overrideCursor(), nullptr) << "no busy cursor during the exchange";
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    });

    CSensorAdjustDlg dlg;
    Driver driver;
    // Exposed: before that Qt paints nothing, greyed or not.
    driver.Then([]() { return Modal(kMainTitle) != nullptr && Modal(kMainTitle)->windowHandle()->isExposed(); }, [&]() {
        start = Button(Modal(kMainTitle), "START");
        start->installEventFilter(&watch);
        QTest::mouseClick(start, Qt::LeftButton);
    });
    driver.Then([]() { return ActiveBox() != nullptr; }, []() {
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor over the box";
        ui::QtMessageBox* box = ActiveBox();
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box->OkButton(), Qt::LeftButton);
    });
    driver.Then(MainAfterRun, []() {
        QTest::keyClick(Modal(kMainTitle), Qt::Key_Escape);
    });
    RunMain(dlg);
    run.timeline.SetSink(nullptr);
    EXPECT_GT(writes, 8) << "the whole run, the restart included";
    EXPECT_EQ(run.model.Restarts(), 1);
}

// Key events as the window system delivers them, to the window of a
// widget, each with its time in milliseconds.
class SystemKeys {
public:
    void Send(QWidget* widget, QEvent::Type type, Qt::Key key, bool repeat,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(type, key, modifiers, QString(), repeat);
        event.setTimestamp(m_time);
        QCoreApplication::sendEvent(widget->windowHandle(), &event);
    }
    void Press(QWidget* widget, Qt::Key key) { Send(widget, QEvent::KeyPress, key, false); }
    void Release(QWidget* widget, Qt::Key key) { Send(widget, QEvent::KeyRelease, key, false); }
    // One auto-repeat of a key held down, as X11 gives it: a release and a
    // press of the same time, both marked as a repeat, or, when Qt took the
    // release before the press arrived, neither.
    void Repeat(QWidget* widget, Qt::Key key, bool marked, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Send(widget, QEvent::KeyRelease, key, marked, modifiers);
        Send(widget, QEvent::KeyPress, key, marked, modifiers);
    }
    void Later() { m_time += 40; }

private:
    quint64 m_time = 1000;
};

TEST_F(QtDialogs, AKeyHeldDownNeitherClosesTheBoxNorStartsAnotherRun) {
    app_tests::RunHarness run;   // installs the headless backend: put ours back
    ui::SetBackend(&backend);
    CSensorAdjustDlg dlg;
    SystemKeys keys;
    Driver driver;
    driver.Then([]() { return Modal(kMainTitle) != nullptr && Modal(kMainTitle)->windowHandle()->isExposed(); },
                [&keys]() { keys.Press(Modal(kMainTitle), Qt::Key_Return); });
    driver.Then([]() { return ActiveBox() != nullptr; }, [&keys]() {
        ui::QtMessageBox* box = ActiveBox();
        ASSERT_NE(box, nullptr);
        // The held key, and others already down when the box opened.
        const struct {
            const char* what;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            bool marked;
        } repeats[] = {{"Return", Qt::Key_Return, Qt::NoModifier, true},
                       {"Return, the pair unmarked", Qt::Key_Return, Qt::NoModifier, false},
                       {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
                       {"Escape", Qt::Key_Escape, Qt::NoModifier, true}};
        for (const auto& repeat : repeats) {
            keys.Later();
            keys.Repeat(box, repeat.key, repeat.marked, repeat.modifiers);
            EXPECT_TRUE(box->isVisible()) << "closed by the repeat of " << repeat.what;
        }
        keys.Later();
        keys.Release(box, Qt::Key_Return);
        EXPECT_TRUE(box->isVisible()) << "closed by the release of the held Return";
        keys.Later();
        keys.Press(box, Qt::Key_Return);
        EXPECT_FALSE(box->isVisible()) << "a fresh Return did not close the box";
    });
    // The fresh Return, held on after the box: START has the focus. (A run
    // it started would show its box here, and the next step would wait in
    // vain.)
    driver.Then(ModalIs(kMainTitle), [&keys]() {
        for (bool marked : {true, false}) {
            keys.Later();
            keys.Repeat(Modal(kMainTitle), Qt::Key_Return, marked);
        }
    });
    driver.Then(ModalIs(kMainTitle), [&run, &keys]() {
        EXPECT_EQ(run.model.Restarts(), 1);
        QDialog* main = Modal(kMainTitle);
        keys.Later();
        keys.Release(main, Qt::Key_Return);
        keys.Later();
        keys.Press(main, Qt::Key_Escape);
    });
    RunMain(dlg);
    EXPECT_EQ(run.model.Restarts(), 1) << "more than one run";
}

TEST_F(QtDialogs, MinimisedPaintingDrawsTheIconCentred) {
    // Icon pixel (6, 17) is the black edge of the red patch, (7, 17) red.
    const struct {
        int size;
        int offset;   // (size - 32 + 1) / 2
    } cases[] = {{36, 2}, {20, -5}};
    for (const auto& c : cases) {
        CSensorAdjustDlg dlg;
        Driver driver;
        driver.Then(ModalIs(kMainTitle), [&c]() {
            QDialog* main = Modal(kMainTitle);
            main->setFixedSize(c.size, c.size);
            main->setWindowState(Qt::WindowMinimized);
            QImage image(c.size, c.size, QImage::Format_RGB32);
            image.fill(Qt::white);
            main->render(&image);
            EXPECT_EQ(image.pixel(6 + c.offset, 17 + c.offset) & 0xFFFFFFu, 0x000000u) << c.size;
            EXPECT_EQ(image.pixel(7 + c.offset, 17 + c.offset) & 0xFFFFFFu, 0xFF0000u) << c.size;
            main->setWindowState(Qt::WindowNoState);
            QTest::keyClick(main, Qt::Key_Escape);
        });
        RunMain(dlg);
    }
}

}  // namespace

namespace {

// The pseudo-language of the tests, beside the shipped ones.
const ui::IconResource* const kIcons = ui::ApplicationResources().icons;
const std::size_t kIconCount = ui::ApplicationResources().iconCount;
#include "pseudo_language.inc"

// Every text of `dialog` fits its control: a static's text wrapped at its
// width within its height, a button's text on one line within its face.
void ExpectTextsFit(QDialog* dialog, const std::string& where) {
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->window() != dialog || label->text().isEmpty()) continue;
        const QRect room = label->contentsRect();
        const QRect need = QFontMetrics(label->font())
                               .boundingRect(QRect(0, 0, room.width(), 100000),
                                             static_cast<int>(label->alignment()) | Qt::TextWordWrap, label->text());
        EXPECT_LE(need.height(), room.height()) << where << ": clipped below: " << label->text().toStdString();
        EXPECT_LE(need.width(), room.width()) << where << ": clipped at the side: " << label->text().toStdString();
    }
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->window() != dialog) continue;
        const QFontMetrics metrics(button->font());
        // The style's frame and focus ring take a few pixels on each side.
        EXPECT_LE(metrics.horizontalAdvance(button->text()) + 8, button->width())
            << where << ": button clipped: " << button->text().toStdString();
        EXPECT_LE(metrics.height() + 4, button->height()) << where << ": button clipped: " << button->text().toStdString();
    }
}

// In every language and the pseudo one, the main dialog and the About box
// show that language's texts, none clipped, and every box of the run its
// text in that language under its caption.
TEST_F(QtDialogs, EveryLanguageShowsItsTextsUnclipped) {
    std::size_t count = 0;
    const ui::LanguageTable* shipped = ui::ApplicationLanguages(&count);
    std::vector<const ui::LanguageTable*> languages;
    for (std::size_t i = 0; i < count; ++i) languages.push_back(&shipped[i]);
    languages.push_back(&kPseudoLanguageTables[0]);
    const UINT boxes[] = {IDS_NOT_CONNECTED, IDS_MULTIPLE_PRINTERS, IDS_FAILED_RESTART, IDS_FAILED_SEE_NOTE,
                          IDS_SUCCESS};
    for (const ui::LanguageTable* language : languages) {
        const std::string tag = language->tag;
        ui::UseLanguage(language);
        const ui::ResourceTable& table = language->table;
        const std::string title = table.FindDialog(IDD_MAIN_DIALOG)->title;
        const std::string about = table.FindDialog(IDD_ABOUTBOX)->title;
        const ui::DialogTemplate& mainTemplate = *table.FindDialog(IDD_MAIN_DIALOG);
        CSensorAdjustDlg dlg;
        Driver driver;
        driver.Then(ModalIs(title.c_str()), [&, tag]() {
            QDialog* main = Modal(title.c_str());
            ExpectTextsFit(main, tag + " main dialog");
            EXPECT_NE(Button(main, mainTemplate.controls[2].text), nullptr) << tag;
            EXPECT_NE(Button(main, mainTemplate.controls[3].text), nullptr) << tag;
            const std::vector<QString> texts = LabelTexts(main);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], QString::fromUtf8(mainTemplate.controls[1].text)) << tag;
            if (tag != "qps") {
                EXPECT_TRUE(texts[0].contains("RX-8140KT") && texts[0].contains("MENU")) << tag;
            }
            dlg.WindowProc(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        });
        driver.Then(ModalIs(about.c_str()), [&, tag]() {
            QDialog* box = Modal(about.c_str());
            ExpectTextsFit(box, tag + " About box");
            box->reject();
        });
        for (UINT id : boxes) {
            driver.Then(ModalIs(title.c_str()), [&dlg, id]() {
                dlg.MessageBox(StringText(id).toUtf8().constData(), StringText(IDS_CAPTION_RESULT).toUtf8().constData(),
                               MB_OK | MB_ICONEXCLAMATION);
            });
            driver.Then([]() { return ActiveBox() != nullptr; }, [&table, id, tag]() {
                ui::QtMessageBox* box = ActiveBox();
                EXPECT_EQ(box->TextLabel()->text(), QString::fromUtf8(table.FindString(id)->text)) << tag;
                EXPECT_EQ(box->windowTitle(), QString::fromUtf8(table.FindString(IDS_CAPTION_RESULT)->text)) << tag;
                EXPECT_TRUE(box->screen()->availableGeometry().contains(box->frameGeometry())) << tag << " " << id;
                bool labelled = false;
                for (QPushButton* b : box->findChildren<QPushButton*>()) {
                    labelled |= b->text() == QString::fromUtf8(table.FindString(IDS_BOX_OK)->text);
                }
                EXPECT_TRUE(labelled) << tag << ": the box's OK";
                QTest::keyClick(box, Qt::Key_Return);
            });
        }
        driver.Then(ModalIs(title.c_str()), [&title]() { QTest::keyClick(Modal(title.c_str()), Qt::Key_Escape); });
        RunMain(dlg);
        ui::UseLanguage(nullptr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // No display needed, whatever the caller's environment says, also when
    // CTest lists the tests.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
