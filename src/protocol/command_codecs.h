// The parameters of each command's request and reply, written and read in
// one place: the link encodes the requests and decodes the replies, the
// simulated printer decodes the requests and encodes the replies. A decoder
// given a length refuses bytes that are not its command's, and leaves its
// record untouched then.
#pragma once

#include "link/usb_printer.h"   // SensorReading, AdjustValues
#include "protocol/command_layouts.h"

#include <vector>

using CommandBytes = std::vector<BYTE>;

// The request of a command without parameters: its layout.
CommandBytes EncodeRequest(const CommandLayout& command);

// A reply whose bytes carry no values: E4, the request's bytes after the
// escape, then zeros up to the reply's length. `request` holds the
// command's request length.
CommandBytes EncodeReplyFrame(const CommandLayout& command, const BYTE* request);

// vM: the mode (its low 8 bits) in byte 3.
CommandBytes EncodeVMRequest(int mode);
bool DecodeVMRequest(const BYTE* request, DWORD length, BYTE* mode);

// a60E: the four values, low byte first from byte 14.
CommandBytes EncodeWriteValuesRequest(const AdjustValues& values);
bool DecodeWriteValuesRequest(const BYTE* request, DWORD length, AdjustValues* values);

// a67C reply: the three values, high byte first from byte 6.
CommandBytes EncodeSensorReply(const SensorReading& reading);
bool DecodeSensorReply(const BYTE* reply, DWORD length, SensorReading* reading);

// a66E reply: the four values, low byte first from byte 14.
CommandBytes EncodeReadValuesReply(const AdjustValues& values);
bool DecodeReadValuesReply(const BYTE* reply, DWORD length, AdjustValues* values);

// GD0 reply (72 bytes): the fields the ready check reads.
struct PrinterStatus {
    WORD wStatus;             // bytes 4..5, high byte first
    BOOL bByte6Set;
    BOOL bByte7Set;           // busy
    WORD wWord14;             // bytes 14..15, high byte first
    BOOL bByte34Bit0Clear;
    BOOL bByte57Bit0Set;
    BOOL bByte38Bit5Clear;
    BOOL bByte39Bit1Set;
};

bool HasStatusSignature(const BYTE* reply, DWORD length);
// Decodes a GD0 reply of 72 bytes whose signature has been checked.
void DecodePrinterStatus(const BYTE* reply, PrinterStatus* status);
// Marks a GD0 reply busy (byte 7).
void SetStatusBusy(BYTE* reply);
