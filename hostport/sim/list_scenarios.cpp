// Lists the scenarios of the simulated printer, or checks one name:
//   hostport-sim-scenarios           every name with its description
//   hostport-sim-scenarios <name>    exit 0 when known; otherwise a message
//                                    on standard error and exit 1
#include "trace/quoted_text.h"
#include "sim/scenarios.h"
#include "sim_settings.h"

#include <algorithm>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const auto& all = sim::NamedScenarios();
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [scenario]\n", argv[0]);
        return 2;
    }
    if (argc == 2) {
        const std::string name = argv[1];
        if (sim::ScenarioByName(name)) {
            return 0;
        }
        std::fprintf(stderr, "unknown scenario %s; known: %s\n", trace::Quoted(name).c_str(),
                     hostport_sim::KnownScenarioNames().c_str());
        return 1;
    }
    std::size_t width = 0;
    for (const auto& named : all) {
        width = std::max(width, named.name.size());
    }
    for (const auto& named : all) {
        std::printf("%-*s  %s\n", static_cast<int>(width), named.name.c_str(), named.description.c_str());
    }
    return 0;
}
