#include "protocol/command_codecs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Values whose bytes all differ, so that a swapped or shifted byte shows.
const AdjustValues kValues = {0x0102, 0x0304, 0x0506, 0xFFFE};
const SensorReading kReading = {0x1112, 0x1314, 0xFFFE};

bool operator==(const AdjustValues& a, const AdjustValues& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool operator==(const SensorReading& a, const SensorReading& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One payload: the bytes its encoder makes, and its decoder, which tells
// whether it took `length` bytes and whether it gave back the encoded values.
struct PayloadCase {
    const char* name;
    const CommandLayout* command;
    bool request;   // else the reply
    CommandBytes bytes;
    std::function<bool(const BYTE*, DWORD, bool* same)> decode;
};

std::vector<PayloadCase> Payloads() {
    return {
        {"vM request", &kCmdVM, true, EncodeVMRequest(0xFF),
         [](const BYTE* p, DWORD n, bool* same) {
             BYTE mode = 0x5A;
             const bool ok = DecodeVMRequest(p, n, &mode);
             *same = ok ? mode == 0xFF : mode == 0x5A;
             return ok;
         }},
        {"a60E request", &kCmdA60E, true, EncodeWriteValuesRequest(kValues),
         [](const BYTE* p, DWORD n, bool* same) {
             AdjustValues values{7, 7, 7, 7};
             const bool ok = DecodeWriteValuesRequest(p, n, &values);
             *same = ok ? values == kValues : values == AdjustValues{7, 7, 7, 7};
             return ok;
         }},
        {"a67C reply", &kCmdA67C, false, EncodeSensorReply(kReading),
         [](const BYTE* p, DWORD n, bool* same) {
             SensorReading reading{7, 7, 7};
             const bool ok = DecodeSensorReply(p, n, &reading);
             *same = ok ? reading == kReading : reading == SensorReading{7, 7, 7};
             return ok;
         }},
        {"a66E reply", &kCmdA66E, false, EncodeReadValuesReply(kValues),
         [](const BYTE* p, DWORD n, bool* same) {
             AdjustValues values{7, 7, 7, 7};
             const bool ok = DecodeReadValuesReply(p, n, &values);
             *same = ok ? values == kValues : values == AdjustValues{7, 7, 7, 7};
             return ok;
         }},
    };
}

// A decoder takes back what its encoder wrote, and only at the command's
// length: one byte short or long, or no bytes, is refused and leaves the
// record as it was.
TEST(CommandCodecs, EachPayloadRoundTripsAtItsLengthOnly) {
    for (const PayloadCase& c : Payloads()) {
        SCOPED_TRACE(c.name);
        const DWORD length = c.request ? c.command->requestLength : c.command->replyLength;
        ASSERT_EQ(c.bytes.size(), length);
        bool same = false;
        EXPECT_TRUE(c.decode(c.bytes.data(), length, &same));
        EXPECT_TRUE(same) << "the values encoded";

        CommandBytes longer = c.bytes;
        longer.push_back(0);
        for (const DWORD wrong : {length - 1, length + 1}) {
            SCOPED_TRACE("length " + std::to_string(wrong));
            EXPECT_FALSE(c.decode(longer.data(), wrong, &same));
            EXPECT_TRUE(same) << "the record untouched";
        }
        EXPECT_FALSE(c.decode(nullptr, length, &same));
        EXPECT_TRUE(same) << "the record untouched";
    }
}

// The request bytes that carry parameters: vM's mode, a60E's four values.
bool IsParameter(const CommandLayout* command, std::size_t offset) {
    return (command == &kCmdVM && offset == 3) || (command == &kCmdA60E && offset >= 14 && offset < 22);
}

// Every request the codecs make, its parameters at any value, is recognised
// as its own command; a change to any byte that is not a parameter makes it
// no longer that command.
TEST(CommandCodecs, EveryRequestIsRecognisedByItsFixedBytesAlone) {
    for (const CommandLayout* command : kAllCommands) {
        SCOPED_TRACE(command->name);
        std::vector<CommandBytes> requests = {EncodeRequest(*command)};
        if (command == &kCmdVM) {
            requests.push_back(EncodeVMRequest(1));
            requests.push_back(EncodeVMRequest(0xFF));
        } else if (command == &kCmdA60E) {
            requests.push_back(EncodeWriteValuesRequest(kValues));
            requests.push_back(EncodeWriteValuesRequest({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}));
        }
        for (const CommandBytes& request : requests) {
            ASSERT_EQ(request.size(), command->requestLength);
            EXPECT_EQ(RecogniseRequest(request.data(), command->requestLength), command);
            for (std::size_t i = 0; i < request.size(); ++i) {
                CommandBytes changed = request;
                changed[i] = static_cast<BYTE>(changed[i] ^ 0x80);
                EXPECT_EQ(RecogniseRequest(changed.data(), command->requestLength) == command,
                          IsParameter(command, i))
                    << "byte " << i;
            }
        }
    }
}

}  // namespace
