// The main dialog's status line against the printer model, on virtual time:
// the steps with their seconds while the run goes, the cause the line keeps
// once the box is up, the restart hint after the run, and what the
// interface library adds where it knows more.
#include "app/resource.h"
#include "app/sensor_adjust_dlg.h"
#include "link/usb_lib_binding.h"
#include "run_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using sim::FaultKind;

// Expected below the cause, after a line break, once a run that restarts the printer is over.
const char kRestarting[] = "The printer is restarting: wait until it is ready before you press START.";

// Starts from the default scenario, so each test states just what differs from a run that
// succeeds.
sim::Scenario With(std::function<void(sim::Scenario&)> change) {
    sim::Scenario scenario;
    change(scenario);
    return scenario;
}

sim::Scenario Fault(FaultKind kind, const char* command) {
    return With([&](sim::Scenario& s) { s.fault = sim::Fault{kind, command, 1}; });
}

// What one click shows: the line's texts in turn, the text while the box is
// open and the text after the run.
struct Shown {
    // Taken from the backend's log, so a text that was soon replaced is seen as well.
    Lines texts;
    std::string atBox;
    std::string after;
};

// Everything is queued before the dialog opens, because DoModal returns only when the dialog has
// ended. The queue runs in order: the clicks on START, the reading of the line, then Exit. With
// several boxes, atBox keeps the text of the last one.
Shown RunOnce(app_tests::RunHarness& h, int clicks = 1) {
    Shown shown;
    h.backend.SetBoxObserver([&](const ui::HeadlessBackend::BoxRecord& box) {
        shown.atBox = h.backend.ControlText(box.owner, IDC_STATUS);
    });
    for (int i = 0; i < clicks; ++i) {
        h.backend.QueueClick(IDC_START);
    }
    // Has to stand between the last START and Exit: the run is over by then and the dialog still
    // exists to be asked.
    h.backend.Queue([&](ui::HeadlessBackend& b, HWND d) { shown.after = b.ControlText(d, IDC_STATUS); });
    h.backend.QueueClick(IDC_EXIT);
    CSensorAdjustDlg dlg;
    dlg.DoModal();
    const std::string prefix = "text IDD_MAIN_DIALOG/1002 \"";
    for (const std::string& line : h.backend.Log()) {
        if (line.rfind(prefix, 0) == 0) {
            // A log line has the text between quotes. The prefix includes the opening one and the
            // -1 drops the closing one.
            shown.texts.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 1));
        }
    }
    return shown;
}

TEST(StatusLine, IsEmptyAtStart) {
    app_tests::RunHarness h;
    // A value the line never shows, so the comparison also proves that the queued call ran.
    std::string text = "unset";
    h.backend.Queue([&](ui::HeadlessBackend& b, HWND d) { text = b.ControlText(d, IDC_STATUS); });
    h.backend.QueueClick(IDC_EXIT);
    CSensorAdjustDlg dlg;
    dlg.DoModal();
    EXPECT_EQ(text, "");
}

TEST(StatusLine, ShowsEachStepWithTheSecondsItWaited) {
    // Busy for 6 queries (3.3 s), three polls without a reading (1.5 s).
    app_tests::RunHarness h(With([](sim::Scenario& s) {
        // The fourth reading is the first with values, so the sensor wait covers the three before
        // it.
        s.busyReplies = 6;
        s.readings = {SensorReading{0xFFFF, 0xFFFF, 0xFFFF}, SensorReading{0xFFFF, 0xFFFF, 0xFFFF},
                      SensorReading{0xFFFF, 0xFFFF, 0xFFFF}, SensorReading{300, 400, 500}};
    }));
    const Shown shown = RunOnce(h);
    // The list is compared whole, so a repeated or missing second fails. The 3.3 s of waiting show
    // as 0 to 3 and the 1.5 s as 0 and 1. The hint comes as a last text of its own, after the box.
    EXPECT_EQ(shown.texts, (Lines{"Looking for the printer...",
                                  "Waiting for the printer to be ready... 0 s",
                                  "Waiting for the printer to be ready... 1 s",
                                  "Waiting for the printer to be ready... 2 s",
                                  "Waiting for the printer to be ready... 3 s",
                                  "Switching the printer to adjustment mode...",
                                  "Reading the colour sensor... 0 s",
                                  "Reading the colour sensor... 1 s",
                                  "Writing the target values...",
                                  "Reading the values back...",
                                  "The values read back equal the targets.",
                                  std::string("The values read back equal the targets.\n") + kRestarting}));
    // The line has no restart hint yet while the box is open.
    EXPECT_EQ(shown.atBox, "The values read back equal the targets.");
}

