// After an interruption request (platform/interruption.h) no new command
// goes to the printer but those it is owed: vM off after a vM on, and
// BREBOOT-PRINTER after EWU. Every command's request passes through here
// (exchange_tap.cpp); a refused one fails as a write the link refused, so
// the run leaves by its own failure path, which sends exactly those.
// Replies of requests already written are always read.
#pragma once

#include "platform/platform.h"

#include <string>

struct PrinterDebts {
    bool restart = false;            // EWU went out, BREBOOT-PRINTER not since
    bool adjustmentModeOff = false;  // vM on went out, vM off not since
};

// Whether the request may be written now.
bool MayWriteRequest(const BYTE* request, DWORD length);
// A request was written, `moved` bytes of it (the link's count).
void NoteRequestWritten(const BYTE* request, DWORD length, DWORD moved);
// Whether the last request offered to the gate was refused.
bool LastRequestRefused();

PrinterDebts OwedByPrinter();
// What the commands after the interruption did, in words for its line:
// "the printer was taken out of adjustment mode and restarted".
std::string SafeEndingSummary();
// Forgets the debts and what went out (tests).
void ForgetPrinterDebts();
