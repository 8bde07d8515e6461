/*
 * Checks how CPrinterControl queries the printer's status, waits while it is busy and sends EWU.
 * The decoding tests pass hand-built replies through DecodePrinterStatus and on to
 * IsFitForAdjustment, with no link involved. The others use a LinkFixture, whose clock and
 * timeline record sleeps and transfers, so that timing can be compared as exact lists. WaitReady
 * repeats the status query while the busy flag is set, and ends on a ready reply, a time-out or a
 * failed query.
 */
#include "support/link_fixture.h"
#include "protocol/printer_control.h"

#include <gtest/gtest.h>

#include <ostream>

#include <deque>

namespace {

using Kind = sim::Event::Kind;

// The fit state: 28 00, byte 6/7 clear, FF FF at 14, bit 0 of 34 set,
// bit 5 of 38 set, bit 1 of 39 clear, bit 0 of 57 clear.
sim::GD0Reply FitReply() {
    sim::GD0Reply reply{};
    reply[0] = 0xE4;
    reply[1] = 'G';
    reply[2] = 'D';
    reply[3] = '0';
    // Filler that varies with the offset, so that decoding the wrong byte is likely to show; byte
    // 70 becomes 0x5A ^ 70 = 0x1C. It must come before the fixed fields, which overwrite it.
    for (std::size_t i = 4; i < reply.size(); ++i) reply[i] = static_cast<BYTE>(0x5A ^ i);
    reply[4] = 0x28;
    reply[5] = 0x00;
    reply[6] = 0x00;
    reply[7] = 0x00;
    reply[14] = 0xFF;
    reply[15] = 0xFF;
    // Bytes 34 and 38 have only the tested bit set, bytes 39 and 57 all but the tested bit, so
    // looking at a wrong bit would give the wrong verdict.
    reply[34] = 0x01;
    reply[38] = 0x20;
    reply[39] = 0xFD;
    reply[57] = 0xFE;
    return reply;
}

// `busyReplies` is the number of replies that show the printer busy before it turns ready; -1
// keeps it busy for good.
sim::Scenario WithStatus(const sim::GD0Reply& status, int busyReplies = 0) {
    sim::Scenario scenario;
    scenario.status = status;
    scenario.busyReplies = busyReplies;
    return scenario;
}

TEST(PrinterStatus, DecodesEachFieldFromItsByte) {
    sim::GD0Reply reply{};
    reply[0] = 0xE4;
    reply[1] = 'G';
    reply[2] = 'D';
    reply[3] = '0';
    reply[4] = 0x21;
    reply[5] = 0x01;
    // The flag covers more than bit 0, and it must come out as exactly TRUE, not as the raw 0x80.
    reply[6] = 0x80;
    reply[14] = 0x12;
    reply[15] = 0x34;
    reply[34] = 0xFE;  // bit 0 clear
    reply[38] = 0xDF;  // bit 5 clear
    reply[39] = 0x02;  // bit 1 set
    reply[57] = 0x01;  // bit 0 set
    PrinterStatus status{};
    DecodePrinterStatus(reply.data(), &status);
    EXPECT_EQ(status.wStatus, 0x2101);
    EXPECT_EQ(status.bByte6Set, TRUE);
    EXPECT_EQ(status.bByte7Set, FALSE);
    EXPECT_EQ(status.wWord14, 0x1234);
    EXPECT_EQ(status.bByte34Bit0Clear, TRUE);
    EXPECT_EQ(status.bByte38Bit5Clear, TRUE);
    EXPECT_EQ(status.bByte39Bit1Set, TRUE);
    EXPECT_EQ(status.bByte57Bit0Set, TRUE);

    // Decoding into the same record shows that old fields are overwritten: bByte39Bit1Set goes
    // from TRUE to FALSE. Zero data bytes make both "clear" fields TRUE, so a blank reply is not
    // fit.
    sim::GD0Reply zeros{};
    std::copy(reply.begin(), reply.begin() + 4, zeros.begin());
    DecodePrinterStatus(zeros.data(), &status);
    EXPECT_EQ(status.wStatus, 0);
    EXPECT_EQ(status.bByte34Bit0Clear, TRUE);
    EXPECT_EQ(status.bByte38Bit5Clear, TRUE);
    EXPECT_EQ(status.bByte39Bit1Set, FALSE);
    EXPECT_FALSE(IsFitForAdjustment(status));
}

struct FitCase {
    const char* name;
    friend void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }
    // 0 means no change; that offset is free for this use because byte 0 belongs to the signature.
    std::size_t offset;
    BYTE value;
    bool fit;
};