TEST(StatusLine, TheReadyWaitCountsEverySecondToItsEnd) {
    // With -1 the printer never becomes ready, so the wait runs to its limit.
    app_tests::RunHarness h(With([](sim::Scenario& s) { s.busyReplies = -1; }));
    const Shown shown = RunOnce(h);
    Lines waited;
    // Both ends count: 0 to 20 makes 21 texts.
    for (int second = 0; second <= 20; ++second) {
        waited.push_back("Waiting for the printer to be ready... " + std::to_string(second) + " s");
    }
    // Leaves out the first text, which is about looking for the printer, and takes the 21 after
    // it. What follows the wait is not compared here.
    const Lines during(shown.texts.begin() + 1, shown.texts.begin() + 1 + static_cast<long>(waited.size()));
    EXPECT_EQ(during, waited);
    EXPECT_EQ(shown.atBox, "The printer stayed busy for 20 s.");
}

struct CauseCase {
    const char* name;
    sim::Scenario scenario;
    const char* cause;
    // Whether the hint is expected after the run. It is false for the ends up to the failure of
    // the first command, and true from the wait for readiness on.
    bool restarts;
};

// Lets GoogleTest print a failing case by its name instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const CauseCase& c) { return os << c.name; }

// Every way a run ends: the cause at its box and, where the run restarts
// the printer, the hint after it.
std::vector<CauseCase> CauseCases() {
    // The cases follow the course of a run. The status array counts from 0 and the text from 1, so
    // status[6] is condition 7. ReadBackDiffersFirst has two wrong values, the 1st and the 4th,
    // and expects the line to name just the first of them; ReadBackDiffers has the 4th alone, 1339
    // against 1338.
    return {
        {"NoPrinter", With([](sim::Scenario& s) { s.printers = 0; }), "No printer was found on USB.", false},
        {"TwoPrinters", With([](sim::Scenario& s) { s.printers = 2; }), "2 printers are connected.", false},
        {"OpenFails", With([](sim::Scenario& s) { s.successfulOpens = 3; }),
         "The printer was found, but the connection to it did not open.", false},
        {"EwuFails", Fault(FaultKind::FailedWrite, "EWU"), "The printer did not take the first command.", false},
        {"ReadyTimeout", With([](sim::Scenario& s) { s.busyReplies = -1; }), "The printer stayed busy for 20 s.",
         true},
        {"StatusQueryFails", Fault(FaultKind::WrongSignature, "GD0"),
         "The printer stopped answering at the status query.", true},
        {"StatusUnfit", With([](sim::Scenario& s) { s.status[6] = 0x01; }),
         "The printer is not fit for adjustment: condition 7 of its status failed.", true},
        {"VmOnFails", Fault(FaultKind::FailedWrite, "vM"),
         "The printer stopped answering at the switch to adjustment mode.", true},
        {"A69CFails", Fault(FaultKind::NoReply, "a69C"), "The printer stopped answering at the start of the sensor.",
         true},
        {"ReadSensorFails", Fault(FaultKind::ShortReply, "a67C"), "The printer stopped answering at the sensor poll.",
         true},
        {"SensorFault", With([](sim::Scenario& s) { s.readings = {SensorReading{0x8080, 0x8080, 0x8080}}; }),
         "The colour sensor reported a fault.", true},
        {"NoReadingEver", With([](sim::Scenario& s) { s.readings = {SensorReading{0xFFFF, 0xFFFF, 0xFFFF}}; }),
         "The colour sensor gave no reading in 20 s.", true},
        {"WriteValuesFails", Fault(FaultKind::NoReply, "a60E"),
         "The printer stopped answering at the writing of the values.", true},
        {"ReadValuesFails", Fault(FaultKind::ShortReply, "a66E"),
         "The printer stopped answering at the reading back of the values.", true},
        {"ReadBackDiffers", With([](sim::Scenario& s) { s.readBack = AdjustValues{1230, 922, 1254, 1339}; }),
         "The values read back differ (4th: 1339, want 1338).", true},
        {"ReadBackDiffersFirst", With([](sim::Scenario& s) { s.readBack = AdjustValues{1, 922, 1254, 1339}; }),
         "The values read back differ (1st: 1, want 1230).", true},
        {"Success", {}, "The values read back equal the targets.", true},
    };
}

