// One START click against the printer model: each scenario compares the
// whole timeline of wire traffic, pauses, message boxes and START's state.
#include "app/resource.h"
#include "app/sensor_adjust_dlg.h"
#include "protocol/command_layouts.h"
#include "run_harness.h"
#include "wire_pieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace app_tests;
using sim::Event;
using sim::FaultKind;

// ---- Pieces of the expected timeline (the wire's: wire_pieces.h) ----

const Lines kStartDisabled = {"enable IDD_MAIN_DIALOG/1000 0"};
// The order counts: START is enabled before it takes the focus.
const Lines kStartBack = {"enable IDD_MAIN_DIALOG/1000 1", "focus IDD_MAIN_DIALOG/1000 default"};

// The text is given by the name of its string resource, not by its wording. 0x30 is MB_OK (0)
// combined with MB_ICONEXCLAMATION.
Lines Box(const char* textName, const char* caption) {
    return {std::string("box ") + textName + " \"" + caption + "\" 0x30 owner=IDD_MAIN_DIALOG"};
}

const Lines kFailed = Box("IDS_FAILED_SEE_NOTE", "Result");

// From a60E to the end of a run whose read-back matched.
const Lines kWriteAndVerify = kA60E + kReadBackPause + kA66E;

SensorReading Reading(WORD a, WORD b, WORD c) { return SensorReading{a, b, c}; }

// Starts from the default scenario, so a case states only what differs from a run that succeeds.
sim::Scenario With(std::function<void(sim::Scenario&)> change) {
    sim::Scenario scenario;
    change(scenario);
    return scenario;
}

// With the default occurrence only the first use of the command is hit: in VmOnFails the first vM
// write fails and the later one goes through.
sim::Scenario Fault(FaultKind kind, const char* command, int occurrence = 1) {
    return With([&](sim::Scenario& s) { s.fault = sim::Fault{kind, command, occurrence}; });
}

struct RunCase {
    const char* name;
    sim::Scenario scenario;
    Lines expected;
};

// Lets the test framework print a failing case by its name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& os, const RunCase& c) { return os << c.name; }

