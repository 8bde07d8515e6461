#include "sim_session.h"

#include "sim/printer_model.h"
#include "sim/replay_printer.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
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
    // Without a trace nobody looks at the events: the model records none.
    sim::Timeline* timeline = m_trace != nullptr ? &m_timeline : nullptr;
    if (!m_settings.replayPath.empty()) {
        m_model = OpenReplay(m_settings.replayPath, timeline);
    } else if (m_settings.scenario) {
        m_model = std::make_unique<sim::PrinterModel>(*m_settings.scenario, timeline);
    }
}

std::unique_ptr<sim::Device> SimSession::OpenReplay(const std::string& path, sim::Timeline* timeline) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto steps = in ? sim::ReplayPrinter::Parse(text.str(), &error) : std::nullopt;
    if (!steps) {
        std::fprintf(stderr, "HOSTPORT_SIM_REPLAY: %s; no printer is attached\n",
                     in ? (path + ": " + error).c_str() : ("cannot read '" + path + "'").c_str());
        std::fflush(stderr);
        return nullptr;
    }
    return std::make_unique<sim::ReplayPrinter>(std::move(*steps), timeline, [](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    });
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
