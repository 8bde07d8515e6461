#include "protocol/command_layouts.h"

namespace {

const BYTE kEWU[] = {0x1B, 'E', 'W', 'U'};
const BYTE kGD0[] = {0x1B, 'G', 'D', '0', 0x05, 0x15, 0x1A, 0x1E, 0x2A, 0x65};
const BYTE kVM[] = {0x1B, 'v', 'M', 0x00};
const BYTE kA69C[] = {0x1B, 'a', '6', '9', 'C', 0x00};
const BYTE kA67C[] = {0x1B, 'a', '6', '7', 'C', 0x00};
const BYTE kA60E[] = {0x1B, 'a', '6', '0', 'E', 0x00, 0x00, 0x00, 0x00, 0x08, 0x00,
                      0x00, 0x02, 0xB8, 0,    0,    0,    0,    0,    0,    0,    0};
const BYTE kA66E[] = {0x1B, 'a', '6', '6', 'E', 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x02, 0xB8};
const BYTE kReboot[] = {0x1B, 'B', 'R', 'E', 'B', 'O', 'O', 'T', '-', 'P', 'R', 'I', 'N', 'T', 'E', 'R'};

template <std::size_t N>
constexpr CommandLayout Layout(const char* name, const BYTE (&request)[N], DWORD replyLength) {
    return CommandLayout{name, request, static_cast<DWORD>(N), replyLength};
}

}  // namespace

const CommandLayout kCmdEWU = Layout("EWU", kEWU, 0);
const CommandLayout kCmdGD0 = Layout("GD0", kGD0, 72);
const CommandLayout kCmdVM = Layout("vM", kVM, 6);
const CommandLayout kCmdA69C = Layout("a69C", kA69C, 6);
const CommandLayout kCmdA67C = Layout("a67C", kA67C, 12);
const CommandLayout kCmdA60E = Layout("a60E", kA60E, 6);
const CommandLayout kCmdA66E = Layout("a66E", kA66E, 22);
const CommandLayout kCmdReboot = Layout("BREBOOT-PRINTER", kReboot, 0);

const CommandLayout* const kAllCommands[8] = {&kCmdEWU,  &kCmdGD0,  &kCmdVM,  &kCmdA69C,
                                              &kCmdA67C, &kCmdA60E, &kCmdA66E, &kCmdReboot};

const BYTE GD0_REPLY_SIGNATURE[4] = {0xE4, 'G', 'D', '0'};

namespace {

// Bytes that may differ from the layout: the parameters.
bool IsParameterByte(const CommandLayout& command, std::size_t offset) {
    if (&command == &kCmdVM) {
        return offset == kVMModeOffset;
    }
    if (&command == &kCmdA60E) {
        return offset >= kAdjustValuesOffset;
    }
    return false;
}

}  // namespace

const CommandLayout* RecogniseRequest(const BYTE* data, DWORD length) {
    if (data == nullptr) {
        return nullptr;
    }
    for (const CommandLayout* command : kAllCommands) {
        if (command->requestLength != length) {
            continue;
        }
        bool same = true;
        for (std::size_t i = 0; i < length && same; ++i) {
            same = IsParameterByte(*command, i) || data[i] == command->request[i];
        }
        if (same) {
            return command;
        }
    }
    return nullptr;
}
