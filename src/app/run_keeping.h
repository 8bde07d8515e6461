// Each START of the tool kept as a run in the user's state folder (the
// store of src/record), once start-up has turned the keeping on.
#pragma once

#include "adjust/run_reporter.h"
#include "record/run_watcher.h"
#include "record/wire_trace.h"

// Called by start-up; until then (the tests' dialogs) nothing is kept.
void EnableRunKeeping();

// One run, recorded from construction to destruction, when keeping is on:
// its trace, and the facts `Reporter()` notes; the destructor keeps it, or
// says in one line on standard error why it could not.
class CKeptRun {
public:
    explicit CKeptRun(CRunReporter& shown);
    ~CKeptRun();
    CKeptRun(const CKeptRun&) = delete;
    CKeptRun& operator=(const CKeptRun&) = delete;

    // The reporter the run reports to.
    CRunReporter& Reporter();

private:
    bool m_keeping;
    record::WireTrace m_trace;
    record::RunWatcher m_watcher;
};
