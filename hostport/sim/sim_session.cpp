#include "sim_session.h"

#include <cstdlib>
#include <utility>

namespace hostport_sim {

SimSession::SimSession(std::function<double()> elapsedMs) : m_elapsedMs(std::move(elapsedMs)) {
    m_settings = ReadSettings([](const char* name) { return std::getenv(name); });
    for (const std::string& problem : m_settings.problems) {
        std::fprintf(stderr, "%s\n", problem.c_str());
    }
    std::fflush(stderr);
    if (!m_settings.tracePath.empty()) {
        // Binary: the trace has bare line ends on Windows as on Linux.
        m_trace = std::fopen(m_settings.tracePath.c_str(), "wb");
        if (m_trace == nullptr) {
            std::fprintf(stderr, "HOSTPORT_SIM_TRACE: cannot write '%s'\n", m_settings.tracePath.c_str());
            std::fflush(stderr);
        }
    }
    if (m_trace != nullptr) {
        std::fputs(TraceHeader(m_settings).c_str(), m_trace);
        std::fflush(m_trace);
        m_timeline.SetSink([this](const sim::Event& event) { WriteTraceLine(event); });
    }
    if (m_settings.scenario) {
        // Without a trace nobody looks at the events: the model records none.
        m_model = std::make_unique<sim::PrinterModel>(*m_settings.scenario,
                                                      m_trace != nullptr ? &m_timeline : nullptr);
    }
}

SimSession::~SimSession() {
    m_timeline.SetSink(nullptr);
    if (m_trace != nullptr) {
        std::fclose(m_trace);
    }
}

void SimSession::Note(const std::string& text) {
    if (m_trace != nullptr) {
        m_timeline.AddNote(text);
    }
}

void SimSession::WriteTraceLine(const sim::Event& event) {
    std::fputs(TraceLine(m_elapsedMs(), event).c_str(), m_trace);
    std::fflush(m_trace);
}

}  // namespace hostport_sim