class FitForAdjustment : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitForAdjustment, HoldsOnlyInTheOneState) {
    const FitCase& c = GetParam();
    sim::GD0Reply reply = FitReply();
    if (c.offset != 0) reply[c.offset] = c.value;
    PrinterStatus status{};
    DecodePrinterStatus(reply.data(), &status);
    EXPECT_EQ(IsFitForAdjustment(status), c.fit);
}

// Two status words are fit, 0x2800 and 0x2100, while 0x2900 and 0x2101 show that both bytes count.
// Byte 34 as 0xFF stays fit because bit 0 is still set; byte 38 as 0xDF has every bit but bit 5
// and is unfit.
INSTANTIATE_TEST_SUITE_P(
    Conditions, FitForAdjustment,
    ::testing::Values(FitCase{"fit_2800", 0, 0, true},
                      FitCase{"fit_2100", 4, 0x21, true},
                      FitCase{"status_2101", 5, 0x01, false},
                      FitCase{"status_2900", 4, 0x29, false},
                      FitCase{"byte6_set", 6, 0x01, false},
                      FitCase{"byte34_bit0_clear", 34, 0x00, false},
                      FitCase{"byte34_other_bits_ignored", 34, 0xFF, true},
                      FitCase{"byte38_bit5_clear", 38, 0xDF, false},
                      FitCase{"byte39_bit1_set", 39, 0x02, false},
                      FitCase{"byte57_bit0_set", 57, 0x01, false},
                      FitCase{"word14_FFFE", 15, 0xFE, false},
                      FitCase{"other_bytes_ignored", 70, 0x00, true}),
    CaseName());

TEST(QueryStatus, WritesGD0ReadsTheReply50msLaterAndDecodesIt) {
    LinkFixture f(WithStatus(FitReply()));
    ASSERT_TRUE(f.link.Open());
    CPrinterControl control;
    PrinterStatus status{};
    ASSERT_TRUE(control.QueryStatus(&f.link, &status));
    EXPECT_EQ(status.wStatus, 0x2800);
    const auto writes = f.timeline.Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(sim::Timeline::Hex(writes[0]), "1B 47 44 30 05 15 1A 1E 2A 65");
    // Lists the three kinds together to prove their order: the pause has to fall between the
    // request and the read.
    const std::vector<std::string> order = f.timeline.Lines({Kind::Write, Kind::Sleep, Kind::Read});
    const std::vector<std::string> expected = {"write GD0 10/10", "sleep 50", "read GD0 72/72"};
    EXPECT_EQ(order, expected);
}

TEST(QueryStatus, NullRecordIsAllowed) {
    LinkFixture f(WithStatus(FitReply()));
    ASSERT_TRUE(f.link.Open());
    CPrinterControl control;
    EXPECT_TRUE(control.QueryStatus(&f.link, nullptr));
    EXPECT_EQ(control.m_nLastError, ERR_NONE);
}

struct QueryFaultCase {
    const char* name;
    friend void PrintTo(const QueryFaultCase& c, std::ostream* os) { *os << c.name; }
    sim::FaultKind kind;
};

class QueryStatusFault : public ::testing::TestWithParam<QueryFaultCase> {};

// Every failure leaves ERR_NOT_OPEN, whatever the link recorded, and the
// record untouched; WaitReady gives up at once.
TEST_P(QueryStatusFault, LeavesNotOpenAndTheRecordUntouched) {
    sim::Scenario scenario = WithStatus(FitReply());
    scenario.fault = {GetParam().kind, "GD0", 1};
    LinkFixture f(scenario);
    ASSERT_TRUE(f.link.Open());
    CPrinterControl control;
    PrinterStatus status{};
    // A mark that neither a cleared record (0) nor a decoded fit reply (0x2800) would leave.
    status.wStatus = 0xBEEF;
    EXPECT_FALSE(control.QueryStatus(&f.link, &status));
    EXPECT_EQ(control.m_nLastError, ERR_NOT_OPEN);
    EXPECT_EQ(status.wStatus, 0xBEEF);

    // The fault was at the first GD0; a second query would succeed, but
    // the wait does not repeat a failed one.
    sim::Scenario again = WithStatus(FitReply());
    again.fault = {GetParam().kind, "GD0", 1};
    // A second fixture starts afresh, so the fault strikes the first query of the wait as well.
    LinkFixture g(again);
    ASSERT_TRUE(g.link.Open());
    CPrinterControl waiter;
    EXPECT_EQ(waiter.WaitReady(&g.link, &status, 20000), ERR_NOT_OPEN);
    EXPECT_EQ(g.Lines(Kind::Write).size(), 1u);
}

