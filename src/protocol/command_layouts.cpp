/*
 * Finds the command a raw request belongs to by comparing its length and fixed bytes with each
 * layout. It also makes the build fail when kMaxReplyLength drifts from the table, because the
 * reply buffers are sized with it.
 */
#include "protocol/command_layouts.h"

namespace {

// The longest reply is the longest of the layouts.
constexpr bool LongestReplyIsKnown() {
    DWORD longest = 0;
    for (const CommandLayout* command : kAllCommands) {
        longest = command->replyLength > longest ? command->replyLength : longest;
    }
    return longest == kMaxReplyLength;
}
static_assert(LongestReplyIsKnown(), "kMaxReplyLength is the longest reply of kAllCommands");

bool IsParameterByte(const CommandLayout& command, std::size_t offset) {
    // The first test keeps the unsigned subtraction from wrapping; for a60E (offset 14, length 8)
    // bytes 14 to 21 are parameters.
    return offset >= command.parameterOffset && offset - command.parameterOffset < command.parameterLength;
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
