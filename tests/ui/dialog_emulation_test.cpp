/*
 * Checks ui::DialogEmulation without a window system: hand-made templates supply the controls,
 * small integers cast to HWND stand for windows, and a dialog that records its messages sits at
 * the receiving end. A test calls an entry point of the emulation and then compares the control it
 * returns, its stored state or the messages that reached the dialog. Which controls are enabled is
 * asked through a callback over a set of disabled handles, so a test changes the set, not the
 * controls.
 */
#include "ui/dialog_emulation.h"

#include "ui/framework.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

// The framework takes its resources from the application; these tests have none.
const ui::ResourceTable& ui::ApplicationResources() {
    // Static because a reference is returned; a plain local would be gone when the caller used it.
    static const ResourceTable empty{nullptr, 0, nullptr, 0, nullptr, 0};
    return empty;
}

namespace {

// A dialog that records what reaches its WindowProc.
class RecordingDialog : public CDialog {
public:
    struct Message {
        UINT message;
        WPARAM wParam;
    };
    RecordingDialog() : CDialog(0) {}
    // Returns initResult for every message and never calls the base class, so the recorded list is
    // the only effect a message has here.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override {
        received.push_back(Message{message, wParam});
        return initResult;
    }
    std::vector<Message> received;
    // A nonzero answer to WM_INITDIALOG asks the caller to set the focus; 0 says the dialog has
    // done so.
    LRESULT initResult = 1;
};

constexpr DWORD kTab = WS_TABSTOP;

// In tab order: 11, 12, 13 are tab stops (12 and 13 both marked default),
// 10 between them is none.
const ui::ControlTemplate kControls[] = {
    {ui::ControlKind::PushButton, 11, 0, 0, 10, 10, "A", kTab, 0, 0},
    {ui::ControlKind::Static, 10, 0, 0, 10, 10, "text", 0, 0, 0},
    {ui::ControlKind::PushButton, 12, 0, 0, 10, 10, "B", kTab | BS_DEFPUSHBUTTON, 0, 0},
    {ui::ControlKind::PushButton, 13, 0, 0, 10, 10, "C", kTab | BS_DEFPUSHBUTTON, 0, 0},
};
const ui::DialogTemplate kDialog = {1, "IDD_TEST", 100, 50, "Test", nullptr, 8, WS_SYSMENU, 0, kControls, 4};
// Lacks the WS_SYSMENU style that kDialog has, and for that the menu test expects SystemMenu to
// refuse it.
const ui::DialogTemplate kNoMenuDialog = {2, "IDD_PLAIN", 100, 50, "Test", nullptr, 8, 0, 0, nullptr, 0};

// The value is only compared, never followed. Id 12 gives 0x100C, and id 0, used for the dialog
// itself, gives 0x1000 and so not a null handle.
HWND FakeHandle(int id) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000 + id)); }

// The dialog is declared before the emulation, which takes its address, so it is built first and
// destroyed last.
struct Emulated {
    RecordingDialog dialog;
    ui::DialogEmulation emulation{&dialog, kDialog, nullptr};
    std::set<HWND> disabled;
    Emulated() {
        for (const ui::ControlTemplate& control : kControls) {
            emulation.AddControl(control, FakeHandle(control.id));
        }
    }
    // Captures this, so handles disabled after the call count too, but the callback must not
    // outlive the object.
    ui::DialogEmulation::IsEnabled Enabled() const {
        return [this](HWND control) { return disabled.count(control) == 0; };
    }
    // Turns "no stop found" into 0, an id that no entry of kControls has.
    int Next(int from, bool forward) const {
        const ui::DialogEmulation::Control* next = emulation.NextTabStop(from, forward, Enabled());
        return next != nullptr ? next->id : 0;
    }
};

TEST(DialogEmulation, TabStopsSkipWhatIsNoEnabledStopAndWrapAround) {
    struct Case {
        const char* what;
        std::set<int> disabledIds;
        int from;
        bool forward;
        int expected;
    };
    // With 12 disabled, a step forward from 11 passes 10, which is no stop, then 12, and lands on
    // 13. Id 0 matches no control, so the search starts at the first or the last stop.
    const Case cases[] = {
        {"next", {}, 11, true, 12},
        {"previous", {}, 12, false, 11},
        {"past the last wraps to the first", {}, 13, true, 11},
        {"before the first wraps to the last", {}, 11, false, 13},
        {"a disabled stop is skipped", {12}, 11, true, 13},
        {"from no focus, the first", {}, 0, true, 11},
        {"from no focus backwards, the last", {}, 0, false, 13},
        {"from a control that is no stop", {}, 10, true, 12},
        {"the only enabled stop is itself", {11, 13}, 12, true, 12},
        {"none enabled", {11, 12, 13}, 11, true, 0},
    };
    for (const Case& c : cases) {
        Emulated e;
        for (int id : c.disabledIds) {
            e.disabled.insert(FakeHandle(id));
        }
        EXPECT_EQ(e.Next(c.from, c.forward), c.expected) << c.what;
    }
}

