// The replay of a recorded trace: any text given to the trace parser, and
// what it accepts played back to one START click of the main dialog on the
// headless backend and virtual time.
//
// Checks: a refused text gets one error line that names its line (or the
// whole trace), printable and short; an accepted one gives steps that are
// calls or transfers within their counts, with rising line numbers, which
// the trace format writes back to the same lines; the click against them
// shows exactly one box, sleeps within the run's bound and reports at most
// one divergence, in one short printable line.
//
// Input: the trace's text.
#include "app/resource.h"
#include "app/sensor_adjust_dlg.h"
#include "fuzz_check.h"
#include "fuzz_clock.h"
#include "sim/replay_printer.h"
#include "trace/trace_format.h"
#include "support/sim_library.h"
#include "ui/headless/headless_backend.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The ready wait and the sensor polling, each at most its time-out and a
// pause or two, then the pause before the read-back.
constexpr std::uint64_t kRunSleepBoundMs = 2 * (20000 + 500 + 50) + 1000;
constexpr std::size_t kLongestMessage = 400;

void RequireOneShortLine(const std::string& text, const std::string& what) {
    FUZZ_REQUIRE(!text.empty() && text.size() <= kLongestMessage, what + " is empty or too long: " + text);
    FUZZ_REQUIRE(std::none_of(text.begin(), text.end(),
                              [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
                 what + " holds a control character: " + text);
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void CheckRefusal(const std::string& text, const std::string& error) {
    RequireOneShortLine(error, "the error");
    if (StartsWith(error, "line ")) {
        const long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n')) + 1;
        const long number = std::strtol(error.c_str() + 5, nullptr, 10);
        FUZZ_REQUIRE(number >= 1 && number <= lines, "the error names line " + std::to_string(number) + " of " +
                                                         std::to_string(lines));
    } else {
        FUZZ_REQUIRE(error == "the trace records no library call and no exchange" ||
                         StartsWith(error, "the trace is longer than"),
                     "an error that names no line: " + error);
    }
}

void CheckSteps(const std::vector<sim::ReplayPrinter::Step>& steps) {
    int previous = 0;
    for (const sim::ReplayPrinter::Step& step : steps) {
        FUZZ_REQUIRE(step.lineNumber > previous, "the steps' line numbers do not rise");
        previous = step.lineNumber;
        const std::string& t = step.line.text;
        const bool call = StartsWith(t, "SetVenderID(") || StartsWith(t, "SetProductID(") ||
                          StartsWith(t, "UsbOpenCont(") || StartsWith(t, "UsbOpenBulk(");
        FUZZ_REQUIRE(call || StartsWith(t, "write ") || StartsWith(t, "read "), "a step of another kind: " + t);
        FUZZ_REQUIRE(step.line.ms >= 0.0 && step.line.ms < 4294967296.0, "a time out of range: " + t);
        const auto again = trace::ParseTraceLine(trace::FormatTraceLine(step.line.ms, t, step.line.bytes));
        FUZZ_REQUIRE(again && again->text == t && again->bytes == step.line.bytes,
                     "the trace format writes back another line: " + t);
    }
}

void Replay(std::vector<sim::ReplayPrinter::Step> steps) {
    std::vector<std::string> reported;
    sim::ReplayPrinter replay(std::move(steps), nullptr,
                              [&reported](const std::string& line) { reported.push_back(line); });
    const testing_support::SimLibrary library(replay);
    fuzz::FuzzClock clock(0, kRunSleepBoundMs);
    ui::HeadlessBackend backend;
    ui::Backend* previous = ui::SetBackend(&backend);
    {
        CSensorAdjustDlg dlg;
        backend.QueueClick(IDC_START);
        backend.QueueClick(IDC_EXIT);
        dlg.DoModal();
    }
    ui::SetBackend(previous);
    FUZZ_REQUIRE(backend.Boxes().size() == 1, "the click showed " + std::to_string(backend.Boxes().size()) + " boxes");
    FUZZ_REQUIRE(reported.size() <= 1, "the replay reported " + std::to_string(reported.size()) + " divergences");
    for (const std::string& line : reported) RequireOneShortLine(line, "the divergence");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto steps = sim::ReplayPrinter::Parse(text, &error);
    if (!steps) {
        CheckRefusal(text, error);
        return 0;
    }
    CheckSteps(*steps);
    Replay(std::move(*steps));
    return 0;
}
