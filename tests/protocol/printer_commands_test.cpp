/*
 * Checks the bytes that the CUsbPrinter commands write, how their replies are decoded and how
 * broken transfers are reported. Most tests fill a sim::Scenario where they need one, build a
 * LinkFixture on it, open the link, send commands and then inspect the fixture's timeline of
 * writes and reads. Two tables drive parameterised tests, one of expected requests and one of
 * faults aimed at a command's first use. The header test goes round the simulator with hand-made
 * pipes, because it needs replies of its own choosing.
 */
#include "support/link_fixture.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstdint>
#include <functional>

namespace {

using Kind = sim::Event::Kind;

// One command and the complete request it must write; `send` hides the differing signatures, so
// one test body serves the whole table.
struct RequestCase {
    const char* name;
    friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
    std::function<BOOL(CUsbPrinter&)> send;
    std::vector<BYTE> request;
};

class CommandRequest : public ::testing::TestWithParam<RequestCase> {};

// The reference is literal bytes, not the encoder's output, so a mistake shared by encoder and
// decoder still shows. A single write also rules out splitting and repeating.
TEST_P(CommandRequest, WritesExactlyItsLayoutAndReadsItsReply) {
    const RequestCase& c = GetParam();
    LinkFixture f;
    ASSERT_TRUE(f.link.Open());
    EXPECT_TRUE(c.send(f.link));
    const auto writes = f.timeline.Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(sim::Timeline::Hex(writes[0]), sim::Timeline::Hex(c.request));
}

const AdjustValues kTargets = {1230, 922, 1254, 1338};

// SendVM keeps the low 8 bits of its argument, so 0x101 goes out as 01. In a60E the values start
// at offset 14, low byte first: 1230 is 0x04CE and appears as CE 04. Case names avoid the hyphen
// of the reboot command, since GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CommandRequest,
    ::testing::Values(
        RequestCase{"vM_on", [](CUsbPrinter& l) { return l.SendVM(1); }, Bytes({0x1B, 0x76, 0x4D, 0x01})},
        RequestCase{"vM_off", [](CUsbPrinter& l) { return l.SendVM(0); }, Bytes({0x1B, 0x76, 0x4D, 0x00})},
        RequestCase{"vM_low_8_bits", [](CUsbPrinter& l) { return l.SendVM(0x101); },
                    Bytes({0x1B, 0x76, 0x4D, 0x01})},
        RequestCase{"a69C", [](CUsbPrinter& l) { return l.SendA69C(); },
                    Bytes({0x1B, 0x61, 0x36, 0x39, 0x43, 0x00})},
        RequestCase{"a67C",
                    [](CUsbPrinter& l) {
                        SensorReading r{};
                        return l.ReadSensor(&r);
                    },
                    Bytes({0x1B, 0x61, 0x36, 0x37, 0x43, 0x00})},
        RequestCase{"a60E", [](CUsbPrinter& l) { return l.WriteAdjustValues(&kTargets); },
                    Bytes({0x1B, 0x61, 0x36, 0x30, 0x45, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00,
                           0x00, 0x02, 0xB8, 0xCE, 0x04, 0x9A, 0x03, 0xE6, 0x04, 0x3A, 0x05})},
        RequestCase{"a60E_extremes",
                    [](CUsbPrinter& l) {
                        // 0x00FF must go out as FF 00 and 0xFF00 as 00 FF, which pins the byte
                        // order; the first two values look the same either way round.
                        const AdjustValues v{0x0000, 0xFFFF, 0x00FF, 0xFF00};
                        return l.WriteAdjustValues(&v);
                    },
                    Bytes({0x1B, 0x61, 0x36, 0x30, 0x45, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00,
                           0x00, 0x02, 0xB8, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF})},
        RequestCase{"a66E",
                    [](CUsbPrinter& l) {
                        AdjustValues v{};
                        return l.ReadAdjustValues(&v);
                    },
                    Bytes({0x1B, 0x61, 0x36, 0x36, 0x45, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00,
                           0x02, 0xB8})},
        RequestCase{"BREBOOT_PRINTER", [](CUsbPrinter& l) { return l.RebootPrinter(); },
                    Bytes({0x1B, 'B', 'R', 'E', 'B', 'O', 'O', 'T', '-', 'P', 'R', 'I', 'N', 'T',
                           'E', 'R'})}),
    CaseName());

