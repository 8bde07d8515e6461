// Command operations of CUsbPrinter: one exact write and, for commands with
// a reply, one exact read.
#include "link/usb_printer.h"
#include "protocol/command_codecs.h"
#include "protocol/exchange_tap.h"

namespace {

// Writes the request; reads the reply into `reply` (replyLength bytes) when
// the command has one. TRUE only when both moved exactly their lengths.
BOOL Exchange(CUsbPrinter& link, const CommandLayout& cmd, const CommandBytes& request, BYTE* reply) {
    if (TapWrite(link, request.data(), cmd.requestLength) != cmd.requestLength) {
        return FALSE;
    }
    if (cmd.replyLength == 0) {
        return TRUE;
    }
    return TapRead(link, reply, cmd.replyLength) == cmd.replyLength ? TRUE : FALSE;
}

BOOL Send(CUsbPrinter& link, const CommandLayout& cmd) {
    BYTE reply[kMaxReplyLength] = {};
    return Exchange(link, cmd, EncodeRequest(cmd), reply);
}

}  // namespace

BOOL CUsbPrinter::SendVM(int nMode) {
    BYTE reply[kMaxReplyLength] = {};
    return Exchange(*this, kCmdVM, EncodeVMRequest(nMode), reply);
}

BOOL CUsbPrinter::SendA69C() { return Send(*this, kCmdA69C); }

BOOL CUsbPrinter::ReadSensor(SensorReading* reading) {
    BYTE reply[kMaxReplyLength] = {};
    return Exchange(*this, kCmdA67C, EncodeRequest(kCmdA67C), reply) &&
                   DecodeSensorReply(reply, kCmdA67C.replyLength, reading)
               ? TRUE
               : FALSE;
}

BOOL CUsbPrinter::WriteAdjustValues(const AdjustValues* values) {
    BYTE reply[kMaxReplyLength] = {};
    return Exchange(*this, kCmdA60E, EncodeWriteValuesRequest(*values), reply);
}

BOOL CUsbPrinter::ReadAdjustValues(AdjustValues* values) {
    BYTE reply[kMaxReplyLength] = {};
    return Exchange(*this, kCmdA66E, EncodeRequest(kCmdA66E), reply) &&
                   DecodeReadValuesReply(reply, kCmdA66E.replyLength, values)
               ? TRUE
               : FALSE;
}

BOOL CUsbPrinter::RebootPrinter() { return Send(*this, kCmdReboot); }