// Two rules run through the expected endings. The reboot lines appear once EWU has been written in
// full, whatever happens later, and are absent when the run ends before that. A closing vM appears
// once the first vM has been tried, even if that one failed, and comes before the result box.
std::vector<RunCase> RunCases() {
    std::vector<RunCase> cases;
    cases.push_back({"Success", {},
                     kStartDisabled + kUpToSensor + kWriteAndVerify + kVm +
                         Box("IDS_SUCCESS", "Result") + kStartBack + kReboot});
    cases.push_back({"NoPrinter", With([](sim::Scenario& s) { s.printers = 0; }),
                     kStartDisabled + Box("IDS_NOT_CONNECTED", "Error") + kStartBack});
    cases.push_back({"TwoPrinters", With([](sim::Scenario& s) { s.printers = 2; }),
                     kStartDisabled + Box("IDS_MULTIPLE_PRINTERS", "Error") + kStartBack});
    // The count takes the first three opens; the pipe pair then fails.
    cases.push_back({"OpenFails", With([](sim::Scenario& s) { s.successfulOpens = 3; }),
                     kStartDisabled + Box("IDS_NOT_CONNECTED", "Error") + kStartBack});
    // A failure at EWU has its own text and the caption "Error"; failures after it end in kFailed,
    // captioned "Result".
    cases.push_back({"EwuFails", Fault(FaultKind::FailedWrite, "EWU"),
                     kStartDisabled + Lines{"write EWU fail"} + Box("IDS_FAILED_RESTART", "Error") +
                         kStartBack});
    // Three of four bytes written counts as a failure, just like a write that fails outright.
    cases.push_back({"EwuShort", Fault(FaultKind::ShortWrite, "EWU"),
                     kStartDisabled + Lines{"write EWU 3/4"} + Box("IDS_FAILED_RESTART", "Error") +
                         kStartBack});
    // Busy forever: queries end at 550 k + 50 ms; the 38th ends at 20400 ms,
    // the first at or past the 20 s time-out.
    const Lines busyQuery = {"write GD0 10/10", "sleep 50", "read GD0 72/72"};
    // Counting k from 0, the 37th query ends at 550 * 36 + 50 = 19850 ms, still under 20000, so a
    // pause and another query follow. The 38th ends at 550 * 37 + 50 = 20400 ms and has no pause
    // after it, hence 37 repeats and one bare query.
    cases.push_back({"ReadyTimeout", With([](sim::Scenario& s) { s.busyReplies = -1; }),
                     kStartDisabled + kEwu + Repeat(busyQuery + kPoll, 37) + busyQuery + kFailed +
                         kStartBack + kReboot});
    // Each of the two busy replies costs a query and a pause; the third query finds the printer
    // ready and the run goes on at once.
    cases.push_back({"BusyThenReady", With([](sim::Scenario& s) { s.busyReplies = 2; }),
                     kStartDisabled + kEwu + Repeat(kGd0 + kPoll, 2) + kGd0 + kVm + kA69C + kA67C +
                         kWriteAndVerify + kVm + Box("IDS_SUCCESS", "Result") + kStartBack + kReboot});
    // A reply with a wrong signature is not taken for a busy one: there is no second query.
    cases.push_back({"StatusQueryFails", Fault(FaultKind::WrongSignature, "GD0"),
                     kStartDisabled + kEwu + kGd0 + kFailed + kStartBack + kReboot});
    // The printer answers and is not busy, but its state is refused, so the run stops before the
    // first vM.
    cases.push_back({"StatusUnfit", With([](sim::Scenario& s) { s.status[6] = 0x01; }),
                     kStartDisabled + kEwu + kGd0 + kFailed + kStartBack + kReboot});
    cases.push_back({"VmOnFails", Fault(FaultKind::FailedWrite, "vM"),
                     kStartDisabled + kEwu + kGd0 + Lines{"write vM fail"} + kVm + kFailed +
                         kStartBack + kReboot});
    cases.push_back({"A69CFails", Fault(FaultKind::NoReply, "a69C"),
                     kStartDisabled + kEwu + kGd0 + kVm + Lines{"write a69C 6/6", "read a69C fail"} +
                         kVm + kFailed + kStartBack + kReboot});
    // One byte missing from the reply ends the run; it is not polled again as an absent reading
    // would be.
    cases.push_back({"ReadSensorFails", Fault(FaultKind::ShortReply, "a67C"),
                     kStartDisabled + kEwu + kGd0 + kVm + kA69C +
                         Lines{"write a67C 6/6", "read a67C 11/12"} + kVm + kFailed + kStartBack +
                         kReboot});
    // All three words at 0x8080 end the run without a retry and before anything is written with
    // a60E.
    cases.push_back({"SensorFault8080",
                     With([](sim::Scenario& s) { s.readings = {Reading(0x8080, 0x8080, 0x8080)}; }),
                     kStartDisabled + kUpToSensor + kVm + kFailed + kStartBack + kReboot});
    // Without a reply to a60E the values are not read back: neither the pause nor a66E is
    // expected.
    cases.push_back({"WriteValuesFails", Fault(FaultKind::NoReply, "a60E"),
                     kStartDisabled + kUpToSensor + Lines{"write a60E 22/22", "read a60E fail"} +
                         kVm + kFailed + kStartBack + kReboot});
    cases.push_back({"ReadValuesFails", Fault(FaultKind::ShortReply, "a66E"),
                     kStartDisabled + kUpToSensor + kA60E + kReadBackPause +
                         Lines{"write a66E 14/14", "read a66E 21/22"} + kVm + kFailed + kStartBack +
                         kReboot});
    // Only the last value is off, and only by one (1339 for 1338), so a comparison that skipped
    // the fourth value or allowed a tolerance would fail this case.
    cases.push_back({"ReadBackDiffersInValue4",
                     With([](sim::Scenario& s) { s.readBack = AdjustValues{1230, 922, 1254, 1339}; }),
                     kStartDisabled + kUpToSensor + kWriteAndVerify + kVm + kFailed + kStartBack +
                         kReboot});
    // Three absent readings give three queries with a pause each; the fourth query returns 300,
    // 400, 500 and the run continues without pausing.
    cases.push_back({"NoReadingThreeTimes",
                     With([](sim::Scenario& s) {
                         s.readings = {Reading(0xFFFF, 0xFFFF, 0xFFFF), Reading(0xFFFF, 0xFFFF, 0xFFFF),
                                       Reading(0xFFFF, 0xFFFF, 0xFFFF), Reading(300, 400, 500)};
                     }),
                     kStartDisabled + kEwu + kGd0 + kVm + kA69C + Repeat(kA67C + kPoll, 3) + kA67C +
                         kWriteAndVerify + kVm + Box("IDS_SUCCESS", "Result") + kStartBack + kReboot});
    // The special readings count only when all three words agree. One differing word, such as
    // 0xFFFE after two of 0xFFFF or 0x0000 after two of 0x8080, makes it an ordinary reading that
    // leads to success with a single a67C.
    for (const SensorReading mixed : {Reading(0xFFFF, 300, 0xFFFF), Reading(0x8080, 0x8080, 0x0000),
                                      Reading(0xFFFF, 0xFFFF, 0xFFFE)}) {
        cases.push_back({"MixedReadingAccepted",
                         With([mixed](sim::Scenario& s) { s.readings = {mixed}; }),
                         kStartDisabled + kUpToSensor + kWriteAndVerify + kVm +
                             Box("IDS_SUCCESS", "Result") + kStartBack + kReboot});
    }
    // No reading ever: polls at 500 ms from the first a67C; the 41st is the
    // first at or past the 20 s bound, and the run leaves as on any failure.
    cases.push_back({"NoReadingEverIsBounded",
                     With([](sim::Scenario& s) { s.readings = {Reading(0xFFFF, 0xFFFF, 0xFFFF)}; }),
                     kStartDisabled + kEwu + kGd0 + kVm + kA69C + Repeat(kA67C + kPoll, 40) + kA67C +
                         kVm + kFailed + kStartBack + kReboot});
    return cases;
}

class AdjustmentRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(AdjustmentRun, TimelineMatches) {
    const RunCase& c = GetParam();
    app_tests::RunHarness h(c.scenario);
    // Both clicks are queued beforehand because DoModal blocks; they are played while the dialog
    // runs.
    h.backend.QueueClick(IDC_START);
    h.backend.QueueClick(IDC_EXIT);
    CSensorAdjustDlg dlg;
    dlg.DoModal();

    // Events of kind Call are left out, so the opening of the pipes does not show in the expected
    // lines.
    EXPECT_EQ(h.timeline.Lines({Event::Kind::Write, Event::Kind::Read, Event::Kind::Sleep,
                                Event::Kind::Box, Event::Kind::Note}),
              c.expected);
    // Every box of the run has the dialog as its owner and the OK button
    // with the exclamation icon.
    for (const ui::HeadlessBackend::BoxRecord& box : h.backend.Boxes()) {
        EXPECT_EQ(box.owner != nullptr, true);
        EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    }
    // The pipes are closed when the click is over.
    EXPECT_EQ(sim::OpenHandleCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, AdjustmentRun, ::testing::ValuesIn(RunCases()),
                         [](const ::testing::TestParamInfo<RunCase>& param) {
                             // The index keeps the names unique, which the framework requires:
                             // MixedReadingAccepted occurs three times.
                             return std::string(param.param.name) + "_" + std::to_string(param.index);
                         });

// The ready check on its own, with the parameters the dialog has loaded:
// the state test is made only when asked for; a failed wait fails either way.
struct ReadyCase {
    // Used in failure messages only, so it may contain spaces and commas.
    const char* name;
    sim::Scenario scenario;
    BOOL checkState;
    BOOL ready;
};

TEST(ReadyCheck, StateIsTestedOnlyWhenAskedAndAFailedWaitAlwaysFails) {
    const auto unfit = [](sim::Scenario& s) { s.status[6] = 0x01; };
    const auto busy = [](sim::Scenario& s) { s.busyReplies = -1; };
    const ReadyCase cases[] = {
        {"fit, check on", {}, TRUE, TRUE},
        {"unfit, check on", With(unfit), TRUE, FALSE},
        {"unfit, check off", With(unfit), FALSE, TRUE},
        {"busy forever, check off", With(busy), FALSE, FALSE},
        {"wrong signature, check off", Fault(FaultKind::WrongSignature, "GD0"), FALSE, FALSE},
    };
    for (const ReadyCase& c : cases) {
        app_tests::RunHarness h(c.scenario);
        CSensorAdjustDlg dlg;
        // Neither TRUE nor FALSE, so a check that was never reached fails the comparison below
        // whichever result is expected.
        BOOL ready = -1;
        // Runs inside DoModal, when the dialog has loaded its parameters. The captured locals stay
        // valid because DoModal returns before they go out of scope.
        h.backend.Queue([&](ui::HeadlessBackend&, HWND) {
            CUsbPrinter printer;
            // A failed ASSERT leaves only this lambda, not the test; ready then keeps its -1.
            ASSERT_EQ(printer.CountPrinters(), 1);
            ASSERT_TRUE(printer.Open());
            ready = dlg.IsReadyForAdjustment(&printer, c.checkState);
        });
        h.backend.QueueClick(IDC_EXIT);
        dlg.DoModal();
        EXPECT_EQ(ready, c.ready) << c.name;
        EXPECT_TRUE(h.backend.Boxes().empty()) << c.name << ": the check itself shows nothing";
    }
}

// The timeline of OpenFails equals that of NoPrinter, box included, so only the recorded calls can
// tell which step failed.
TEST(AdjustmentRunDetail, OpenFailureIsThePipePairNotTheCount) {
    sim::Scenario scenario;
    // Counting uses up these three opens, which leaves none for the pipes.
    scenario.successfulOpens = 3;
    app_tests::RunHarness h(scenario);
    h.backend.QueueClick(IDC_START);
    CSensorAdjustDlg dlg;
    dlg.DoModal();
    const Lines calls = h.timeline.Lines({Event::Kind::Call});
    // Has to stop the test here, since back() on an empty list is undefined.
    ASSERT_FALSE(calls.empty());
    // PIPE01 is the last call although PIPE00 has failed as well: the second pipe is tried
    // regardless of the first.
    EXPECT_EQ(calls.back(), "UsbOpenBulk(PIPE01, 0) -> fail");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "UsbOpenBulk(PIPE00, 0) -> fail"), calls.end());
}

