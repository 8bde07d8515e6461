// The commands of rx8140kt-diag on the shared adjustment run.
#pragma once

#include "diag/diag_options.h"
#include "diag/diag_report.h"
#include "record/wire_trace.h"

#include <cstdio>

namespace diag {

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitFailed = 1,
    kExitNotConnected = 2,
    kExitMultiplePrinters = 3,
    kExitEwuFailed = 4,
    kExitNoLibrary = 5,
    kExitPrinterHeld = 6,
    kExitNoLock = 7,
    kExitUsage = 64,
    kExitBadSetting = 78,    // the printer's USB IDs are set wrongly
    kExitOutputError = 74,   // standard output or the trace file could not be written
    // Ended by a signal (or a console event) after the run's safe ending: 128 + the signal.
    kExitHangup = 129,
    kExitInterrupt = 130,
    kExitTerminate = 143,
};

// Creates the trace file of options.tracePath, with its header; true
// without one. Refused (false, with `report` filled) when the file is the
// recording that the simulated library plays back (HOSTPORT_SIM_REPLAY),
// which it would empty, and when it cannot be written (the system's reason).
bool OpenTrace(const Options& options, record::WireTrace* trace, Report* report);

// "status --wait": the command and its options, for the record.
std::string CommandLine(const Options& options);

// Runs the command of `options` through the interface library bound in
// g_usbLib, with the parameters the dialog loads, recording into `trace`
// (its header and footer of facts too) when it records. Unless options.json, each step is printed to `out` as it
// happens, and at the end each line that the library wrote on standard
// error meanwhile. Fills `report`, exit status included (kExitOutputError
// when the trace could not be written), and returns the exit status.
int RunCommand(const Options& options, record::WireTrace& trace, std::FILE* out, Report* report);

}  // namespace diag
