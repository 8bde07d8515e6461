// The main dialog and the About box on the headless backend: start of the
// dialog, the system menu, system commands, ending, minimised painting.
#include "app/resource.h"
#include "app/sensor_adjust_dlg.h"
#include "ui/headless/headless_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Installs a headless backend for each test and puts the previous one back. DoModal blocks until
// the dialog ends, so a test queues its whole script first, checks included, and finishes it with
// an input that closes the dialog. The backend member is declared before m_previous, so it is
// already constructed when its address is handed to SetBackend.
class MainDialog : public ::testing::Test {
protected:
    MainDialog() : m_previous(ui::SetBackend(&backend)) {}
    ~MainDialog() override { ui::SetBackend(m_previous); }

    // As start-up runs it: the main window of the application object.
    INT_PTR Run() {
        CSensorAdjustDlg dlg;
        app.m_pMainWnd = &dlg;
        const INT_PTR result = dlg.DoModal();
        // Cleared before dlg goes out of scope, so that the application object keeps no pointer to
        // a destroyed window.
        app.m_pMainWnd = nullptr;
        return result;
    }

    size_t AboutBoxesRun() const {
        const std::vector<UINT>& run = backend.DialogsRun();
        return static_cast<size_t>(std::count(run.begin(), run.end(), IDD_ABOUTBOX));
    }

    ui::HeadlessBackend backend;
    CWinApp app;

private:
    ui::Backend* m_previous;
};

TEST_F(MainDialog, OpensWithStartFocusedIconsAndAboutEntry) {
    // This step runs inside the modal loop. A failed ASSERT in it leaves only the lambda, and the
    // Exit click queued after it still closes the dialog.
    backend.Queue([](ui::HeadlessBackend& b, HWND d) {
        EXPECT_EQ(b.FocusedControlId(d), IDC_START);
        EXPECT_EQ(b.DefaultButtonId(d), IDC_START);
        EXPECT_STREQ(b.IconName(b.WindowIcon(d, ICON_BIG)), "IDR_MAINFRAME");
        EXPECT_EQ(b.WindowIcon(d, ICON_SMALL), b.WindowIcon(d, ICON_BIG));
        // The drag icon is the same handle.
        EXPECT_EQ(reinterpret_cast<HICON>(b.Send(d, WM_QUERYDRAGICON, 0, 0)), b.WindowIcon(d, ICON_BIG));
        const std::vector<ui::HeadlessBackend::MenuItem> menu = b.SystemMenuItems(d);
        ASSERT_EQ(menu.size(), 2u);
        EXPECT_EQ(menu[0].flags, static_cast<UINT>(MF_SEPARATOR));
        EXPECT_EQ(menu[1].flags, static_cast<UINT>(MF_STRING));
        EXPECT_EQ(menu[1].id, static_cast<UINT_PTR>(IDM_ABOUTBOX));
        EXPECT_EQ(menu[1].text, "&About...");
    });
    backend.QueueClick(IDC_EXIT);
    EXPECT_EQ(Run(), 0);
}

TEST_F(MainDialog, EmptyAboutStringAddsNoMenuItems) {
    // The application's table without IDS_ABOUTBOX.
    const ui::ResourceTable& appTable = ui::ApplicationResources();
    std::vector<ui::StringResource> strings;
    std::copy_if(appTable.strings, appTable.strings + appTable.stringCount, std::back_inserter(strings),
                 [](const ui::StringResource& s) { return s.id != IDS_ABOUTBOX; });
    // A shallow copy: all but the strings still points into the application's table, and the
    // strings point into the local vector, which must not change or go away while the table is
    // installed.
    ui::ResourceTable table = appTable;
    table.strings = strings.data();
    table.stringCount = strings.size();
    const ui::ResourceTable* previous = ui::SetResources(&table);

    backend.Queue([](ui::HeadlessBackend& b, HWND d) {
        EXPECT_TRUE(b.SystemMenuItems(d).empty());
        EXPECT_EQ(b.FocusedControlId(d), IDC_START);
    });
    backend.QueueClick(IDC_EXIT);
    EXPECT_EQ(Run(), 0);
    // Must come before the end of the scope, since the installed table and its strings are locals.
    ui::SetResources(previous);
}