TEST(AdjustmentRunDetail, WritesTheLoadedTargetsLowByteFirst) {
    app_tests::RunHarness h;
    h.backend.QueueClick(IDC_START);
    CSensorAdjustDlg dlg;
    dlg.DoModal();
    std::vector<BYTE> a60e;
    for (const Event& event : h.timeline.Events()) {
        // rfind with position 0 tests for a prefix. If a60E were written more than once, the last
        // write would be kept.
        if (event.kind == Event::Kind::Write && event.text.rfind("write a60E", 0) == 0) {
            a60e = event.bytes;
        }
    }
    // Guards the indexing below; the vector is still empty if no a60E was written.
    ASSERT_EQ(a60e.size(), 22u);
    const WORD targets[4] = {1230, 922, 1254, 1338};
    for (int i = 0; i < 4; ++i) {
        // Each value takes two bytes, low one first: 1230 is 0x04CE and goes out as CE 04.
        EXPECT_EQ(ReadWordLowFirst(&a60e[kAdjustValuesOffset + 2 * i]), targets[i]) << "value " << i + 1;
    }
    // The printer model, too, must have decoded and kept the last value.
    EXPECT_EQ(h.model.StoredValues().wValue4, 1338);
}

TEST(AdjustmentRunDetail, EachClickStartsAfreshAndStartIsUsableAfterwards) {
    sim::Scenario scenario;
    // Without a printer each click ends quickly in exactly one box, which makes the runs easy to
    // count.
    scenario.printers = 0;
    app_tests::RunHarness h(scenario);
    CSensorAdjustDlg dlg;
    h.backend.QueueClick(IDC_START);
    // Looks at the dialog between the two clicks, when the first run is over and its box has
    // closed.
    h.backend.Queue([](ui::HeadlessBackend& b, HWND d) {
        EXPECT_TRUE(b.IsControlEnabled(d, IDC_START));
        EXPECT_EQ(b.FocusedControlId(d), IDC_START);
        EXPECT_EQ(b.DefaultButtonId(d), IDC_START);
        EXPECT_TRUE(b.IsWindowEnabled(d));
    });
    h.backend.QueueClick(IDC_START);
    h.backend.QueueClick(IDC_EXIT);
    dlg.DoModal();
    // One box for each click, which shows that the second click really started a run.
    EXPECT_EQ(h.backend.Boxes().size(), 2u);
}


