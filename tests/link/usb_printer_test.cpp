/*
 * Drives CUsbPrinter against a simulated printer and checks its return values, its last error code
 * and the handles it opens and closes. A test that needs special conditions fills a sim::Scenario
 * before building LinkFixture from it, then acts on the link and reads back the recorded calls,
 * writes and closes through Lines. sim::OpenHandleCount exposes leaked handles, including those
 * the link no longer remembers. Error codes are often preset so that a code left alone can be told
 * from one newly set.
 */
#include "support/link_fixture.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <memory>

namespace {

using Kind = sim::Event::Kind;

// The prefix decides how much of a call is matched: "UsbOpenBulk(PIPE00" counts opens of that pipe
// on any device, while "UsbOpenBulk(PIPE00, 0)" counts device 0 alone. A line shorter than the
// prefix compares unequal, and an empty prefix would count every line.
int CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.compare(0, prefix.size(), prefix) == 0;
    }));
}

TEST(UsbPrinter, NewLinkIsClosedAndRefusesTransfers) {
    CUsbPrinter link;
    for (LONG pipe : {0, 1, 2, -1}) EXPECT_FALSE(link.IsOpen(pipe)) << pipe;
    BYTE buffer[4] = {};
    EXPECT_EQ(link.Write(buffer, 4), 0u);
    EXPECT_EQ(link.m_nLastError, ERR_NOT_OPEN);
    // Write has just left the same code, so without this reset the check after Read would pass
    // even if Read set nothing.
    link.m_nLastError = ERR_NONE;
    EXPECT_EQ(link.Read(buffer, 4), 0u);
    EXPECT_EQ(link.m_nLastError, ERR_NOT_OPEN);
}

TEST(UsbPrinter, UnboundLibraryCountsNothingAndOpensNothing) {
    CUsbPrinter link;
    EXPECT_EQ(link.CountPrinters(), 0);
    EXPECT_FALSE(link.Open());
    EXPECT_EQ(link.m_nLastError, ERR_NOT_OPEN);
}

struct CountCase {
    const char* name;
    // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
    // bytes of the structure.
    friend void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }
    int printers;
    // Each pair is a zero-based device index and the one open that fails on it.
    std::vector<std::pair<DWORD, sim::OpenKind>> failingOpens;
    bool refuseVendorId;
    WORD vendorId;
    LONG expected;
    int passes;  // open attempts of UsbOpenCont
};

class CountPrinters : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountPrinters, CountsConsecutiveIndicesAndClosesEveryHandle) {
    const CountCase& c = GetParam();
    sim::Scenario scenario;
    scenario.printers = c.printers;
    scenario.failingOpens = c.failingOpens;
    scenario.refuseVendorId = c.refuseVendorId;
    scenario.vendorId = c.vendorId;
    LinkFixture f(scenario);
    // A non-default code is planted here so that a count that cleared or replaced it would be
    // noticed below.
    f.link.m_nLastError = ERR_IO;

    EXPECT_EQ(f.link.CountPrinters(), c.expected);

    const auto calls = f.Lines(Kind::Call);
    EXPECT_EQ(CountStartingWith(calls, "UsbOpenCont("), c.passes);
    // Both pipes are attempted as often as the control handle, even in the case where the control
    // open is the one that fails.
    EXPECT_EQ(CountStartingWith(calls, "UsbOpenBulk(PIPE00"), c.passes);
    EXPECT_EQ(CountStartingWith(calls, "UsbOpenBulk(PIPE01"), c.passes);
    // The product ID is set once per count, not once per index, and not at all after a refused
    // vendor ID.
    EXPECT_EQ(CountStartingWith(calls, "SetProductID("), c.refuseVendorId ? 0 : 1);
    EXPECT_EQ(sim::OpenHandleCount(), 0);
    EXPECT_TRUE(f.Lines(Kind::Write).empty());
    EXPECT_EQ(f.link.m_nLastError, ERR_IO) << "counting leaves the code as it was";
    EXPECT_FALSE(f.link.IsOpen(0));
    EXPECT_FALSE(f.link.IsOpen(1));
}

