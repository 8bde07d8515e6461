// The main dialog on the headless backend, against the printer model, on
// virtual time: one timeline holds the wire traffic, the pauses and what
// the dialog shows.
#pragma once

#include "sim/printer_model.h"
#include "sim/timeline.h"
#include "support/sim_library.h"
#include "support/virtual_clock.h"
#include "ui/headless/headless_backend.h"

#include <string>

namespace app_tests {

class RunHarness {
public:
    explicit RunHarness(sim::Scenario scenario = {})
        : model(std::move(scenario), &timeline), library(model), m_previous(ui::SetBackend(&backend)) {
        // Boxes, and the START button's state; the rest of the UI log stays
        // in backend.Log().
        backend.SetSink([this](const std::string& line) {
            if (line.rfind("box ", 0) == 0) {
                timeline.Add({sim::Event::Kind::Box, line, {}});
            } else if (line.rfind("enable ", 0) == 0 || line.rfind("focus ", 0) == 0) {
                timeline.AddNote(line);
            }
        });
    }
    ~RunHarness() { ui::SetBackend(m_previous); }

    RunHarness(const RunHarness&) = delete;
    RunHarness& operator=(const RunHarness&) = delete;

    sim::Timeline timeline;
    testing_support::VirtualClock clock{0, &timeline};
    sim::PrinterModel model;
    testing_support::SimLibrary library;
    ui::HeadlessBackend backend;

private:
    ui::Backend* m_previous;
};

}  // namespace app_tests
