/*
 * Picks the one line of advice printed after a command, from the report and the outcome's wording.
 * An interruption outranks everything else; after that the exit status chooses, refined by the
 * command, the printer count or the outcome text. An empty string means there is nothing to
 * advise.
 */
#include "diag/next_step.h"

#include "diag/diag_commands.h"
#include "link/printer_ids.h"

namespace diag {

namespace {

// Continues a sentence after a semicolon, hence the small first letter and no "Next:".
const char kSupport[] = "if it happens again, send the support file ('rx8140kt-diag support-file')";

// Serves both a count of 0 and a failed connection. The hint about IDs is added only while test
// IDs are active, because a real printer with other IDs would not be found.
std::string NoPrinter() {
    const PrinterIds& ids = ActivePrinterIds();
    std::string text = "Next: check the cable and that the printer is switched on and has finished starting up; "
                       "'rx8140kt-diag count' then says 1";
    if (IsTestPrinterIds(ids.wVendorID, ids.wProductID)) {
        text += "; this build looks for the test IDs, so set the printer's real USB IDs "
                "(RX8140KT_PRINTER_IDS=VVVV:PPPP, or the setting the guide names)";
    }
#ifndef _WIN32
    text += "; on Linux a line of the interface library above says when you lack access to the printer";
#endif
    return text;
}

}  // namespace

std::string NextStep(const Report& report, const std::string& outcome) {
    // Checked before the exit status, so an interrupted command gets this advice whatever status
    // it ended with.
    if (!report.interrupted.empty()) {
        return "Next: wait until the printer has restarted and is ready, then run the command again";
    }
    switch (report.exitStatus) {
    case kExitSuccess:
        // Counting no printers is still a successful command, so this case needs advice despite
        // the success status; a count never filled in is treated as 0.
        if (report.command == "count" && report.count.value_or(0) == 0) return NoPrinter();
        return "";
    case kExitFailed:
        // Tested before the outcome texts, so a failed reboot never gets advice meant for an
        // adjustment or a status check.
        if (report.command == "reboot") {
            return std::string("Next: switch the printer off and on; ") + kSupport;
        }
        // This and the two tests below match the outcome's wording, the first in full and the
        // others by their beginning. Rewording those outcomes elsewhere without changing these
        // strings would drop them to the general advice at the end of the case.
        if (outcome == "the printer stayed busy") {
            return "Next: wait until the printer is idle (not printing, not starting up, its panel at rest), then "
                   "run 'rx8140kt-diag status --wait'";
        }
        if (outcome.rfind("the printer's status is not", 0) == 0) {
            return "Next: do the steps of the tool's note again and wait until the printer is ready, then run "
                   "'rx8140kt-diag status --wait'; if the steps are all done, send its output and the support "
                   "file ('rx8140kt-diag support-file') to support, who know what the condition's bits stand for";
        }
        if (outcome.rfind("value ", 0) == 0) {
            return std::string("Next: run the adjustment (START) once more; ") + kSupport;
        }
        return std::string("Next: check the cable, switch the printer off and on, wait until it is ready and try "
                           "again; ") + kSupport;
    case kExitNotConnected:
        // A count of exactly 1 means the printer was seen but not opened, so cable advice would
        // mislead; a missing count falls through to NoPrinter.
        if (report.count.value_or(0) == 1) {
            return std::string("Next: the printer was found but could not be opened: close any other program that "
                               "uses it (a print queue, a printer utility), switch it off and on and try again; ") +
                   kSupport;
        }
        return NoPrinter();
    case kExitMultiplePrinters:
        return "Next: unplug all but one RX-8140KT and try again";
    case kExitEwuFailed:
        return std::string("Next: switch the printer off and on, wait until it is ready and try again; ") + kSupport;
    case kExitNoLibrary:
#ifdef _WIN32
        return "Next: copy the printer vendor's HostPortLib.dll beside rx8140kt-diag.exe, of the program's "
               "architecture (32-bit for the win32 package)";
#else
        return "Next: install the package libhostportlib1 (or another that provides libHostPortLib.so.1)";
#endif
    case kExitPrinterHeld:
        return "Next: end the other program (the tool, or the other rx8140kt-diag) and try again";
    case kExitNoLock:
        return "Next: log in through the desktop's login screen, or make the home folder private (chmod go-w ~), "
               "and try again";
    case kExitUsage:
        return "Next: see 'rx8140kt-diag --help'";
    case kExitOutputError:
        return "Next: write to another folder, or free space, and try again";
    case kExitBadSetting:
        return "Next: set the printer's USB IDs as VVVV:PPPP (four hex digits each) or remove the setting; "
               "'rx8140kt-diag --version' shows the IDs in use";
    // An exit status without a case here yields no advice.
    default:
        return "";
    }
}

}  // namespace diag