// A wrong signature arrives in a complete transfer, the other faults break the transfer itself;
// QueryStatus reports them all alike, whereas SendEWU passes on the link's ERR_IO.
INSTANTIATE_TEST_SUITE_P(Faults, QueryStatusFault,
                         ::testing::Values(QueryFaultCase{"wrong_signature", sim::FaultKind::WrongSignature},
                                           QueryFaultCase{"reply_71_bytes", sim::FaultKind::ShortReply},
                                           QueryFaultCase{"long_reply", sim::FaultKind::LongReply},
                                           QueryFaultCase{"no_reply", sim::FaultKind::NoReply},
                                           QueryFaultCase{"short_write", sim::FaultKind::ShortWrite},
                                           QueryFaultCase{"failed_write", sim::FaultKind::FailedWrite}),
                         CaseName());

TEST(QueryStatus, ClosedPipeIsNotOpenAndNothingIsWritten) {
    LinkFixture f;
    CPrinterControl control;
    PrinterStatus status{};
    EXPECT_FALSE(control.QueryStatus(&f.link, &status));
    EXPECT_EQ(control.m_nLastError, ERR_NOT_OPEN);
    EXPECT_TRUE(f.Lines(Kind::Write).empty());
}

struct WaitCase {
    const char* name;
    friend void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }
    int busyReplies;       // -1: busy forever
    DWORD timeoutMs;
    int expected;
    // Exact sleeps in order: 50 between a query's write and read, 500 between two queries.
    std::vector<DWORD> sleeps;
};

class WaitReady : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitReady, PollsEvery500msUntilReadyOrTimedOut) {
    const WaitCase& c = GetParam();
    LinkFixture f(WithStatus(FitReply(), c.busyReplies));
    ASSERT_TRUE(f.link.Open());
    CPrinterControl control;
    PrinterStatus status{};
    EXPECT_EQ(control.WaitReady(&f.link, &status, c.timeoutMs), c.expected);
    EXPECT_EQ(f.clock.Sleeps(), c.sleeps);
    if (c.expected == ERR_NONE) {
        EXPECT_EQ(status.bByte7Set, FALSE);
    }
}

// Even a time-out of 0 allows one query, and a ready reply wins over an expired time. After a busy
// reply the time is checked before the 500 ms sleep, hence {50} and not {50, 500} for
// busy_with_timeout_0.
INSTANTIATE_TEST_SUITE_P(
    Timing, WaitReady,
    ::testing::Values(
        WaitCase{"ready_at_once_with_timeout_0", 0, 0, ERR_NONE, {50}},
        WaitCase{"busy_with_timeout_0", -1, 0, ERR_TIMEOUT, {50}},
        WaitCase{"busy_then_ready_after_one_sleep", 1, 20000, ERR_NONE, {50, 500, 50}},
        // First busy reply at 50 ms, 1 ms short of the time-out; the
        // second one at 600 ms is past it.
        WaitCase{"timeout_between_two_busy_replies", -1, 51, ERR_TIMEOUT, {50, 500, 50}},
        // 20 s: busy replies at 50, 600, ..., 20400 ms.
        WaitCase{"busy_forever_20s", -1, 20000, ERR_TIMEOUT,
                 [] {
                     std::vector<DWORD> s{50};
                     // Each round adds 550 ms to the first 50. Round 36 ends at 50 + 36 * 550 =
                     // 19850 ms, still within 20000; round 37 ends at 20400 ms and is the last.
                     for (int i = 0; i < 37; ++i) {
                         s.push_back(500);
                         s.push_back(50);
                     }
                     return s;
                 }()}),
    CaseName());

// Ticks from a script, so that a test can place the counter anywhere.
class ScriptedClock final : public platform::Clock {
public:
    // Installs itself as the platform clock and remembers the one it replaces for the destructor
    // to restore, so nested clocks must end in reverse order.
    explicit ScriptedClock(std::deque<DWORD> ticks) : m_ticks(std::move(ticks)), m_previous(platform::SetClock(this)) {}
    ~ScriptedClock() override { platform::SetClock(m_previous); }
    DWORD Tick() override {
        const DWORD t = m_ticks.front();
        // The last tick stays and repeats, so front() remains valid however often it is called;
        // the script needs at least one tick.
        if (m_ticks.size() > 1) m_ticks.pop_front();
        return t;
    }
    void Sleep(DWORD ms) override { sleeps.push_back(ms); }
    std::vector<DWORD> sleeps;

private:
    std::deque<DWORD> m_ticks;
    platform::Clock* m_previous;
};

