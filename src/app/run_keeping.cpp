/*
 * Records a run in memory from construction to destruction and writes it to the state folder at
 * the end. Start-up must turn the keeping on before a CKeptRun is built, since the constructor
 * copies the flag and the destructor goes by that copy.
 */
#include "app/run_keeping.h"

#include "app/run_messages.h"
#include "record/run_facts.h"
#include "record/run_store.h"
#include "trace/trace_facts.h"

#include <cstdio>
#include <string>

namespace {

bool g_keeping = false;

std::string BoxOf(RunMessage message) {
    return std::string(RunCaptionText(CaptionOf(message))) + ": " + StringTableText(RunMessageStringId(message));
}

}  // namespace

void EnableRunKeeping() { g_keeping = true; }

CKeptRun::CKeptRun(CRunReporter& shown) : m_keeping(g_keeping), m_watcher(shown, BoxOf) {
    if (m_keeping) {
        m_trace.KeepInMemory();
        m_trace.Header(trace::FactLines(record::RunHeader("rx8140kt-sensor-adjust", "START")));
        m_trace.Start();
    }
}

CKeptRun::~CKeptRun() {
    if (!m_keeping) {
        return;
    }
    m_trace.Stop();
    // The tool's exit status says nothing of a run: the box does.
    m_trace.Footer(trace::FactLines(m_watcher.Footer(-1)));
    // Whichever of the two calls fails leaves its reason here; with no folder KeepRun is not
    // tried.
    std::string error;
    const std::string folder = record::StateFolder(&error);
    if (folder.empty() || !record::KeepRun(folder, m_trace.Kept(), &error)) {
        std::fprintf(stderr, "rx8140kt-sensor-adjust: this run is not kept for support: %s\n", error.c_str());
        std::fflush(stderr);
    }
}

CRunReporter& CKeptRun::Reporter() { return m_watcher; }
