/*
 * Turns environment variables into a Settings value and formats the text that a trace file holds.
 * ReadSettings picks the scenario first and then lets the millisecond settings override the values
 * in its own copy. Bad values do not stop the reading: they collect in `problems`, which
 * TraceHeader checks before it touches the scenario. The variable lookup is passed in as a
 * function, so nothing here reads the process environment directly.
 */
#include "sim_settings.h"

#include "trace/quoted_text.h"
#include "sim/scenarios.h"
#include "trace/trace_format.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace hostport_sim {

namespace {

// A whole number of milliseconds within bounds; nullopt otherwise.
std::optional<DWORD> ParseMs(const char* text) {
    // strtoul would skip leading spaces and accept a sign, even wrapping a negative number into a
    // positive one. Asking for a digit first rules these out, and the empty string too.
    if (text[0] < '0' || text[0] > '9') {
        return std::nullopt;
    }
    // strtoul sets errno on overflow but does not clear it on success, so an old error would look
    // like a new one.
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // "250" gives 250 and "010" gives 10, as the base is fixed; "250ms" stops at the "m" and is
    // refused, as is "60001", one above the bound.
    if (errno != 0 || *end != '\0' || value > kMaxSettingMs) {
        return std::nullopt;
    }
    return static_cast<DWORD>(value);
}

// Reads one millisecond setting into `target`; a bad value is reported and
// leaves no printer on the bus.
void ReadMs(const std::function<const char*(const char*)>& getenv, const char* name, DWORD& target,
            std::vector<std::string>& problems) {
    const char* text = getenv(name);
    // An empty variable counts as unset: `target` keeps the value it came with.
    if (text == nullptr || text[0] == '\0') {
        return;
    }
    if (const auto value = ParseMs(text)) {
        target = *value;
    } else {
        problems.push_back(std::string(name) + ": " + trace::Quoted(text) +
                           " is not a number of milliseconds from 0 to " + std::to_string(kMaxSettingMs) +
                           ". No printer is attached.");
    }
}

}  // namespace

std::string KnownScenarioNames() {
    std::string names;
    for (const sim::NamedScenario& named : sim::NamedScenarios()) {
        names += (names.empty() ? "" : ", ") + named.name;
    }
    return names;
}

Settings ReadSettings(const std::function<const char*(const char*)>& getenv) {
    Settings settings;
    const char* name = getenv("HOSTPORT_SIM");
    // Unset or empty takes the first entry of the scenario list, so the order of that list decides
    // the default and the list must not be empty.
    settings.scenarioName = name != nullptr && name[0] != '\0' ? name : sim::NamedScenarios().front().name;
    settings.scenario = sim::ScenarioByName(settings.scenarioName);
    if (!settings.scenario) {
        settings.problems.push_back("HOSTPORT_SIM: unknown scenario " + trace::Quoted(settings.scenarioName) +
                                    "; known: " + KnownScenarioNames() + ". No printer is attached.");
    } else {
        // These two write into the scenario, so they are skipped when there is none; a bad value
        // in them then goes unreported.
        ReadMs(getenv, "HOSTPORT_SIM_REPLY_MS", settings.scenario->replyDelayMs, settings.problems);
        ReadMs(getenv, "HOSTPORT_SIM_RESTART_MS", settings.scenario->restartAbsentMs, settings.problems);
    }
    ReadMs(getenv, "HOSTPORT_SIM_READ_TIMEOUT_MS", settings.readTimeoutMs, settings.problems);
    if (const char* trace = getenv("HOSTPORT_SIM_TRACE")) {
        settings.tracePath = trace;
    }
    if (const char* replay = getenv("HOSTPORT_SIM_REPLAY")) {
        settings.replayPath = replay;
    }
    return settings;
}

std::string TraceHeader(const Settings& settings) {
    const std::string columns = "\n# milliseconds since the first call, event, bytes\n";
    // Must come first: with an unknown scenario the optional is empty, and the dereference at the
    // end of this function would be undefined.
    if (!settings.problems.empty()) {
        return "# settings refused: no printer" + columns;
    }
    if (!settings.replayPath.empty()) {
        return "# replay of " + trace::Quoted(settings.replayPath) + ", read time-out " +
               std::to_string(settings.readTimeoutMs) + " ms" + columns;
    }
    std::string line = "# scenario " + settings.scenarioName;
    for (const sim::NamedScenario& named : sim::NamedScenarios()) {
        if (named.name == settings.scenarioName) {
            line += ": " + named.description;
        }
    }
    // Printed after the overrides: with HOSTPORT_SIM_REPLY_MS=250 this reads "reply 250 ms",
    // whatever the scenario's own delay.
    line += "; reply " + std::to_string(settings.scenario->replyDelayMs) + " ms, restart absence " +
            std::to_string(settings.scenario->restartAbsentMs) + " ms, read time-out " +
            std::to_string(settings.readTimeoutMs) + " ms";
    return line + columns;
}

std::string TraceLine(double ms, const sim::Event& event) {
    return trace::FormatTraceLine(ms, event.text, event.bytes);
}

}  // namespace hostport_sim
