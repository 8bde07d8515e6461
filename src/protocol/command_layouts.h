// Byte layouts of the printer's fixed-length commands. The payload codecs
// (command_codecs.h) fill and read their parameters.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <iterator>

struct CommandLayout {
    const char* name;
    const BYTE* request;   // the fixed request bytes (parameters zero)
    DWORD requestLength;
    DWORD replyLength;     // 0: the command has no reply
    // Request bytes that carry parameters and may differ from `request`.
    std::size_t parameterOffset;
    std::size_t parameterLength;
};

// Offsets of the parameters inside their requests and replies.
constexpr std::size_t kVMModeOffset = 3;
constexpr std::size_t kAdjustValuesOffset = 14;   // a60E request, a66E reply (low byte first)
constexpr std::size_t kSensorValuesOffset = 6;    // a67C reply (high byte first)
constexpr std::size_t kStatusBusyOffset = 7;      // GD0 reply: not 0 while busy

namespace command_bytes {

inline constexpr BYTE kEWU[] = {0x1B, 'E', 'W', 'U'};
inline constexpr BYTE kGD0[] = {0x1B, 'G', 'D', '0', 0x05, 0x15, 0x1A, 0x1E, 0x2A, 0x65};
inline constexpr BYTE kVM[] = {0x1B, 'v', 'M', 0x00};
inline constexpr BYTE kA69C[] = {0x1B, 'a', '6', '9', 'C', 0x00};
inline constexpr BYTE kA67C[] = {0x1B, 'a', '6', '7', 'C', 0x00};
inline constexpr BYTE kA60E[] = {0x1B, 'a', '6', '0', 'E', 0x00, 0x00, 0x00, 0x00, 0x08, 0x00,
                                 0x00, 0x02, 0xB8, 0,    0,    0,    0,    0,    0,    0,    0};
inline constexpr BYTE kA66E[] = {0x1B, 'a', '6', '6', 'E', 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x02, 0xB8};
inline constexpr BYTE kReboot[] = {0x1B, 'B', 'R', 'E', 'B', 'O', 'O', 'T', '-', 'P', 'R', 'I', 'N', 'T', 'E', 'R'};

template <std::size_t N>
constexpr CommandLayout Layout(const char* name, const BYTE (&request)[N], DWORD replyLength,
                               std::size_t parameterOffset = 0, std::size_t parameterLength = 0) {
    return CommandLayout{name, request, static_cast<DWORD>(N), replyLength, parameterOffset, parameterLength};
}

}  // namespace command_bytes

inline constexpr CommandLayout kCmdEWU = command_bytes::Layout("EWU", command_bytes::kEWU, 0);
inline constexpr CommandLayout kCmdGD0 = command_bytes::Layout("GD0", command_bytes::kGD0, 72);
inline constexpr CommandLayout kCmdVM = command_bytes::Layout("vM", command_bytes::kVM, 6, kVMModeOffset, 1);
inline constexpr CommandLayout kCmdA69C = command_bytes::Layout("a69C", command_bytes::kA69C, 6);
inline constexpr CommandLayout kCmdA67C = command_bytes::Layout("a67C", command_bytes::kA67C, 12);
inline constexpr CommandLayout kCmdA60E = command_bytes::Layout("a60E", command_bytes::kA60E, 6, kAdjustValuesOffset, 8);
inline constexpr CommandLayout kCmdA66E = command_bytes::Layout("a66E", command_bytes::kA66E, 22);
inline constexpr CommandLayout kCmdReboot = command_bytes::Layout("BREBOOT-PRINTER", command_bytes::kReboot, 0);

// Every command, for code that recognises requests (the printer model, the
// traces). A table per command elsewhere follows this order.
inline constexpr const CommandLayout* kAllCommands[] = {&kCmdEWU,  &kCmdGD0,  &kCmdVM,  &kCmdA69C,
                                                        &kCmdA67C, &kCmdA60E, &kCmdA66E, &kCmdReboot};
inline constexpr std::size_t kCommandCount = std::size(kAllCommands);

// Longest reply of the set.
constexpr DWORD kMaxReplyLength = 72;

// The command whose layout `data` follows, its parameter bytes aside;
// nullptr when it follows none.
const CommandLayout* RecogniseRequest(const BYTE* data, DWORD length);

// Signature at the start of every accepted GD0 reply.
inline constexpr BYTE GD0_REPLY_SIGNATURE[4] = {0xE4, 'G', 'D', '0'};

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
