/*
 * Sets up a simulated printer session in the constructor and keeps its trace going until the
 * destructor. Settings come first, then the trace file, then the model, because the model is
 * handed the timeline whose sink writes to that file. An event added to the timeline reaches
 * WriteTraceLine, which stamps it with the elapsed time, and WriteTrace puts it in the file. A
 * null m_trace is the shared sign that no trace is kept, whether none was asked for, the file
 * could not be opened or a write failed.
 */
#include "sim_session.h"

#include "sim/printer_model.h"
#include "trace/quoted_text.h"
#include "sim/replay_printer.h"
#include "trace/trace_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace hostport_sim {

namespace {

void Report(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace

SimSession::SimSession(std::function<double()> elapsedMs) : m_elapsedMs(std::move(elapsedMs)) {
    m_settings = ReadSettings([](const char* name) { return std::getenv(name); });
    for (const std::string& problem : m_settings.problems) {
        Report(problem);
    }
    const std::string& replay = m_settings.replayPath;
    if (!m_settings.tracePath.empty() && !replay.empty() && trace::SameFile(m_settings.tracePath, replay)) {
        // Opened for writing, the trace would empty the recording first.
        Report("HOSTPORT_SIM_TRACE: " + trace::Quoted(m_settings.tracePath) +
               " is the recording that HOSTPORT_SIM_REPLAY plays back; no trace is written and no printer is attached");
        return;
    }
    if (!m_settings.tracePath.empty()) {
        // Binary: the trace has bare line ends on Windows as on Linux.
        m_trace = std::fopen(m_settings.tracePath.c_str(), "wb");
        // Failing to open the trace costs only the trace: the constructor goes on and can still
        // attach a model, which then gets no timeline.
        if (m_trace == nullptr) {
            Report("HOSTPORT_SIM_TRACE: cannot write " + trace::Quoted(m_settings.tracePath) + ": " +
                   std::strerror(errno));
        }
    }
    if (m_trace != nullptr) {
        WriteTrace(TraceHeader(m_settings));
        m_timeline.SetSink([this](const sim::Event& event) { WriteTraceLine(event); });
    }
    // Tested after the header is written, so a refused session still leaves a trace that says so.
    // The return also protects the scenario dereference below: an unknown name has added a
    // problem, and this holds for a replay too.
    if (!m_settings.problems.empty()) {
        return;
    }
    // Without a trace nobody looks at the events: the model records none.
    sim::Timeline* timeline = m_trace != nullptr ? &m_timeline : nullptr;
    if (!replay.empty()) {
        m_model = OpenReplay(replay, timeline);
    } else {
        m_model = std::make_unique<sim::PrinterModel>(*m_settings.scenario, timeline);
    }
}

std::unique_ptr<sim::Device> SimSession::OpenReplay(const std::string& path, sim::Timeline* timeline) {
    using sim::ReplayPrinter;
    ReplayPrinter::Parser parser;
    std::string error;
    const bool read = trace::ReadFileLines(path, ReplayPrinter::kMaxTraceBytes, ReplayPrinter::kMaxTraceLineLength,
                                         [&parser](const std::string& line) { return parser.Add(line); }, &error);
    // Finish runs only if the whole file was read; both steps are given the same `error` for the
    // one report below.
    auto steps = read ? parser.Finish(&error) : std::nullopt;
    if (!steps) {
        Report("HOSTPORT_SIM_REPLAY: " + trace::Quoted(path) + ": " + error + "; no printer is attached");
        return nullptr;
    }
    return std::make_unique<ReplayPrinter>(std::move(*steps), timeline, Report);
}

SimSession::~SimSession() {
    // Members go in reverse order of declaration after this body, so m_model is destroyed before
    // the m_timeline it may point to.
    m_timeline.SetSink(nullptr);
    if (m_trace != nullptr) {
        // Cleared before closing, so that TraceFailed reports a failed close without closing the
        // file a second time.
        std::FILE* trace = std::exchange(m_trace, nullptr);
        if (std::fclose(trace) != 0) TraceFailed(errno);
    }
}

void SimSession::Note(const std::string& text) {
    if (m_trace != nullptr) {
        m_timeline.AddNote(text);
    }
}

void SimSession::WriteTraceLine(const sim::Event& event) { WriteTrace(TraceLine(m_elapsedMs(), event)); }

void SimSession::WriteTrace(const std::string& text) {
    // Flushing after every text keeps the lines so far in the file if the process ends abruptly.
    if (m_trace != nullptr && (std::fputs(text.c_str(), m_trace) < 0 || std::fflush(m_trace) != 0)) {
        TraceFailed(errno);
    }
}

void SimSession::TraceFailed(int error) {
    // Once: the trace ends here, the session goes on without it.
    if (m_trace != nullptr) {
        // The close may change errno, which is why the caller passes the value in beforehand.
        std::fclose(std::exchange(m_trace, nullptr));
    }
    Report("HOSTPORT_SIM_TRACE: cannot write " + trace::Quoted(m_settings.tracePath) + ": " + std::strerror(error) +
           "; the trace ends here");
}

}  // namespace hostport_sim