TEST(DialogEmulation, OpeningFocusesTheFirstEnabledStopOnlyWhenInitialisationAsksForIt) {
    Emulated e;
    // Disabling 11 separates the first enabled stop from the first stop: the focus has to go to
    // 12.
    e.disabled.insert(FakeHandle(11));
    const ui::DialogEmulation::Control* first = e.emulation.Open(FakeHandle(0), e.Enabled());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 12);
    EXPECT_EQ(e.dialog.m_hWnd, FakeHandle(0));
    ASSERT_EQ(e.dialog.received.size(), 1u);
    EXPECT_EQ(e.dialog.received[0].message, static_cast<UINT>(WM_INITDIALOG));
    // The first marked default button is the default one.
    EXPECT_EQ(e.emulation.defaultId, 12);

    Emulated focusSet;
    focusSet.dialog.initResult = 0;   // the dialog set the focus itself
    EXPECT_EQ(focusSet.emulation.Open(FakeHandle(0), focusSet.Enabled()), nullptr);
}

TEST(DialogEmulation, CloseBoxBecomesWmCloseThenCancelAndNothingArrivesAfterTheRun) {
    Emulated e;
    e.emulation.DefaultProc(WM_SYSCOMMAND, SC_CLOSE | 0x2u);   // the low four bits are the platform's
    // Sent by hand, since the recording dialog does not pass WM_CLOSE on to the default handling.
    e.emulation.DefaultProc(WM_CLOSE, 0);
    e.emulation.DefaultProc(WM_SYSCOMMAND, SC_MOVE);
    e.emulation.DefaultProc(WM_PAINT, 0);
    ASSERT_EQ(e.dialog.received.size(), 2u);
    EXPECT_EQ(e.dialog.received[0].message, static_cast<UINT>(WM_CLOSE));
    EXPECT_EQ(e.dialog.received[1].message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(e.dialog.received[1].wParam, MAKEWPARAM(IDCANCEL, BN_CLICKED));

    // Set by hand because this test never opens the dialog; the null check after Close then proves
    // that Close cleared it.
    e.dialog.m_hWnd = FakeHandle(0);
    e.emulation.Close();
    EXPECT_EQ(e.dialog.m_hWnd, nullptr);
    // The dialog would have answered 1, so 0 shows that it was not asked.
    EXPECT_EQ(e.emulation.Deliver(WM_PAINT, 0, 0), 0);
    e.emulation.Command(IDOK);
    EXPECT_EQ(e.dialog.received.size(), 2u);
}

TEST(DialogEmulation, MenuAndIconSlotsRefuseWhatTheDialogDoesNotHave) {
    Emulated e;
    ASSERT_TRUE(e.emulation.SystemMenu(FALSE));
    // A separator keeps neither its id nor its text: 0x55 is stored as 0 and the text as "".
    e.emulation.AppendMenuItem(MF_SEPARATOR, 0x55, "ignored");
    e.emulation.AppendMenuItem(MF_STRING, 0x10, nullptr);
    ASSERT_EQ(e.emulation.Menu().size(), 2u);
    EXPECT_EQ(e.emulation.Menu()[0].id, 0u);
    EXPECT_EQ(e.emulation.Menu()[0].text, "");
    EXPECT_EQ(e.emulation.Menu()[1].text, "");
    EXPECT_TRUE(e.emulation.SystemMenu(TRUE));
    EXPECT_TRUE(e.emulation.Menu().empty());

    RecordingDialog plain;
    ui::DialogEmulation noMenu(&plain, kNoMenuDialog, nullptr);
    EXPECT_FALSE(noMenu.SystemMenu(FALSE));

    HICON icon = reinterpret_cast<HICON>(static_cast<std::uintptr_t>(0x2000));
    // SetIcon returns the icon that was there before: null at first, then the one just set. Slot 7
    // stores nothing, so reading it gives null.
    EXPECT_EQ(e.emulation.SetIcon(ICON_BIG, icon), nullptr);
    EXPECT_EQ(e.emulation.SetIcon(ICON_BIG, nullptr), icon);
    EXPECT_EQ(e.emulation.SetIcon(7, icon), nullptr);
    EXPECT_EQ(e.emulation.Icon(7), nullptr);
    EXPECT_EQ(e.emulation.Icon(ICON_SMALL), nullptr);
}

}  // namespace