// What the user sees of a run that blocks the thread: START painted greyed
// at once, the busy cursor over the whole run, the normal one while a box is
// open (its owner disabled meanwhile).
struct SeenCase {
    const char* name;
    sim::Scenario scenario;
    Lines expected;
};

TEST(AdjustmentRunSeen, StartPaintedGreyedAndBusyCursorAroundTheBoxes) {
    // START is repainted while disabled and before the cursor turns busy; once the work blocks the
    // thread, a pending repaint would not be seen.
    const Lines begin = {"enable IDD_MAIN_DIALOG/1000 0", "update IDD_MAIN_DIALOG/1000 disabled",
                         "cursor busy"};
    // The normal cursor returns before the box opens and the busy one resumes after it closes, as
    // the run still has steps to do.
    const auto box = [](const char* textName, const char* caption) {
        return Lines{"cursor normal"} + Box(textName, caption) + Lines{"cursor busy"};
    };
    const Lines end = kStartBack;
    // Reads and pauses are filtered out of this comparison, so the 38 queries of the time-out case
    // show as 38 GD0 writes in a row. The last "cursor normal" follows the reboot lines: the busy
    // cursor covers them too.
    const SeenCase cases[] = {
        {"no printer", With([](sim::Scenario& s) { s.printers = 0; }),
         begin + box("IDS_NOT_CONNECTED", "Error") + end + Lines{"cursor normal"}},
        {"success", {},
         begin + Lines{"write EWU 4/4", "write GD0 10/10", "write vM 4/4", "write a69C 6/6",
                       "write a67C 6/6", "write a60E 22/22", "write a66E 14/14", "write vM 4/4"} +
             box("IDS_SUCCESS", "Result") + end + kReboot + Lines{"cursor normal"}},
        {"never ready", With([](sim::Scenario& s) { s.busyReplies = -1; }),
         begin + kEwu + Repeat({"write GD0 10/10"}, 38) + box("IDS_FAILED_SEE_NOTE", "Result") + end +
             kReboot + Lines{"cursor normal"}},
    };
    for (const SeenCase& c : cases) {
        app_tests::RunHarness h(c.scenario);
        // Lets the "update" and "cursor" lines into the timeline, which the scenarios above do not
        // expect. Boxes keep their own kind and the rest become notes, all in one order with the
        // wire traffic.
        h.backend.SetSink([&h](const std::string& line) {
            if (line.rfind("box ", 0) == 0) {
                h.timeline.Add({Event::Kind::Box, line, {}});
            } else if (line.rfind("enable ", 0) == 0 || line.rfind("focus ", 0) == 0 ||
                       line.rfind("update ", 0) == 0 || line.rfind("cursor ", 0) == 0) {
                h.timeline.AddNote(line);
            }
        });
        int boxesSeen = 0;
        // Called while a box is open, the only moment when the disabled owner and the normal
        // cursor can be observed.
        h.backend.SetBoxObserver([&](const ui::HeadlessBackend::BoxRecord& record) {
            ++boxesSeen;
            EXPECT_FALSE(h.backend.IsWindowEnabled(record.owner)) << c.name << ": owner usable under its box";
            EXPECT_FALSE(h.backend.BusyCursor()) << c.name << ": busy cursor over the box";
        });
        h.backend.QueueClick(IDC_START);
        // Queued behind the START click, so it sees the dialog after the whole run.
        h.backend.Queue([&](ui::HeadlessBackend& b, HWND d) {
            EXPECT_TRUE(b.IsWindowEnabled(d)) << c.name << ": the dialog stays disabled after the box";
            EXPECT_FALSE(b.BusyCursor()) << c.name;
        });
        h.backend.QueueClick(IDC_EXIT);
        CSensorAdjustDlg dlg;
        dlg.DoModal();
        EXPECT_EQ(h.timeline.Lines({Event::Kind::Write, Event::Kind::Box, Event::Kind::Note}), c.expected)
            << c.name;
        // Without this count the expectations in the observer would pass unnoticed if it were
        // never called.
        EXPECT_EQ(boxesSeen, 1) << c.name;
    }
}

}  // namespace