TEST_F(MainDialog, WithoutSystemMenuTheRestStillWorks) {
    backend.SetSystemMenuAvailable(false);
    backend.Queue([](ui::HeadlessBackend& b, HWND d) {
        EXPECT_TRUE(b.SystemMenuItems(d).empty());
        EXPECT_STREQ(b.IconName(b.WindowIcon(d, ICON_BIG)), "IDR_MAINFRAME");
    });
    backend.QueueClick(IDC_EXIT);
    EXPECT_EQ(Run(), 0);
}

TEST_F(MainDialog, EveryAboutCommandIdOpensAFreshAboutBox) {
    // Windows keeps the low four bits of a system command for itself, so 0x10 to 0x1F are one
    // command: 0x1F & 0xFFF0 is 0x10. That makes the 16 boxes counted below.
    for (UINT id = 0x10; id <= 0x1F; ++id) {
        backend.QueueSysCommand(id);
        backend.Queue([](ui::HeadlessBackend& b, HWND about) {
            ASSERT_NE(b.OwnerOf(about), nullptr);
            EXPECT_FALSE(b.IsWindowEnabled(b.OwnerOf(about)));
        });
        backend.QueueClick(IDOK);
    }
    // 0x20 lies just past that range and must fall through to the default handling. No click on OK
    // is queued for it, as no box should open.
    backend.QueueSysCommand(0x20);
    backend.QueueClick(IDC_EXIT);
    Run();
    EXPECT_EQ(AboutBoxesRun(), 16u);
    const std::vector<std::string>& log = backend.Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "default IDD_MAIN_DIALOG syscommand 0x0020"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "dialog IDD_ABOUTBOX open owner=IDD_MAIN_DIALOG"), log.end());
}

// How each way out of the About box and of the main dialog ends it.
struct EndCase {
    const char* name;
    // Queues the input that closes the main dialog, after the visits to the About box are already
    // in the script.
    std::function<void(ui::HeadlessBackend&)> queue;
    INT_PTR result;
};

TEST_F(MainDialog, EachWayOutEndsTheDialog) {
    const EndCase cases[] = {
        {"Exit", [](ui::HeadlessBackend& b) { b.QueueClick(IDC_EXIT); }, 0},
        {"Escape", [](ui::HeadlessBackend& b) { b.QueueEscape(); }, IDCANCEL},
        {"CloseBox", [](ui::HeadlessBackend& b) { b.QueueSysCommand(SC_CLOSE); }, IDCANCEL},
    };
    for (const EndCase& c : cases) {
        // A backend of its own for each case starts with an empty log, so the counts below cover
        // this case alone.
        ui::HeadlessBackend local;
        ui::Backend* previous = ui::SetBackend(&local);
        // Each way out of the About box returns to a usable main dialog first.
        for (auto leaveAbout : {+[](ui::HeadlessBackend& b) { b.QueueClick(IDOK); },
                                +[](ui::HeadlessBackend& b) { b.QueueEnter(); },
                                +[](ui::HeadlessBackend& b) { b.QueueEscape(); },
                                +[](ui::HeadlessBackend& b) { b.QueueSysCommand(SC_CLOSE); }}) {
            // The unary plus turns each lambda into a plain function pointer; the list in the loop
            // needs one common type, and every lambda has its own.
            local.QueueSysCommand(IDM_ABOUTBOX);
            leaveAbout(local);
            // Runs in the main dialog once the About box has closed, and shows that its owner was
            // enabled again.
            local.Queue([](ui::HeadlessBackend& b, HWND d) { EXPECT_TRUE(b.IsWindowEnabled(d)); });
        }
        c.queue(local);
        CSensorAdjustDlg dlg;
        app.m_pMainWnd = &dlg;
        EXPECT_EQ(dlg.DoModal(), c.result) << c.name;
        app.m_pMainWnd = nullptr;
        const std::vector<std::string>& log = local.Log();
        // Adding both results counts the four boxes however each one ended, by IDOK (1) or
        // IDCANCEL (2).
        EXPECT_EQ(std::count(log.begin(), log.end(), "dialog IDD_ABOUTBOX end 1") +
                      std::count(log.begin(), log.end(), "dialog IDD_ABOUTBOX end 2"),
                  4)
            << c.name;
        EXPECT_EQ(std::count(log.begin(), log.end(), std::string("script ended in IDD_MAIN_DIALOG")), 0)
            << c.name;
        ui::SetBackend(previous);
    }
}

