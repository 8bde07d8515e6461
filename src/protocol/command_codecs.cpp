/*
 * Builds and parses the byte strings of the printer commands on top of the layouts in
 * command_layouts.h. The encoders start from a layout's fixed bytes, or from a reply frame derived
 * from them, and then overwrite the parameter bytes at that command's offset. The decoders that
 * return bool test the length first and fill the caller's record only after that. For the status
 * reply the two steps are separate functions, so HasStatusSignature has to succeed before
 * DecodePrinterStatus indexes the bytes.
 */
#include "protocol/command_codecs.h"

#include <cstring>

namespace {

// The length must match exactly, not just suffice; the fixed offsets that the decoders use
// afterwards are in bounds because of it.
bool IsWhole(const BYTE* bytes, DWORD length, DWORD expected) {
    return bytes != nullptr && length == expected;
}

void WriteValuesLowFirst(BYTE* p, const AdjustValues& values) {
    WriteWordLowFirst(p, values.wValue1);
    WriteWordLowFirst(p + 2, values.wValue2);
    WriteWordLowFirst(p + 4, values.wValue3);
    WriteWordLowFirst(p + 6, values.wValue4);
}

AdjustValues ReadValuesLowFirst(const BYTE* p) {
    return {ReadWordLowFirst(p), ReadWordLowFirst(p + 2), ReadWordLowFirst(p + 4), ReadWordLowFirst(p + 6)};
}

}  // namespace

CommandBytes EncodeRequest(const CommandLayout& command) {
    return CommandBytes(command.request, command.request + command.requestLength);
}

CommandBytes EncodeReplyFrame(const CommandLayout& command, const BYTE* request) {
    CommandBytes reply(command.replyLength, 0);
    // EWU and BREBOOT-PRINTER have a reply length of 0, and reply[0] does not exist in an empty
    // vector.
    if (reply.empty()) {
        return reply;
    }
    reply[0] = 0xE4;
    // Either side can be the shorter one: a60E has 22 request bytes but a 6-byte reply, while a67C
    // copies up to byte 5 and leaves bytes 6 to 11 zero.
    for (std::size_t i = 1; i < reply.size() && i < command.requestLength; ++i) {
        reply[i] = request[i];
    }
    return reply;
}

CommandBytes EncodeVMRequest(int mode) {
    CommandBytes request = EncodeRequest(kCmdVM);
    request.at(kVMModeOffset) = static_cast<BYTE>(mode & 0xFF);
    return request;
}

bool DecodeVMRequest(const BYTE* request, DWORD length, BYTE* mode) {
    if (!IsWhole(request, length, kCmdVM.requestLength)) {
        return false;
    }
    *mode = request[kVMModeOffset];
    return true;
}

CommandBytes EncodeWriteValuesRequest(const AdjustValues& values) {
    CommandBytes request = EncodeRequest(kCmdA60E);
    // The values fill bytes 14 to 21, the last eight of the request; a wValue1 of 0x1234 goes out
    // as 34 12.
    WriteValuesLowFirst(&request.at(kAdjustValuesOffset), values);
    return request;
}

bool DecodeWriteValuesRequest(const BYTE* request, DWORD length, AdjustValues* values) {
    if (!IsWhole(request, length, kCmdA60E.requestLength)) {
        return false;
    }
    *values = ReadValuesLowFirst(request + kAdjustValuesOffset);
    return true;
}

CommandBytes EncodeSensorReply(const SensorReading& reading) {
    CommandBytes reply = EncodeReplyFrame(kCmdA67C, kCmdA67C.request);
    BYTE* v = &reply.at(kSensorValuesOffset);
    WriteWordHighFirst(v, reading.wValue1);
    WriteWordHighFirst(v + 2, reading.wValue2);
    WriteWordHighFirst(v + 4, reading.wValue3);
    return reply;
}

bool DecodeSensorReply(const BYTE* reply, DWORD length, SensorReading* reading) {
    if (!IsWhole(reply, length, kCmdA67C.replyLength)) {
        return false;
    }
    const BYTE* v = reply + kSensorValuesOffset;
    *reading = {ReadWordHighFirst(v), ReadWordHighFirst(v + 2), ReadWordHighFirst(v + 4)};
    return true;
}

CommandBytes EncodeReadValuesReply(const AdjustValues& values) {
    CommandBytes reply = EncodeReplyFrame(kCmdA66E, kCmdA66E.request);
    WriteValuesLowFirst(&reply.at(kAdjustValuesOffset), values);
    return reply;
}

bool DecodeReadValuesReply(const BYTE* reply, DWORD length, AdjustValues* values) {
    if (!IsWhole(reply, length, kCmdA66E.replyLength)) {
        return false;
    }
    *values = ReadValuesLowFirst(reply + kAdjustValuesOffset);
    return true;
}

bool HasStatusSignature(const BYTE* reply, DWORD length) {
    return reply != nullptr && length == kCmdGD0.replyLength &&
           std::memcmp(reply, GD0_REPLY_SIGNATURE, sizeof GD0_REPLY_SIGNATURE) == 0;
}

void DecodePrinterStatus(const BYTE* reply, PrinterStatus* status) {
    status->wStatus = ReadWordHighFirst(reply + 4);
    status->bByte6Set = reply[6] != 0 ? TRUE : FALSE;
    status->bByte7Set = reply[kStatusBusyOffset] != 0 ? TRUE : FALSE;
    status->wWord14 = ReadWordHighFirst(reply + 14);
    // The "Clear" fields are inverted: a byte 34 of 0x01 gives FALSE here.
    status->bByte34Bit0Clear = (reply[34] & 0x01) == 0 ? TRUE : FALSE;
    status->bByte57Bit0Set = (reply[57] & 0x01) != 0 ? TRUE : FALSE;
    status->bByte38Bit5Clear = (reply[38] & 0x20) == 0 ? TRUE : FALSE;
    status->bByte39Bit1Set = (reply[39] & 0x02) != 0 ? TRUE : FALSE;
}

void SetStatusBusy(BYTE* reply) { reply[kStatusBusyOffset] = 0x01; }
