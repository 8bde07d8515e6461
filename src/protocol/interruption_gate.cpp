/*
 * Keeps in file-level state what the printer is still owed, and lets only those commands out once
 * an interruption is requested. MayWriteRequest is asked before a write and NoteRequestWritten is
 * told its outcome afterwards; only the second changes the debts, so a refused request leaves them
 * as they were.
 */
#include "protocol/interruption_gate.h"

#include "platform/interruption.h"
#include "protocol/command_layouts.h"

namespace {

PrinterDebts g_debts;
// Paid after the interruption.
bool g_modeOffSent = false;
bool g_restartSent = false;
bool g_lastRefused = false;

bool IsModeSwitch(const CommandLayout* command, const BYTE* request, DWORD length, BYTE mode) {
    // An unrecognised request has a null command and fails the first test before its bytes are
    // read.
    return command == &kCmdVM && length > kVMModeOffset && request[kVMModeOffset] == mode;
}

}  // namespace

bool MayWriteRequest(const BYTE* request, DWORD length) {
    bool may = true;
    if (platform::Interrupted()) {
        const CommandLayout* command = RecogniseRequest(request, length);
        // Each exception lasts as long as its debt: once vM off has gone out, a second one is
        // refused.
        may = (g_debts.adjustmentModeOff && IsModeSwitch(command, request, length, 0)) ||
              (g_debts.restart && command == &kCmdReboot);
    }
    g_lastRefused = !may;
    return may;
}

void NoteRequestWritten(const BYTE* request, DWORD length, DWORD moved) {
    // A partial write counts as not sent, so the debt stays open.
    if (moved != length || length == 0) return;
    const CommandLayout* command = RecogniseRequest(request, length);
    const bool interrupted = platform::Interrupted();
    if (command == &kCmdEWU) {
        g_debts.restart = true;
    } else if (command == &kCmdReboot) {
        // A restart settles both debts, even when vM off never went out.
        g_debts = PrinterDebts{};
        g_restartSent = g_restartSent || interrupted;
    } else if (IsModeSwitch(command, request, length, 1)) {
        g_debts.adjustmentModeOff = true;
    } else if (IsModeSwitch(command, request, length, 0)) {
        g_debts.adjustmentModeOff = false;
        g_modeOffSent = g_modeOffSent || interrupted;
    }
}

bool LastRequestRefused() { return g_lastRefused; }

PrinterDebts OwedByPrinter() { return g_debts; }

std::string SafeEndingSummary() {
    // A restart would have cleared this debt too, so while it is open neither command has gone out
    // since vM on.
    if (g_debts.adjustmentModeOff) {
        return "vM off and BREBOOT-PRINTER did not go out: the printer may still be in adjustment mode; switch "
               "it off and on";
    }
    if (g_debts.restart) {
        return "BREBOOT-PRINTER did not go out: switch the printer off and on";
    }
    if (g_modeOffSent && g_restartSent) {
        return "the printer was taken out of adjustment mode (vM off) and restarted (BREBOOT-PRINTER)";
    }
    if (g_restartSent) {
        return "the printer was restarted (BREBOOT-PRINTER)";
    }
    return "nothing was owed to the printer";
}

void ForgetPrinterDebts() {
    g_debts = PrinterDebts{};
    g_modeOffSent = false;
    g_restartSent = false;
    g_lastRefused = false;
}
