// rx8140kt-diag's commands and the dialog's START, in-process on virtual
// time, against the printer model or the replay of a trace: what each
// printed, its exit status and the wire traffic with the pauses.
#pragma once

#include "app/resource.h"
#include "app/run_harness.h"
#include "app/sensor_adjust_dlg.h"
#include "diag/diag_commands.h"
#include "sim/replay_printer.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace diag_tests {

using Lines = std::vector<std::string>;

inline Lines WireLines(const sim::Timeline& timeline) {
    return timeline.Lines({sim::Event::Kind::Write, sim::Event::Kind::Read, sim::Event::Kind::Sleep});
}

struct DiagResult {
    int exitStatus;
    std::string text;     // what the command printed
    diag::Report report;
    Lines wire;
};

inline std::string ReadAll(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
    }
    return text;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh trace file name in the test's build folder.
inline std::string TracePath(const std::string& name) {
    return std::string(RX_DIAG_TEST_DIR) + "/" + name + ".trace";
}

// Runs the command, with the trace it asks for, while the harness's device
// is attached.
inline DiagResult RunDiagOn(sim::Timeline& timeline, const diag::Options& options) {
    DiagResult result{};
    record::WireTrace trace;
    if (!diag::OpenTrace(options, &trace, &result.report)) {
        result.exitStatus = result.report.exitStatus;
        return result;
    }
    std::FILE* out = std::tmpfile();
    result.exitStatus = diag::RunCommand(options, trace, out, &result.report);
    result.text = ReadAll(out);
    std::fclose(out);
    result.wire = WireLines(timeline);
    return result;
}

inline diag::Options Command(diag::Command command, bool json = false, std::string trace = {}) {
    diag::Options options;
    options.command = command;
    options.json = json;
    options.tracePath = std::move(trace);
    return options;
}

inline DiagResult RunDiag(sim::Scenario scenario, const diag::Options& options) {
    app_tests::RunHarness h(std::move(scenario));
    return RunDiagOn(h.timeline, options);
}

// One START click and Exit; the wire traffic and the boxes.
inline Lines DialogRunOn(sim::Timeline& timeline, ui::HeadlessBackend& backend) {
    backend.QueueClick(IDC_START);
    backend.QueueClick(IDC_EXIT);
    CSensorAdjustDlg dlg;
    dlg.DoModal();
    return timeline.Lines({sim::Event::Kind::Write, sim::Event::Kind::Read, sim::Event::Kind::Sleep,
                           sim::Event::Kind::Box});
}

inline Lines DialogRun(sim::Scenario scenario) {
    app_tests::RunHarness h(std::move(scenario));
    return DialogRunOn(h.timeline, h.backend);
}

// A recorded trace played back in place of the printer, with the headless
// backend and virtual time; the divergence lines it reported.
class ReplayHarness {
public:
    explicit ReplayHarness(const std::string& trace)
        : replay(Steps(trace), &timeline, [this](const std::string& line) { reported.push_back(line); }),
          library(replay),
          m_previous(ui::SetBackend(&backend)) {
        backend.SetSink([this](const std::string& line) {
            if (line.rfind("box ", 0) == 0) {
                timeline.Add({sim::Event::Kind::Box, line, {}});
            }
        });
    }
    ~ReplayHarness() { ui::SetBackend(m_previous); }

    static std::vector<sim::ReplayPrinter::Step> Steps(const std::string& trace) {
        std::string error;
        auto steps = sim::ReplayPrinter::Parse(trace, &error);
        return steps ? *steps : std::vector<sim::ReplayPrinter::Step>{};
    }

    sim::Timeline timeline;
    testing_support::VirtualClock clock{0, &timeline};
    sim::ReplayPrinter replay;
    testing_support::SimLibrary library;
    ui::HeadlessBackend backend;
    Lines reported;

private:
    ui::Backend* m_previous;
};

}  // namespace diag_tests
