/*
 * Runs the steps of an adjustment against a printer model built from each named scenario and
 * checks at which step the run stops. The helper goes through the real link and control classes in
 * a fixed order and returns a short word for the first step that fails, or "done". The
 * table-driven test compares that word with the expected one, under a virtual clock so that sleeps
 * take no real time. The other test checks the scenario list itself.
 */
#include "protocol/printer_control.h"
#include "sim/scenarios.h"
#include "support/sim_library.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

namespace {

TEST(NamedScenarios, NamesAreUniqueAndDescribed) {
    const std::vector<sim::NamedScenario>& all = sim::NamedScenarios();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().name, "success");
    std::set<std::string> names;
    for (const sim::NamedScenario& named : all) {
        EXPECT_TRUE(names.insert(named.name).second) << named.name;
        EXPECT_FALSE(named.description.empty()) << named.name;
        EXPECT_EQ(named.description.find('\n'), std::string::npos) << named.name;
    }
    EXPECT_TRUE(sim::ScenarioByName("never-ready").has_value());
    // The lookup is exact and case-sensitive, and an empty name finds nothing instead of falling
    // back to the first scenario.
    EXPECT_FALSE(sim::ScenarioByName("Success").has_value());
    EXPECT_FALSE(sim::ScenarioByName("").has_value());
}

// Where the tool's steps, in the order of an adjustment, stop on a printer.
std::string StepThatStops(sim::PrinterModel& model, AdjustValues* readBack) {
    const AdjustValues targets{1230, 922, 1254, 1338};
    // Declared before the link, so the link is destroyed first, while the library functions are
    // still bound to the model.
    testing_support::SimLibrary library(model);
    CUsbPrinter link;
    const LONG count = link.CountPrinters();
    // The count goes into the result, so that an empty bus ("count 0") and two printers ("count
    // 2") stay distinct outcomes.
    if (count != 1) return "count " + std::to_string(count);
    if (!link.Open()) return "open";
    CPrinterControl control;
    if (!control.SendEWU(&link)) return "EWU";
    PrinterStatus status{};
    if (control.WaitReady(&link, &status, 20000) != ERR_NONE) return "ready";
    if (!IsFitForAdjustment(status)) return "status";
    if (!link.SendVM(1) || !link.SendA69C()) return "vM";
    SensorReading reading{0xFFFF, 0xFFFF, 0xFFFF};
    // Goes on only while all three values are still 0xFFFF; one changed value ends it. The limit
    // is tested before the read, so at most 40 reads are made, and a failed read gives the same
    // word as running out of polls.
    for (int poll = 0; reading.wValue1 == 0xFFFF && reading.wValue2 == 0xFFFF && reading.wValue3 == 0xFFFF;
         ++poll) {
        if (poll == 40 || !link.ReadSensor(&reading)) return "sensor";
    }
    if (reading.wValue1 == 0x8080 && reading.wValue2 == 0x8080 && reading.wValue3 == 0x8080) {
        return "sensor error";
    }
    if (!link.WriteAdjustValues(&targets)) return "write values";
    if (!link.ReadAdjustValues(readBack)) return "read values";
    // The values are already in the caller's readBack here, so a test can still inspect them after
    // "compare".
    if (readBack->wValue1 != targets.wValue1 || readBack->wValue2 != targets.wValue2 ||
        readBack->wValue3 != targets.wValue3 || readBack->wValue4 != targets.wValue4) {
        return "compare";
    }
    if (!link.SendVM(0)) return "vM off";
    if (!link.RebootPrinter()) return "restart";
    return "done";
}

TEST(NamedScenarios, EachStopsTheToolWhereItsNameSays) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"success", "done"},
        {"no-printer", "count 0"},
        {"two-printers", "count 2"},
        {"never-ready", "ready"},
        {"unfit-status", "status"},
        {"sensor-error", "sensor error"},
        {"readback-mismatch", "compare"},
        {"stops-answering", "sensor"},
        {"unplugged", "write values"},
        {"open-fails", "open"},
        {"read-pipe-fails", "count 0"},
        {"vendor-refused", "count 0"},
        {"ewu-fails", "EWU"},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        const std::optional<sim::Scenario> scenario = sim::ScenarioByName(name);
        ASSERT_TRUE(scenario.has_value());
        testing_support::VirtualClock clock;
        sim::PrinterModel model(*scenario);
        AdjustValues readBack{0, 0, 0, 0};
        EXPECT_EQ(StepThatStops(model, &readBack), expected);
        if (name == "success") {
            EXPECT_EQ(model.Restarts(), 1);
            EXPECT_FALSE(model.VmMode());
        }
        if (name == "readback-mismatch") {
            EXPECT_EQ(readBack.wValue1, 1230);
            EXPECT_EQ(readBack.wValue2, 922);
            EXPECT_EQ(readBack.wValue3, 1254);
            EXPECT_NE(readBack.wValue4, 1338) << "only the fourth value differs";
        }
    }
    // The loop above finds rows without a scenario; this one finds scenarios without a row, so a
    // newly added scenario fails here until it gets an expected outcome.
    for (const sim::NamedScenario& named : sim::NamedScenarios()) {
        const bool listed = std::any_of(cases.begin(), cases.end(),
                                        [&named](const auto& c) { return c.first == named.name; });
        EXPECT_TRUE(listed) << named.name << " has no expected outcome here";
    }
}

}  // namespace
