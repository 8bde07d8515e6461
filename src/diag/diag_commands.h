// The commands of rx8140kt-diag on the shared adjustment run.
#pragma once

#include "diag/diag_options.h"
#include "diag/diag_report.h"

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
    kExitUsage = 64,
};

// Runs the command of `options` through the interface library bound in
// g_usbLib, with the parameters the dialog loads. Unless options.json, each
// step is printed to `out` as it happens, and at the end each line that the
// library wrote on standard error meanwhile. Fills `report`, exit status
// included, and returns the exit status.
int RunCommand(const Options& options, std::FILE* out, Report* report);

}  // namespace diag
