// A link to an in-process printer model, with the model's timeline and a
// virtual clock that records its sleeps into the same timeline.
#pragma once

#include "link/usb_printer.h"
#include "sim/in_process_library.h"
#include "sim/printer_model.h"
#include "support/sim_library.h"
#include "support/virtual_clock.h"

#include <string>
#include <vector>

struct LinkFixture {
    explicit LinkFixture(sim::Scenario scenario = {})
        : model(std::move(scenario), &timeline), library(model), clock(0, &timeline) {}

    // Lines of one kind, e.g. every write.
    std::vector<std::string> Lines(sim::Event::Kind kind) const { return timeline.Lines({kind}); }

    // Bytes of the last read the model answered.
    std::vector<BYTE> LastReadBytes() const {
        std::vector<BYTE> bytes;
        for (const sim::Event& e : timeline.Events()) {
            if (e.kind == sim::Event::Kind::Read) bytes = e.bytes;
        }
        return bytes;
    }

    sim::Timeline timeline;
    sim::PrinterModel model;
    testing_support::SimLibrary library;
    testing_support::VirtualClock clock;
    CUsbPrinter link;  // last, so that it closes while the model is attached
};

inline std::vector<BYTE> Bytes(std::initializer_list<int> values) {
    std::vector<BYTE> bytes;
    for (int v : values) bytes.push_back(static_cast<BYTE>(v));
    return bytes;
}

// Test names of a parameterised suite from the cases' `name` fields.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return info.param.name;
    }
};