const WORD kVid = PRINTER_VENDOR_ID;
// Flipping the lowest bit of both bytes gives a different ID whatever the configured one is;
// 0x1234 would become 0x1335.
const WORD kOtherVid = static_cast<WORD>(PRINTER_VENDOR_ID ^ 0x0101);

// Counting ends at the first index that does not open completely, so two printers take three
// passes: 0 and 1 succeed, 2 fails. With 1000 printers the limit ends the loop instead, and passes
// equal the count with no failing extra one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountPrinters,
    ::testing::Values(
        CountCase{"none", 0, {}, false, kVid, 0, 1},
        CountCase{"one", 1, {}, false, kVid, 1, 2},
        CountCase{"two", 2, {}, false, kVid, 2, 3},
        CountCase{"pipe01_of_first_fails", 1, {{0, sim::OpenKind::Pipe01}}, false, kVid, 0, 1},
        CountCase{"control_of_second_fails", 2, {{1, sim::OpenKind::Cont}}, false, kVid, 1, 2},
        CountCase{"bounded", 1000, {}, false, kVid, kMaxPrinterCount, kMaxPrinterCount},
        CountCase{"vendor_refused", 1, {}, true, kVid, 0, 0},
        CountCase{"other_vendor_attached", 1, {}, false, kOtherVid, 0, 1}),
    CaseName());

TEST(UsbPrinter, CountClosesWritePipeThenReadPipeThenControl) {
    LinkFixture f;
    ASSERT_EQ(f.link.CountPrinters(), 1);
    // One printer means a second, failing pass; it adds no close lines because nothing was opened
    // in it.
    const std::vector<std::string> expected = {"close PIPE00 0", "close PIPE01 0", "close cont 0"};
    EXPECT_EQ(f.Lines(Kind::Close), expected);
}

TEST(UsbPrinter, OpenTakesBothPipesOfDeviceZeroAndNoControlHandle) {
    sim::Scenario scenario;
    scenario.printers = 2;
    LinkFixture f(scenario);
    // Open has to replace this old error with ERR_NONE on success.
    f.link.m_nLastError = ERR_IO;
    ASSERT_TRUE(f.link.Open());
    EXPECT_EQ(f.link.m_nLastError, ERR_NONE);
    EXPECT_TRUE(f.link.IsOpen(0));
    EXPECT_TRUE(f.link.IsOpen(1));
    EXPECT_FALSE(f.link.IsOpen(2));
    EXPECT_FALSE(f.link.IsOpen(-1));
    const auto calls = f.Lines(Kind::Call);
    EXPECT_EQ(CountStartingWith(calls, "UsbOpenCont("), 0);
    EXPECT_EQ(CountStartingWith(calls, "UsbOpenBulk(PIPE00, 0)"), 1);
    EXPECT_EQ(CountStartingWith(calls, "UsbOpenBulk(PIPE01, 0)"), 1);
}

TEST(UsbPrinter, OpenOnAnOpenLinkIsRefusedAndLeavesItUsable) {
    LinkFixture f;
    ASSERT_TRUE(f.link.Open());
    HANDLE write = f.link.m_hWritePipe;
    EXPECT_FALSE(f.link.Open());
    // The refusal reports ERR_NOT_OPEN although the link is open, so this code alone does not tell
    // a caller that the pipes are closed.
    EXPECT_EQ(f.link.m_nLastError, ERR_NOT_OPEN);
    EXPECT_EQ(f.link.m_hWritePipe, write);
    EXPECT_TRUE(f.link.SendA69C());
}

TEST(UsbPrinter, OpenWithARefusedVendorIdOpensNothing) {
    sim::Scenario scenario;
    scenario.refuseVendorId = true;
    LinkFixture f(scenario);
    EXPECT_FALSE(f.link.Open());
    EXPECT_EQ(f.link.m_nLastError, ERR_NOT_OPEN);
    EXPECT_EQ(CountStartingWith(f.Lines(Kind::Call), "UsbOpenBulk"), 0);
}