// The three words start at offset 6 of the 12-byte reply, high byte first, the opposite of the
// a60E and a66E values: 04 CE becomes 0x04CE. 0x8080 has its top bit set, so a signed conversion
// would show.
TEST(Commands, ReadSensorDecodesHighByteFirst) {
    sim::Scenario scenario;
    scenario.readings = {{0x04CE, 0x039A, 0x8080}};
    LinkFixture f(scenario);
    ASSERT_TRUE(f.link.Open());
    SensorReading reading{};
    ASSERT_TRUE(f.link.ReadSensor(&reading));
    const auto reply = f.LastReadBytes();
    ASSERT_EQ(reply.size(), 12u);
    EXPECT_EQ(sim::Timeline::Hex({reply.begin() + 6, reply.end()}), "04 CE 03 9A 80 80");
    EXPECT_EQ(reading.wValue1, 0x04CE);
    EXPECT_EQ(reading.wValue2, 0x039A);
    EXPECT_EQ(reading.wValue3, 0x8080);
}

// Four words follow a 14-byte header, low byte first, which makes 14 + 4 * 2 = 22 bytes; 9A 03
// becomes 0x039A = 922.
TEST(Commands, ReadAdjustValuesDecodesLowByteFirst) {
    sim::Scenario scenario;
    scenario.readBack = AdjustValues{1230, 922, 1254, 1338};
    LinkFixture f(scenario);
    ASSERT_TRUE(f.link.Open());
    AdjustValues values{};
    ASSERT_TRUE(f.link.ReadAdjustValues(&values));
    const auto reply = f.LastReadBytes();
    ASSERT_EQ(reply.size(), 22u);
    EXPECT_EQ(sim::Timeline::Hex({reply.begin() + 14, reply.end()}), "CE 04 9A 03 E6 04 3A 05");
    EXPECT_EQ(values.wValue1, 1230);
    EXPECT_EQ(values.wValue2, 922);
    EXPECT_EQ(values.wValue3, 1254);
    EXPECT_EQ(values.wValue4, 1338);
}

// Pipes that take every request and answer each read with `reply`.
struct ScriptedPipe {
    // Keep this member first: the pipe's own address serves as the link's handle, so the
    // operations table has to lie at its start.
    HostPortHandle base;
    std::vector<BYTE> reply;
};

int ScriptedWrite(HANDLE, const void*, DWORD length, DWORD* written) {
    *written = length;
    return 1;
}

// The count is the smaller of the request and the stored reply, so a short reply shows as a short
// read. Nothing is consumed; another read starts again at the first byte.
int ScriptedRead(HANDLE self, void* buffer, DWORD length, DWORD* read) {
    const std::vector<BYTE>& reply = static_cast<ScriptedPipe*>(self)->reply;
    *read = static_cast<DWORD>(std::min<std::size_t>(length, reply.size()));
    std::copy(reply.begin(), reply.begin() + *read, static_cast<BYTE*>(buffer));
    return 1;
}

void ScriptedClose(HANDLE) {}

const HostPortHandleOps kScriptedOps = {ScriptedWrite, ScriptedRead, ScriptedClose};

// Headers of 14 bytes: fixed ones and a generated set.
std::vector<std::vector<BYTE>> A66EHeaders() {
    std::vector<std::vector<BYTE>> headers = {
        std::vector<BYTE>(14, 0x00),
        std::vector<BYTE>(14, 0xFF),
        Bytes({0x1B, 0x61, 0x36, 0x36, 0x45, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x02, 0xB8}),
        Bytes({0xE4, 'G', 'D', '0', 0x21, 0x00, 0x01, 0x01, 0, 0, 0, 0, 0xFF, 0xFF}),
    };
    // The fixed seed gives the same 64 headers on each run, and unsigned arithmetic wraps modulo
    // 2^32 by definition.
    std::uint32_t state = 0x12345678u;
    for (int n = 0; n < 64; ++n) {
        std::vector<BYTE> header;
        for (int i = 0; i < 14; ++i) {
            state = state * 1664525u + 1013904223u;
            // The top byte is used because the low bits of a linear congruential generator repeat
            // after short periods.
            header.push_back(static_cast<BYTE>(state >> 24));
        }
        headers.push_back(header);
    }
    return headers;
}

// Bytes 0 to 13 of the a66E reply are not examined.
TEST(Commands, ReadAdjustValuesIgnoresTheFirst14BytesOfTheReply) {
    for (const std::vector<BYTE>& header : A66EHeaders()) {
        ScriptedPipe out{{&kScriptedOps}, {}};
        ScriptedPipe in{{&kScriptedOps}, header};
        const std::vector<BYTE> values = Bytes({0xCE, 0x04, 0x9A, 0x03, 0xE6, 0x04, 0x3A, 0x05});
        in.reply.insert(in.reply.end(), values.begin(), values.end());
        // Declared after the pipes, so it is destroyed before them and its handles do not outlive
        // their targets.
        CUsbPrinter link;
        link.m_hWritePipe = &out;
        link.m_hReadPipe = &in;
        AdjustValues read{};
        EXPECT_TRUE(link.ReadAdjustValues(&read)) << sim::Timeline::Hex(header);
        EXPECT_EQ(read.wValue1, 1230) << sim::Timeline::Hex(header);
        EXPECT_EQ(read.wValue2, 922) << sim::Timeline::Hex(header);
        EXPECT_EQ(read.wValue3, 1254) << sim::Timeline::Hex(header);
        EXPECT_EQ(read.wValue4, 1338) << sim::Timeline::Hex(header);
        EXPECT_EQ(link.m_nLastError, ERR_NONE);
    }
}