class StatusLineCause : public ::testing::TestWithParam<CauseCase> {};

// The box must show the cause alone even where a restart follows; the hint may join it after the
// box, and must not replace it.
TEST_P(StatusLineCause, KeepsTheCauseAndAfterARestartTheHint) {
    const CauseCase& c = GetParam();
    app_tests::RunHarness h(c.scenario);
    const Shown shown = RunOnce(h);
    EXPECT_EQ(shown.atBox, c.cause);
    EXPECT_EQ(shown.after, c.restarts ? std::string(c.cause) + "\n" + kRestarting : std::string(c.cause));
}

// The name becomes part of the test's name, so a new case needs a unique one made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Ends, StatusLineCause, ::testing::ValuesIn(CauseCases()),
                         [](const ::testing::TestParamInfo<CauseCase>& param) { return std::string(param.param.name); });

TEST(StatusLine, AStartWhileThePrinterRestartsSaysItMayStillBeRestarting) {
    // Off the bus for 10 s after the restart; the second START comes at once.
    app_tests::RunHarness h(With([](sim::Scenario& s) { s.restartAbsentMs = 10000; }));
    // Nothing is queued between the two clicks, so no virtual time is spent on waiting out the 10
    // s. atBox then holds the text at the second box.
    const Shown shown = RunOnce(h, 2);
    EXPECT_EQ(shown.atBox,
              "No printer was found: it may still be restarting. Wait until it is ready, then press START.");
    // One box for the first run and one for the second. The second is the ordinary box for a
    // missing printer; it is the status line that words the cause differently after a restart.
    EXPECT_EQ(h.backend.Boxes().size(), 2u);
    EXPECT_EQ(h.backend.Boxes().back().textName, "IDS_NOT_CONNECTED");
}

// A library with words of its own for the failure.
DWORD WINAPI ProblemText(char* buffer, DWORD size) {
    // Copies at most size - 1 characters and ends them with a zero; a size of 8 gives "no acce". A
    // size of 0 leaves the buffer untouched.
    const char text[] = "no access to the USB device: the udev rule is not installed";
    if (size > 0) {
        std::strncpy(buffer, text, size - 1);
        buffer[size - 1] = '\0';
    }
    // The full length without the closing zero, whatever the buffer could hold, so a caller can
    // tell that a text was cut.
    return static_cast<DWORD>(sizeof text - 1);
}

TEST(StatusLine, TheLibrarysOwnWordsFollowItsCauseWhereItHasThem) {
    app_tests::RunHarness h(With([](sim::Scenario& s) { s.successfulOpens = 3; }));
    // g_usbLib is shared by all tests of the process. The pointer is therefore set for this one
    // run and cleared right after it, before the expectation, so that later tests get the plain
    // causes again.
    g_usbLib.m_pfnProblemText = &ProblemText;
    const Shown shown = RunOnce(h);
    g_usbLib.m_pfnProblemText = nullptr;
    // The tool's own cause comes first and unchanged, the same as in the OpenFails case, and the
    // library's words are added behind it.
    EXPECT_EQ(shown.atBox,
              "The printer was found, but the connection to it did not open. The interface library says: no access "
              "to the USB device: the udev rule is not installed");
}

}  // namespace
