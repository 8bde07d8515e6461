// Byte layouts of the printer's fixed-length commands.
#pragma once

#include "platform/platform.h"

#include <cstddef>

struct CommandLayout {
    const char* name;
    const BYTE* request;   // the fixed request bytes (parameters zero)
    DWORD requestLength;
    DWORD replyLength;     // 0: the command has no reply
};

extern const CommandLayout kCmdEWU;
extern const CommandLayout kCmdGD0;
extern const CommandLayout kCmdVM;
extern const CommandLayout kCmdA69C;
extern const CommandLayout kCmdA67C;
extern const CommandLayout kCmdA60E;
extern const CommandLayout kCmdA66E;
extern const CommandLayout kCmdReboot;

// Every command, for code that recognises requests (the printer model).
extern const CommandLayout* const kAllCommands[8];

// Longest reply of the set.
constexpr DWORD kMaxReplyLength = 72;

// Offsets of the parameters inside their requests and replies.
constexpr std::size_t kVMModeOffset = 3;
constexpr std::size_t kAdjustValuesOffset = 14;   // a60E request, a66E reply (low byte first)
constexpr std::size_t kSensorValuesOffset = 6;    // a67C reply (high byte first)

// The command whose layout `data` follows, its parameter bytes aside;
// nullptr when it follows none.
const CommandLayout* RecogniseRequest(const BYTE* data, DWORD length);

// Signature at the start of every accepted GD0 reply.
extern const BYTE GD0_REPLY_SIGNATURE[4];

// 16-bit values in the two byte orders of the wire.
inline WORD ReadWordHighFirst(const BYTE* p) {
    return static_cast<WORD>((p[0] << 8) | p[1]);
}
inline WORD ReadWordLowFirst(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}
inline void WriteWordLowFirst(BYTE* p, WORD value) {
    p[0] = static_cast<BYTE>(value & 0xFF);
    p[1] = static_cast<BYTE>(value >> 8);
}
inline void WriteWordHighFirst(BYTE* p, WORD value) {
    p[0] = static_cast<BYTE>(value >> 8);
    p[1] = static_cast<BYTE>(value & 0xFF);
}
