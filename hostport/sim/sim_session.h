// What a simulated library sets up when it loads, the same on Linux and on
// Windows: the settings from the environment (their problems on standard
// error), the trace file with its header and the timeline that writes every
// event to it (a failed write is reported once on standard error and ends
// the trace), and the printer model of the scenario or, with
// HOSTPORT_SIM_REPLAY, the replay of a recorded session. Not thread-safe:
// the library holds its own lock around every use.
#pragma once

#include "sim/device.h"
#include "sim/timeline.h"
#include "sim_settings.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace hostport_sim {

class SimSession {
public:
    // `elapsedMs` gives the milliseconds since the library loaded, the stamp
    // of each trace line.
    explicit SimSession(std::function<double()> elapsedMs);
    ~SimSession();

    SimSession(const SimSession&) = delete;
    SimSession& operator=(const SimSession&) = delete;

    const Settings& GetSettings() const { return m_settings; }
    // nullptr when a setting is refused, the trace would overwrite the
    // replay, or the replay cannot be read: no printer is attached.
    sim::Device* Model() { return m_model.get(); }

    // A note in the trace; nothing without a trace.
    void Note(const std::string& text);
    // The trace file has every event already: the timeline need not keep them.
    void ForgetEvents() { m_timeline.Clear(); }

private:
    static std::unique_ptr<sim::Device> OpenReplay(const std::string& path, sim::Timeline* timeline);
    void WriteTraceLine(const sim::Event& event);
    // Writes and flushes `text`; a failure is reported once and ends the trace.
    void WriteTrace(const std::string& text);
    // Closes the trace and reports `error` (an errno value).
    void TraceFailed(int error);

    std::function<double()> m_elapsedMs;
    Settings m_settings;
    std::FILE* m_trace = nullptr;
    sim::Timeline m_timeline;
    std::unique_ptr<sim::Device> m_model;
};

}  // namespace hostport_sim
