// The dialogs on the Qt backend, on the offscreen platform. Modal loops
// block the test, so a driver runs the steps from a timer inside them.
#include "app/resource.h"
#include "app/sensor_adjust_dlg.h"
#include "run_harness.h"
#include "ui/qt/qt_backend.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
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

QMessageBox* ActiveBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

QPushButton* Button(QWidget* dialog, const char* text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == QString::fromUtf8(text)) return b;
    }
    return nullptr;
}

std::vector<QString> LabelTexts(QWidget* dialog) {
    std::vector<QString> texts;
    for (QLabel* l : dialog->findChildren<QLabel*>()) {
        if (!l->text().isEmpty()) texts.push_back(l->text());
    }
    return texts;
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
        QMessageBox* box = ActiveBox();
        EXPECT_EQ(box->windowTitle(), "Result");
        EXPECT_EQ(box->text(), StringText(IDS_SUCCESS));
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_TRUE(box->isModal());
        ASSERT_NE(box->parentWidget(), nullptr);
        EXPECT_EQ(box->parentWidget()->windowTitle(), kMainTitle);
        EXPECT_FALSE(Button(box->parentWidget(), "START")->isEnabled());
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    driver.Then(ModalIs(kMainTitle), []() {
        QDialog* main = Modal(kMainTitle);
        QPushButton* start = Button(main, "START");
        EXPECT_TRUE(start->isEnabled());
        EXPECT_EQ(main->focusWidget(), start);
        EXPECT_TRUE(start->isDefault());
        QTest::keyClick(main, Qt::Key_Escape);
    });
    RunMain(dlg);
    EXPECT_EQ(run.model.Reboots(), 1);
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

int main(int argc, char** argv) {
    // No display needed, also when CTest lists the tests.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