// A client size and the icon's expected top left corner in it. Width 36 gives 5 / 2 = 2. Width 20
// gives -11 / 2 = -5, where rounding down would give -6, so a client area smaller than the icon
// shows which way the division rounds.
struct PaintCase {
    LONG cx;
    LONG cy;
    int x;
    int y;
};

TEST_F(MainDialog, MinimisedPaintingCentresTheIcon) {
    // (width - 32 + 1) / 2, truncated toward zero.
    const PaintCase cases[] = {{36, 36, 2, 2}, {20, 36, -5, 2}, {32, 32, 0, 0}, {0, 1, -15, -15}};
    for (const PaintCase& c : cases) {
        ui::HeadlessBackend local;
        ui::Backend* previous = ui::SetBackend(&local);
        // The minimised state and the client size are set before DoModal, so they already hold
        // when the queued paint is handled.
        local.SetIconic(true);
        local.SetClientSize(c.cx, c.cy);
        local.QueuePaint();
        local.QueueClick(IDC_EXIT);
        CSensorAdjustDlg dlg;
        dlg.DoModal();
        // Exactly one draw is required before element 0 is read below.
        ASSERT_EQ(local.Draws().size(), 1u) << c.cx << "x" << c.cy;
        EXPECT_EQ(local.Draws()[0].x, c.x) << c.cx << "x" << c.cy;
        EXPECT_EQ(local.Draws()[0].y, c.y) << c.cx << "x" << c.cy;
        EXPECT_STREQ(local.IconName(local.Draws()[0].icon), "IDR_MAINFRAME");
        const std::vector<std::string>& log = local.Log();
        const auto erase = std::find(log.begin(), log.end(), "erase IDD_MAIN_DIALOG");
        const auto draw = std::find_if(log.begin(), log.end(),
                                       [](const std::string& l) { return l.rfind("draw ", 0) == 0; });
        // Compares positions in the log. A missing erase entry would be end(), which is not less
        // than any position, so the check fails for that too.
        EXPECT_LT(erase, draw) << "the background is erased before the icon is drawn";
        ui::SetBackend(previous);
    }
}

TEST_F(MainDialog, PaintingWhenNotMinimisedIsTheDefault) {
    backend.QueuePaint();
    backend.QueueClick(IDC_EXIT);
    Run();
    // Draws holds the icon painted by the dialog itself; when it is not minimised the paint must
    // reach the default handling instead, which the log shows.
    EXPECT_TRUE(backend.Draws().empty());
    const std::vector<std::string>& log = backend.Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "default IDD_MAIN_DIALOG paint"), log.end());
}

}  // namespace

namespace {

TEST_F(MainDialog, AWindowThatCannotBeMadeEndsTheRunWithMinusOne) {
    // No input is queued, because the dialog fails before any modal loop could read it. DoModal
    // then gives -1, which differs from both 0 for Exit and IDCANCEL, and neither a message box
    // nor a dialog run is recorded.
    backend.SetFailWindowCreation(true);
    EXPECT_EQ(Run(), -1);
    EXPECT_TRUE(backend.Boxes().empty());
    EXPECT_TRUE(backend.DialogsRun().empty());
}

}  // namespace
