// Command operations of CUsbPrinter: one exact write and, for commands with
// a reply, one exact read.
#include "link/usb_printer.h"
#include "protocol/command_layouts.h"
#include "protocol/exchange_tap.h"

#include <cstring>

namespace {

// Writes the request; reads the reply into `reply` (replyLength bytes) when
// the command has one. TRUE only when both moved exactly their lengths.
BOOL Exchange(CUsbPrinter& link, const CommandLayout& cmd, const BYTE* request, BYTE* reply) {
    if (TapWrite(link, request, cmd.requestLength) != cmd.requestLength) {
        return FALSE;
    }
    if (cmd.replyLength == 0) {
        return TRUE;
    }
    return TapRead(link, reply, cmd.replyLength) == cmd.replyLength ? TRUE : FALSE;
}

BOOL Send(CUsbPrinter& link, const CommandLayout& cmd) {
    BYTE reply[kMaxReplyLength] = {};
    return Exchange(link, cmd, cmd.request, reply);
}

}  // namespace

BOOL CUsbPrinter::SendVM(int nMode) {
    BYTE request[4];
    std::memcpy(request, kCmdVM.request, sizeof request);
    request[kVMModeOffset] = static_cast<BYTE>(nMode & 0xFF);
    BYTE reply[6] = {};
    return Exchange(*this, kCmdVM, request, reply);
}

BOOL CUsbPrinter::SendA69C() { return Send(*this, kCmdA69C); }

BOOL CUsbPrinter::ReadSensor(SensorReading* reading) {
    BYTE reply[12] = {};
    if (!Exchange(*this, kCmdA67C, kCmdA67C.request, reply)) {
        return FALSE;
    }
    const BYTE* v = reply + kSensorValuesOffset;
    reading->wValue1 = ReadWordHighFirst(v);
    reading->wValue2 = ReadWordHighFirst(v + 2);
    reading->wValue3 = ReadWordHighFirst(v + 4);
    return TRUE;
}

BOOL CUsbPrinter::WriteAdjustValues(const AdjustValues* values) {
    BYTE request[22];
    std::memcpy(request, kCmdA60E.request, sizeof request);
    BYTE* v = request + kAdjustValuesOffset;
    WriteWordLowFirst(v, values->wValue1);
    WriteWordLowFirst(v + 2, values->wValue2);
    WriteWordLowFirst(v + 4, values->wValue3);
    WriteWordLowFirst(v + 6, values->wValue4);
    BYTE reply[6] = {};
    return Exchange(*this, kCmdA60E, request, reply);
}

BOOL CUsbPrinter::ReadAdjustValues(AdjustValues* values) {
    BYTE reply[22] = {};
    if (!Exchange(*this, kCmdA66E, kCmdA66E.request, reply)) {
        return FALSE;
    }
    const BYTE* v = reply + kAdjustValuesOffset;
    values->wValue1 = ReadWordLowFirst(v);
    values->wValue2 = ReadWordLowFirst(v + 2);
    values->wValue3 = ReadWordLowFirst(v + 4);
    values->wValue4 = ReadWordLowFirst(v + 6);
    return TRUE;
}

BOOL CUsbPrinter::RebootPrinter() { return Send(*this, kCmdReboot); }
