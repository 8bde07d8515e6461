/*
 * Builds the table of simulated printer behaviours once and looks entries up by name. Build takes
 * a fresh Healthy() for each entry after the first, changes one setting and appends the result
 * under its name. NamedScenarios keeps the finished table, and ScenarioByName hands out copies
 * from it. The order counts at the front: the first entry is the default.
 */
#include "sim/scenarios.h"

namespace sim {

namespace {

constexpr WORD kNoReading = 0xFFFF;
constexpr WORD kSensorError = 0x8080;

// The target values the tool writes.
constexpr AdjustValues kTargets{1230, 922, 1254, 1338};

// A printer that behaves well: busy for two status queries, two empty
// sensor polls before a reading, answers take 5 ms and a restart keeps it
// off the bus for 3 s. Every other scenario changes one thing.
Scenario Healthy() {
    Scenario s;
    s.busyReplies = 2;
    // Three polls in turn: two empty ones, then 1230, 922 and 1254 (0x04CE, 0x039A, 0x04E6), which
    // equal the first three targets.
    s.readings = {{kNoReading, kNoReading, kNoReading},
                  {kNoReading, kNoReading, kNoReading},
                  {0x04CE, 0x039A, 0x04E6}};
    s.replyDelayMs = 5;
    s.restartAbsentMs = 3000;
    return s;
}

std::vector<NamedScenario> Build() {
    std::vector<NamedScenario> all;
    // The scenario comes in by value, so the table keeps its own copy and `s` can be reused for
    // the next entry.
    auto add = [&all](const char* name, const char* description, Scenario scenario) {
        all.push_back({name, description, std::move(scenario)});
    };

    add("success", "one printer, busy for two status queries, a reading after two empty polls", Healthy());

    Scenario s = Healthy();
    s.printers = 0;
    add("no-printer", "no printer of the model is attached", s);

    // Starting over drops the previous change; without it printers = 0 would carry into this entry
    // and those after it.
    s = Healthy();
    s.printers = 2;
    add("two-printers", "two printers of the model are attached", s);

    s = Healthy();
    s.busyReplies = -1;
    add("never-ready", "the printer reports busy in every status reply", s);

    s = Healthy();
    // Clears bit 5 alone and leaves the other seven; the cast is needed because & yields an int.
    s.status[38] = static_cast<BYTE>(s.status[38] & ~0x20);
    add("unfit-status", "the printer is ready, but its status fails condition 6 of the ready check (byte 38 bit 5 clear, want it set)", s);

    s = Healthy();
    s.readings = {{kSensorError, kSensorError, kSensorError}};
    add("sensor-error", "the sensor reports an error (0x8080 in all three values)", s);

    s = Healthy();
    AdjustValues readBack = kTargets;
    // 1338 becomes 1339 while the other three still match, so only a comparison of the fourth
    // value can notice it.
    readBack.wValue4 = static_cast<WORD>(readBack.wValue4 + 1);
    s.readBack = readBack;
    add("readback-mismatch", "the values read back differ from the targets in the fourth value", s);

    s = Healthy();
    s.fault = {FaultKind::NoReply, "a67C", 1};
    add("stops-answering", "the printer does not answer the first sensor poll", s);

    s = Healthy();
    s.fault = {FaultKind::Disconnect, "a60E", 1};
    add("unplugged", "the printer is unplugged when the target values are written", s);

    s = Healthy();
    s.failingOpens = {{0, OpenKind::Pipe01}};
    add("read-pipe-fails", "the printer is attached but its read pipe never opens", s);

    s = Healthy();
    s.successfulOpens = 4;  // the count's three opens and one more
    add("open-fails", "the printer is counted, then its pipe pair does not open", s);

    s = Healthy();
    s.refuseVendorId = true;
    add("vendor-refused", "the interface library refuses the vendor ID", s);

    s = Healthy();
    s.fault = {FaultKind::FailedWrite, "EWU", 1};
    add("ewu-fails", "the wake-up command cannot be written", s);

    return all;
}

}  // namespace

const std::vector<NamedScenario>& NamedScenarios() {
    // Built on the first call and kept until the program ends, so references to it stay valid.
    static const std::vector<NamedScenario> all = Build();
    return all;
}

std::optional<Scenario> ScenarioByName(const std::string& name) {
    for (const NamedScenario& named : NamedScenarios()) {
        if (named.name == name) {
            // A copy: the caller may alter it without touching the table.
            return named.scenario;
        }
    }
    return std::nullopt;
}

}  // namespace sim