// The clock stands still after the wrap, so only the wrap can end the
// wait; the printer turns ready after three busy replies, so that a wait
// that missed the wrap ends too, with the wrong result.
TEST(WaitReady, TickCounterWrapEndsTheWait) {
    LinkFixture f(WithStatus(FitReply(), 3));
    ASSERT_TRUE(f.link.Open());
    // Created after Open(), so that the first tick is left for the wait, and after `f`, so that
    // the fixture's clock is restored before the fixture goes.
    ScriptedClock ticks({0xFFFFFF00u, 16u});  // 272 ms later, past the wrap
    CPrinterControl control;
    PrinterStatus status{};
    // 272 ms is far below 20000, so an elapsed time taken by unsigned subtraction would keep
    // polling until the fourth query returned ERR_NONE. The expected wait ends at the first busy
    // reply after the wrap, hence the single sleep.
    EXPECT_EQ(control.WaitReady(&f.link, &status, 20000), ERR_TIMEOUT);
    EXPECT_EQ(ticks.sleeps, std::vector<DWORD>{50});
}

struct NullRecordCase {
    const char* name;
    friend void PrintTo(const NullRecordCase& c, std::ostream* os) { *os << c.name; }
    int busyReplies;
    sim::FaultKind fault;
    DWORD timeoutMs;
    int expected;
};

class WaitReadyNullRecord : public ::testing::TestWithParam<NullRecordCase> {};

// Without a record of the caller's the wait still sees the busy flag.
TEST_P(WaitReadyNullRecord, EndsAsWithARecord) {
    const NullRecordCase& c = GetParam();
    sim::Scenario scenario = WithStatus(FitReply(), c.busyReplies);
    scenario.fault = {c.fault, "GD0", 1};
    LinkFixture f(scenario);
    ASSERT_TRUE(f.link.Open());
    CPrinterControl control;
    EXPECT_EQ(control.WaitReady(&f.link, nullptr, c.timeoutMs), c.expected);
}

// In busy_forever the replies come at 50, 600 and 1150 ms, and the third is past the limit of
// 1000. If the busy flag were lost for want of a record, the result would be ERR_NONE.
INSTANTIATE_TEST_SUITE_P(
    Cases, WaitReadyNullRecord,
    ::testing::Values(NullRecordCase{"busy_then_ready", 2, sim::FaultKind::None, 20000, ERR_NONE},
                      NullRecordCase{"busy_forever", -1, sim::FaultKind::None, 1000, ERR_TIMEOUT},
                      NullRecordCase{"wrong_signature", 0, sim::FaultKind::WrongSignature, 20000,
                                     ERR_NOT_OPEN}),
    CaseName());

TEST(SendEWU, WritesFourBytesAndReadsNothing) {
    LinkFixture f;
    ASSERT_TRUE(f.link.Open());
    CPrinterControl control;
    EXPECT_TRUE(control.SendEWU(&f.link));
    const auto writes = f.timeline.Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(sim::Timeline::Hex(writes[0]), "1B 45 57 55");
    EXPECT_TRUE(f.Lines(Kind::Read).empty());
}

TEST(SendEWU, NeedsOnlyTheWritePipe) {
    LinkFixture f;
    CPrinterControl control;
    EXPECT_FALSE(control.SendEWU(&f.link));
    EXPECT_EQ(control.m_nLastError, ERR_NOT_OPEN);
    EXPECT_TRUE(f.Lines(Kind::Write).empty());

    WORD product = PRINTER_PRODUCT_ID;
    sim::SimSetVenderID(PRINTER_VENDOR_ID);
    sim::SimSetProductID(&product, 1);
    // Only the outgoing pipe is set; the read side stays as in a link that was never opened.
    f.link.m_hWritePipe = sim::SimUsbOpenBulk(HOSTPORT_PIPE_OUT, 0);
    ASSERT_NE(f.link.m_hWritePipe, INVALID_HANDLE_VALUE);
    CPrinterControl second;
    EXPECT_TRUE(second.SendEWU(&f.link));
}

TEST(SendEWU, ShortWriteLeavesTheLinksIoError) {
    sim::Scenario scenario;
    scenario.fault = {sim::FaultKind::ShortWrite, "EWU", 1};
    LinkFixture f(scenario);
    ASSERT_TRUE(f.link.Open());
    CPrinterControl control;
    EXPECT_FALSE(control.SendEWU(&f.link));
    EXPECT_EQ(control.m_nLastError, ERR_IO);
    // One line means that the missing fourth byte is not sent by a second write.
    EXPECT_EQ(f.Lines(Kind::Write), std::vector<std::string>{"write EWU 3/4"});
}

}  // namespace