// The simulated printer keeps what a60E wrote and returns it for a66E, so both directions must
// agree on offsets and byte order.
TEST(Commands, WrittenValuesComeBackFromThePrinter) {
    LinkFixture f;
    ASSERT_TRUE(f.link.Open());
    ASSERT_TRUE(f.link.WriteAdjustValues(&kTargets));
    AdjustValues back{};
    ASSERT_TRUE(f.link.ReadAdjustValues(&back));
    EXPECT_EQ(back.wValue1, 1230);
    EXPECT_EQ(back.wValue4, 1338);
}

// `command` names the request whose first use is hit by the fault; `readAttempted` tells whether
// the command still gets as far as its read.
struct FaultCase {
    const char* name;
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
    sim::FaultKind kind;
    const char* command;
    std::function<BOOL(CUsbPrinter&)> send;
    bool readAttempted;
};

class CommandFault : public ::testing::TestWithParam<FaultCase> {};

// A short or failed transfer is a failure, never completed by a second
// call; after a failed write nothing is read; the output stays untouched.
TEST_P(CommandFault, FailsWithIoErrorAfterOneCallEach) {
    const FaultCase& c = GetParam();
    sim::Scenario scenario;
    scenario.fault = {c.kind, c.command, 1};
    LinkFixture f(scenario);
    ASSERT_TRUE(f.link.Open());
    EXPECT_FALSE(c.send(f.link));
    EXPECT_EQ(f.link.m_nLastError, ERR_IO);
    EXPECT_EQ(f.Lines(Kind::Write).size(), 1u);
    EXPECT_EQ(f.Lines(Kind::Read).size(), c.readAttempted ? 1u : 0u);
}

SensorReading g_reading;
AdjustValues g_values;

// The last field follows the phase that breaks: false for a short or failed write, true for a bad
// or absent reply. A reply that is too long fails just like a short one.
INSTANTIATE_TEST_SUITE_P(
    Faults, CommandFault,
    ::testing::Values(
        FaultCase{"vM_short_write", sim::FaultKind::ShortWrite, "vM",
                  [](CUsbPrinter& l) { return l.SendVM(1); }, false},
        FaultCase{"vM_short_reply", sim::FaultKind::ShortReply, "vM",
                  [](CUsbPrinter& l) { return l.SendVM(1); }, true},
        FaultCase{"a69C_long_reply", sim::FaultKind::LongReply, "a69C",
                  [](CUsbPrinter& l) { return l.SendA69C(); }, true},
        FaultCase{"a67C_short_reply", sim::FaultKind::ShortReply, "a67C",
                  [](CUsbPrinter& l) { return l.ReadSensor(&g_reading); }, true},
        FaultCase{"a67C_no_reply", sim::FaultKind::NoReply, "a67C",
                  [](CUsbPrinter& l) { return l.ReadSensor(&g_reading); }, true},
        FaultCase{"a60E_failed_write", sim::FaultKind::FailedWrite, "a60E",
                  [](CUsbPrinter& l) { return l.WriteAdjustValues(&kTargets); }, false},
        FaultCase{"a66E_short_reply", sim::FaultKind::ShortReply, "a66E",
                  [](CUsbPrinter& l) { return l.ReadAdjustValues(&g_values); }, true},
        FaultCase{"reboot_short_write", sim::FaultKind::ShortWrite, "BREBOOT-PRINTER",
                  [](CUsbPrinter& l) { return l.RebootPrinter(); }, false}),
    CaseName());

TEST(Commands, FailedReadLeavesTheRecordUntouched) {
    sim::Scenario scenario;
    scenario.fault = {sim::FaultKind::ShortReply, "a67C", 1};
    LinkFixture f(scenario);
    ASSERT_TRUE(f.link.Open());
    // Distinct non-zero values make a cleared or partly filled record visible.
    SensorReading reading{1, 2, 3};
    EXPECT_FALSE(f.link.ReadSensor(&reading));
    EXPECT_EQ(reading.wValue1, 1);
    EXPECT_EQ(reading.wValue2, 2);
    EXPECT_EQ(reading.wValue3, 3);
}

// With no pipe to write to, the error must be ERR_NOT_OPEN, not the ERR_IO of a transfer that
// broke off.
TEST(Commands, RebootOnAClosedLinkFailsWithNotOpen) {
    CUsbPrinter link;
    EXPECT_FALSE(link.RebootPrinter());
    EXPECT_EQ(link.m_nLastError, ERR_NOT_OPEN);
}

}  // namespace
