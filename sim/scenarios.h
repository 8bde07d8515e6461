// Named scenarios, the setting of the simulated interface libraries
// (HOSTPORT_SIM=<name>).
#pragma once

#include "sim/printer_model.h"

#include <optional>
#include <string>
#include <vector>

namespace sim {

struct NamedScenario {
    std::string name;
    std::string description;
    Scenario scenario;
};

// Every named scenario; the first is the default ("success").
const std::vector<NamedScenario>& NamedScenarios();

// The scenario of that name; nullopt for an unknown name.
std::optional<Scenario> ScenarioByName(const std::string& name);

}  // namespace sim
