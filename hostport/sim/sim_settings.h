// The simulated library's own settings, read from its environment (a value
// that is not one of those below leaves no printer on the bus):
//   HOSTPORT_SIM=<scenario>          default "success"; an unknown name leaves
//                                    no printer on the bus
//   HOSTPORT_SIM_TRACE=<path>        every exchange, one readable line each
//   HOSTPORT_SIM_REPLY_MS=<ms>       how long each reply takes (scenario's own
//                                    when unset)
//   HOSTPORT_SIM_RESTART_MS=<ms>     how long a restart keeps the printer off
//                                    the bus (scenario's own when unset)
//   HOSTPORT_SIM_READ_TIMEOUT_MS=<ms> how long a read waits for a reply that
//                                    never comes (default 2000)
//   HOSTPORT_SIM_REPLAY=<path>       a trace to play back in place of the
//                                    scenario (sim/replay_printer.h)
#pragma once

#include "sim/printer_model.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hostport_sim {

constexpr DWORD kDefaultReadTimeoutMs = 2000;
// Bound of every millisecond setting: a minute.
constexpr DWORD kMaxSettingMs = 60000;

struct Settings {
    std::string scenarioName;
    std::optional<sim::Scenario> scenario;   // nullopt: unknown name, no printer
    std::string tracePath;                   // empty: no trace
    std::string replayPath;                  // empty: the scenario, no replay
    DWORD readTimeoutMs = kDefaultReadTimeoutMs;
    // One line each, for standard error. Any of them (an unknown scenario, a
    // bad number) leaves no printer on the bus.
    std::vector<std::string> problems;
};

// `getenv` gives a variable's value or nullptr.
Settings ReadSettings(const std::function<const char*(const char*)>& getenv);

// "success, no-printer, ..."
std::string KnownScenarioNames();

// The trace file's first lines: the scenario, its settings, the columns.
std::string TraceHeader(const Settings& settings);

// One line of the trace file: milliseconds since the first call, the
// event, its bytes.
std::string TraceLine(double ms, const sim::Event& event);

}  // namespace hostport_sim
