// An interruption at each step of the run, on virtual time against the
// printer model: no new command goes out after it but those the printer is
// owed (vM off after vM on, then BREBOOT-PRINTER after EWU), and the run
// leaves by its own failure path.
#include "adjust/adjustment_sequence.h"
#include "platform/interruption.h"
#include "protocol/interruption_gate.h"
#include "run_harness.h"
#include "wire_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace app_tests;
using sim::Event;

const SensorReading kNoReading{0xFFFF, 0xFFFF, 0xFFFF};

// Keeps the run's messages; the dialog shows none of them once interrupted.
class Messages : public CRunReporter {
public:
    void ShowRunMessage(RunMessage message) override { shown.push_back(message); }
    std::vector<RunMessage> shown;
};

struct InterruptCase {
    const char* name;
    sim::Scenario scenario;
    const char* at;  // the timeline line at whose `occurrence` the request comes
    int occurrence;
    Lines expected;
    const char* summary;
};

std::ostream& operator<<(std::ostream& os, const InterruptCase& c) { return os << c.name; }

sim::Scenario BusyForever() {
    sim::Scenario s;
    s.busyReplies = -1;
    return s;
}

sim::Scenario NoReadingTwice() {
    sim::Scenario s;
    s.readings = {kNoReading, kNoReading, SensorReading{300, 400, 500}};
    return s;
}

const char kRestarted[] = "the printer was restarted (BREBOOT-PRINTER)";
const char kModeOffAndRestarted[] =
    "the printer was taken out of adjustment mode (vM off) and restarted (BREBOOT-PRINTER)";

std::vector<InterruptCase> Cases() {
    return {
        // The ready wait: the next GD0 stays back; no vM went out, so none is owed.
        {"ReadyWait", BusyForever(), "sleep 500", 3, kEwu + Repeat(kGd0 + kPoll, 3) + kReboot, kRestarted},
        // During the status reply's pause: the reply is still read; the
        // printer is ready, but vM on stays back, and so does its vM off.
        {"StatusReply", {}, "sleep 50", 1, kEwu + kGd0 + kReboot, kRestarted},
        {"SensorPollPause", NoReadingTwice(), "sleep 500", 2,
         kUpToSensor + kPoll + kA67C + kPoll + kVm + kReboot, kModeOffAndRestarted},
        {"StartingTheSensor", {}, "write a69C 6/6", 1, kEwu + kGd0 + kVm + kA69C + kVm + kReboot,
         kModeOffAndRestarted},
        // Writing: a60E's reply is read, the read-back stays back.
        {"Writing", {}, "write a60E 22/22", 1, kUpToSensor + kA60E + kReadBackPause + kVm + kReboot,
         kModeOffAndRestarted},
        // Reading back: the run is at its end; its own vM off and restart go out.
        {"ReadingBack", {}, "write a66E 14/14", 1, kUpToSensor + kA60E + kReadBackPause + kA66E + kVm + kReboot,
         kModeOffAndRestarted},
    };
}

class InterruptedRun : public ::testing::TestWithParam<InterruptCase> {
protected:
    void SetUp() override { ForgetPrinterDebts(); }
    void TearDown() override {
        platform::ClearInterruption();
        ForgetPrinterDebts();
    }
};

TEST_P(InterruptedRun, OnlyWhatThePrinterIsOwedGoesOut) {
    const InterruptCase& c = GetParam();
    app_tests::RunHarness h(c.scenario);
    int seen = 0;
    h.timeline.SetSink([&](const Event& event) {
        if (event.text == c.at && ++seen == c.occurrence) {
            EXPECT_TRUE(platform::IsRunInProgress());
            platform::RequestInterruption(platform::Interruption::Terminate);
        }
    });
    CAdjustParams params;
    params.Load();
    Messages messages;
    CUsbPrinter printer;
    CAdjustmentSequence(params, messages).Perform(&printer);

    ASSERT_TRUE(platform::Interrupted());
    EXPECT_EQ(h.timeline.Lines({Event::Kind::Write, Event::Kind::Read, Event::Kind::Sleep}), c.expected);
    EXPECT_FALSE(OwedByPrinter().restart);
    EXPECT_FALSE(OwedByPrinter().adjustmentModeOff);
    EXPECT_EQ(SafeEndingSummary(), c.summary);
    EXPECT_FALSE(platform::IsRunInProgress());
}

INSTANTIATE_TEST_SUITE_P(Steps, InterruptedRun, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<InterruptCase>& param) { return param.param.name; });

// Before EWU nothing is owed: nothing at all goes out, and nothing is
// restarted. A printer that drops off the bus before the ending's restart
// leaves the restart owed, and the summary says so.
TEST(InterruptedRunEdges, BeforeEwuNothingGoesOutAndAnUnpaidRestartIsSaid) {
    ForgetPrinterDebts();
    CAdjustParams params;
    params.Load();
    {
        app_tests::RunHarness h;
        platform::RequestInterruption(platform::Interruption::Interrupt);
        Messages messages;
        CUsbPrinter printer;
        CAdjustmentSequence(params, messages).Perform(&printer);
        EXPECT_EQ(h.timeline.Lines({Event::Kind::Write, Event::Kind::Read}), Lines{});
        EXPECT_EQ(SafeEndingSummary(), "nothing was owed to the printer");
        platform::ClearInterruption();
    }
    {
        sim::Scenario scenario = BusyForever();
        scenario.fault = sim::Fault{sim::FaultKind::FailedWrite, "BREBOOT-PRINTER", 1};
        app_tests::RunHarness h(scenario);
        int polls = 0;
        h.timeline.SetSink([&](const Event& event) {
            if (event.text == "sleep 500" && ++polls == 1) platform::RequestInterruption(platform::Interruption::Hangup);
        });
        Messages messages;
        CUsbPrinter printer;
        CAdjustmentSequence(params, messages).Perform(&printer);
        EXPECT_EQ(h.timeline.Lines({Event::Kind::Write, Event::Kind::Read, Event::Kind::Sleep}),
                  kEwu + kGd0 + kPoll + Lines{"write BREBOOT-PRINTER fail"});
        EXPECT_TRUE(OwedByPrinter().restart);
        EXPECT_EQ(SafeEndingSummary(), "BREBOOT-PRINTER did not go out: switch the printer off and on");
        platform::ClearInterruption();
    }
    ForgetPrinterDebts();
}

// The first request's cause is kept; the exit statuses are 128 + signal.
TEST(InterruptionRequest, FirstCauseKeptAndExitStatuses) {
    platform::RequestInterruption(platform::Interruption::Hangup);
    platform::RequestInterruption(platform::Interruption::Terminate);
    EXPECT_EQ(platform::PendingInterruption(), platform::Interruption::Hangup);
    platform::ClearInterruption();
    EXPECT_FALSE(platform::Interrupted());
    EXPECT_EQ(platform::InterruptionExitStatus(platform::Interruption::Interrupt), 130);
    EXPECT_EQ(platform::InterruptionExitStatus(platform::Interruption::Terminate), 143);
    EXPECT_EQ(platform::InterruptionExitStatus(platform::Interruption::Hangup), 129);
    EXPECT_EQ(platform::InterruptionExitStatus(platform::Interruption::ConsoleClose), 129);
}

}  // namespace