TEST(UsbPrinter, HalfOpenPairIsClosedAgain) {
    // Failing each pipe in turn covers both halves: whichever one did open must be closed, and
    // both members must return to INVALID_HANDLE_VALUE.
    for (sim::OpenKind failing : {sim::OpenKind::Pipe00, sim::OpenKind::Pipe01}) {
        sim::Scenario scenario;
        scenario.failingOpens = {{0, failing}};
        LinkFixture f(scenario);
        EXPECT_FALSE(f.link.Open());
        EXPECT_EQ(f.link.m_nLastError, ERR_OPEN_FAILED);
        EXPECT_EQ(f.link.m_hWritePipe, INVALID_HANDLE_VALUE);
        EXPECT_EQ(f.link.m_hReadPipe, INVALID_HANDLE_VALUE);
        EXPECT_EQ(sim::OpenHandleCount(), 0);
    }
}

TEST(UsbPrinter, ShortReadLeavesIoErrorThroughLaterSuccessesUntilTheNextOpen) {
    LinkFixture f;
    ASSERT_TRUE(f.link.Open());
    const BYTE vmOn[] = {0x1B, 'v', 'M', 0x01};
    BYTE reply[12] = {};

    ASSERT_EQ(f.link.Write(vmOn, 4), 4u);
    EXPECT_EQ(f.link.Read(reply, 12), 6u);  // the vM reply is 6 bytes
    EXPECT_EQ(f.link.m_nLastError, ERR_IO);

    // This exchange is complete, 6 bytes asked and 6 received, yet ERR_IO stays: a successful
    // transfer does not clear the code, so a caller can check once after a series of transfers.
    ASSERT_EQ(f.link.Write(vmOn, 4), 4u);
    EXPECT_EQ(f.link.Read(reply, 6), 6u);
    EXPECT_EQ(f.link.m_nLastError, ERR_IO);
    EXPECT_TRUE(f.link.IsOpen(0) && f.link.IsOpen(1)) << "a failed transfer leaves the pipes open";

    f.link.Close();
    ASSERT_TRUE(f.link.Open());
    EXPECT_EQ(f.link.m_nLastError, ERR_NONE);
}

TEST(UsbPrinter, FailedPlatformCallsReturnZeroAndLeaveIoError) {
    struct Case {
        sim::FaultKind kind;
        bool writeFails;
    };
    for (const Case& c : {Case{sim::FaultKind::FailedWrite, true}, Case{sim::FaultKind::NoReply, false}}) {
        sim::Scenario scenario;
        scenario.fault = {c.kind, "a69C", 1};
        LinkFixture f(scenario);
        ASSERT_TRUE(f.link.Open());
        const BYTE a69c[] = {0x1B, 'a', '6', '9', 'C', 0x00};
        BYTE reply[6] = {};
        const DWORD written = f.link.Write(a69c, 6);
        EXPECT_EQ(written, c.writeFails ? 0u : 6u);
        // Reading after the failed write could set ERR_IO by itself and hide whether Write had set
        // it.
        if (!c.writeFails) {
            EXPECT_EQ(f.link.Read(reply, 6), 0u);
        }
        EXPECT_EQ(f.link.m_nLastError, ERR_IO);
    }
}

TEST(UsbPrinter, DestroyingClosesWhatIsOpenAndNothingElse) {
    LinkFixture f;
    auto opened = std::make_unique<CUsbPrinter>();
    ASSERT_TRUE(opened->Open());
    // The fixture's own link was never opened, so the closes recorded here come from this
    // destructor.
    opened.reset();
    const std::vector<std::string> expected = {"close PIPE00 0", "close PIPE01 0"};
    EXPECT_EQ(f.Lines(Kind::Close), expected);
    EXPECT_EQ(sim::OpenHandleCount(), 0);

    // Drops the two closes recorded above, which would otherwise be counted against the unopened
    // link.
    f.timeline.Clear();
    auto unopened = std::make_unique<CUsbPrinter>();
    unopened.reset();
    EXPECT_TRUE(f.Lines(Kind::Close).empty());
}

}  // namespace
