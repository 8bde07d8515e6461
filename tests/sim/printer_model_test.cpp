/*
 * Tests the printer model directly, without handles: a request goes in through Write, its reply is
 * queued, and Read takes it out. A Scenario fixes in advance what the printer holds and how it
 * misbehaves, and a Timeline, where one is passed, records the traffic for comparison. Faults,
 * busy replies, sensor readings and stored values all build on this exchange, while the restart
 * and device tests ask whether the printer can be opened at all. Models are built afresh for each
 * case, because their counters and queues carry over from one request to the next.
 */
#include "model_helpers.h"
#include "sim/printer_model.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using sim::Event;
using sim::FaultKind;
using sim::OpenKind;
using sim::PrinterModel;
using sim::Scenario;
using sim::Timeline;
using sim_test::A60ERequest;
using sim_test::Exchange;
using sim_test::RequestOf;
using sim_test::Send;
using sim_test::VmRequest;

// Keeps only the transfers, so that a comparison does not depend on opens, closes or ID calls in
// the same timeline.
std::vector<std::string> Wire(const Timeline& timeline) {
    return timeline.Lines({Event::Kind::Write, Event::Kind::Read});
}

TEST(PrinterModelRequests, EveryCommandIsRecognisedAndAnsweredOnce) {
    for (const CommandLayout* command : kAllCommands) {
        SCOPED_TRACE(command->name);
        Timeline timeline;
        PrinterModel model({}, &timeline);
        const std::vector<BYTE> request = RequestOf(*command);

        const PrinterModel::WriteResult written = Send(model, request);
        EXPECT_TRUE(written.ok);
        EXPECT_EQ(written.written, command->requestLength);
        EXPECT_EQ(written.replyLength, command->replyLength);
        EXPECT_EQ(model.QueuedReplyLength(), command->replyLength);

        // Asks for the longest reply there is, so that no reply fails for lack of room. A command
        // with a reply length of 0 queues nothing, and its first read already fails.
        const PrinterModel::ReadResult first = model.Read(0, kMaxReplyLength);
        EXPECT_EQ(first.ok, command->replyLength != 0);
        EXPECT_EQ(first.bytes.size(), command->replyLength);
        EXPECT_FALSE(model.Read(0, kMaxReplyLength).ok) << "one reply per request";

        const std::string name = command->name;
        const std::string asked = std::to_string(kMaxReplyLength);
        const std::string length = std::to_string(command->requestLength);
        std::vector<std::string> expected = {"write " + name + " " + length + "/" + length};
        expected.push_back(command->replyLength != 0
                               ? "read " + name + " " + std::to_string(command->replyLength) + "/" + asked
                               : "read " + name + " fail");
        // The second read finds an empty queue, yet its line still bears the name of the command
        // last written.
        expected.push_back("read " + name + " fail");
        EXPECT_EQ(Wire(timeline), expected);
        ASSERT_FALSE(timeline.Writes().empty());
        EXPECT_EQ(timeline.Writes()[0], request);
    }
}

TEST(PrinterModelRequests, UnknownRequestsAreTakenWholeAndGetNoReply) {
    std::vector<BYTE> gd0Changed = RequestOf(kCmdGD0);
    // One changed byte outside the parameters is enough to make the request unknown.
    gd0Changed[9] = 0x66;
    std::vector<BYTE> a60EHead = RequestOf(kCmdA60E);
    a60EHead.resize(kCmdA66E.requestLength);  // a66E's length, but byte 3 is '0'
    std::vector<BYTE> a69CLonger = RequestOf(kCmdA69C);
    a69CLonger.push_back(0x00);
    std::vector<BYTE> a67CParam = RequestOf(kCmdA67C);
    a67CParam[5] = 0x01;  // only vM and a60E carry parameters

    // The first request is vM without its mode byte, 3 bytes in place of 4, and the last is empty.
    // Each is a near miss in length or content, which shows that a request must match as a whole.
    const std::vector<std::vector<BYTE>> requests = {
        {0x1B, 'v', 'M'}, gd0Changed, a60EHead, a69CLonger, a67CParam, {0x1B, 'e', 'w', 'u'}, {}};
    for (const std::vector<BYTE>& request : requests) {
        SCOPED_TRACE(Timeline::Hex(request));
        Timeline timeline;
        PrinterModel model({}, &timeline);
        const PrinterModel::WriteResult written = Send(model, request);
        EXPECT_TRUE(written.ok);
        EXPECT_EQ(written.written, request.size());
        EXPECT_EQ(written.replyLength, 0u);
        EXPECT_FALSE(model.ReplyQueued());
        EXPECT_FALSE(model.Read(0, kMaxReplyLength).ok);
        const std::string n = std::to_string(request.size());
        // An unknown request is logged as a question mark but counts as fully written: the 3-byte
        // one gives "write ? 3/3". A host sees the mistake only when the read fails.
        EXPECT_EQ(Wire(timeline), (std::vector<std::string>{"write ? " + n + "/" + n, "read ? fail"}));
    }
}

// The mode byte of vM and the four words of a60E are left out of the comparison, so even values
// such as 0x7F or 0xFFFF still lead to the normal reply.
TEST(PrinterModelRequests, ParameterBytesDoNotHideTheCommand) {
    PrinterModel model;
    EXPECT_EQ(Exchange(model, kCmdVM, VmRequest(0x7F)).bytes.size(), kCmdVM.replyLength);
    EXPECT_EQ(Exchange(model, kCmdA60E, A60ERequest({0xFFFF, 0, 0x1234, 1})).bytes.size(),
              kCmdA60E.replyLength);
}

TEST(PrinterModelReads, AReplyIsDeliveredOnlyWhole) {
    Timeline timeline;
    PrinterModel model({}, &timeline);
    const std::vector<BYTE> a67C = RequestOf(kCmdA67C);

    Send(model, a67C);
    // The reply has 12 bytes. A read of 11 gets no part of it and also removes it from the queue,
    // so the next read fails although its buffer would be large enough.
    EXPECT_FALSE(model.Read(0, 11).ok) << "a buffer too small for the reply";
    EXPECT_FALSE(model.Read(0, 12).ok) << "the reply that did not fit is gone";

    Send(model, a67C);
    const PrinterModel::ReadResult larger = model.Read(0, 72);
    EXPECT_TRUE(larger.ok);
    EXPECT_EQ(larger.bytes.size(), 12u);

    // A failed read is logged without sizes, so the reads of 11 and of 12 bytes leave the same
    // line.
    EXPECT_EQ(Wire(timeline), (std::vector<std::string>{"write a67C 6/6", "read a67C fail", "read a67C fail",
                                                        "write a67C 6/6", "read a67C 12/72"}));
}

// Both requests are sent before the first read. Their replies differ in length, 72 and 6 bytes, so
// the sizes alone show which one came first.
TEST(PrinterModelReads, RepliesComeInTheOrderOfTheRequests) {
    PrinterModel model;
    Send(model, RequestOf(kCmdGD0));
    Send(model, VmRequest(1));
    EXPECT_EQ(model.Read(0, 72).bytes.size(), kCmdGD0.replyLength);
    EXPECT_EQ(model.Read(0, 72).bytes.size(), kCmdVM.replyLength);
}

// One fault and its visible effects. The reply length reported by the write is the normal one even
// where the reply is then spoiled: ShortReply reports 12, while the wire shows 11 bytes.
struct FaultCase {
    FaultKind kind;
    bool writeOk;
    DWORD written;       // of the 6 bytes of a67C
    DWORD replyLength;   // as the write reports it
    std::vector<std::string> wire;
};

TEST(PrinterModelFaults, EachKindAtItsExchange) {
    const std::vector<FaultCase> cases = {
        {FaultKind::ShortWrite, true, 5, 0, {"write a67C 5/6", "read a67C fail"}},
        {FaultKind::FailedWrite, false, 0, 0, {"write a67C fail", "read a67C fail"}},
        {FaultKind::ShortReply, true, 6, 12, {"write a67C 6/6", "read a67C 11/12"}},
        {FaultKind::LongReply, true, 6, 12, {"write a67C 6/6", "read a67C fail"}},
        {FaultKind::NoReply, true, 6, 12, {"write a67C 6/6", "read a67C fail"}},
        {FaultKind::Disconnect, false, 0, 0, {"write a67C fail", "read a67C fail"}},
        // Only the GD0 reply carries a signature.
        {FaultKind::WrongSignature, true, 6, 12, {"write a67C 6/6", "read a67C 12/12"}},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Scenario scenario;
        // Names the fault, the command it waits for and the occurrence it strikes, counted from 1.
        scenario.fault = {c.kind, "a67C", 1};
        Timeline timeline;
        PrinterModel model(scenario, &timeline);

        const PrinterModel::WriteResult written = Send(model, RequestOf(kCmdA67C));
        EXPECT_EQ(written.ok, c.writeOk);
        EXPECT_EQ(written.written, c.written);
        EXPECT_EQ(written.replyLength, c.replyLength);
        // The buffer has exactly the normal 12 bytes, so the 13 bytes of a LongReply do not fit
        // and the read fails just as it does with NoReply.
        model.Read(0, kCmdA67C.replyLength);
        EXPECT_EQ(Wire(timeline), c.wire);
        EXPECT_EQ(model.Connected(), c.kind != FaultKind::Disconnect);
    }
}

TEST(PrinterModelFaults, LongReplyReachesALargerBuffer) {
    Scenario scenario;
    scenario.fault = {FaultKind::LongReply, "a67C", 1};
    PrinterModel model(scenario);
    Send(model, RequestOf(kCmdA67C));
    // With room to spare the long reply does arrive: the normal 12 bytes and one more.
    EXPECT_EQ(model.Read(0, 64).bytes.size(), 13u);
}

TEST(PrinterModelFaults, WrongSignatureChangesTheLastSignatureByte) {
    Scenario scenario;
    scenario.fault = {FaultKind::WrongSignature, "GD0", 1};
    PrinterModel model(scenario);
    const PrinterModel::ReadResult reply = Exchange(model, kCmdGD0, RequestOf(kCmdGD0));
    ASSERT_EQ(reply.bytes.size(), 72u);
    // The signature is 0xE4 followed by "GD0". Its last byte, the digit 0x30, becomes 0x31, and
    // the rest of the reply stays equal to the scenario's status.
    EXPECT_EQ(std::vector<BYTE>(reply.bytes.begin(), reply.bytes.begin() + 4),
              (std::vector<BYTE>{0xE4, 0x47, 0x44, 0x31}));
    EXPECT_TRUE(std::equal(reply.bytes.begin() + 4, reply.bytes.end(), scenario.status.begin() + 4));
}

// Occurrences are counted per command, so the GD0 exchange does not bring the fault nearer. The
// second a67C reply is cut to 11 bytes, and the third is whole again because the fault strikes
// once.
TEST(PrinterModelFaults, OnlyTheNamedOccurrenceOfTheNamedCommand) {
    Scenario scenario;
    scenario.fault = {FaultKind::ShortReply, "a67C", 2};
    PrinterModel model(scenario);
    EXPECT_EQ(Exchange(model, kCmdGD0, RequestOf(kCmdGD0)).bytes.size(), 72u);
    EXPECT_EQ(Exchange(model, kCmdA67C, RequestOf(kCmdA67C)).bytes.size(), 12u);
    EXPECT_EQ(Exchange(model, kCmdA67C, RequestOf(kCmdA67C)).bytes.size(), 11u);
    EXPECT_EQ(Exchange(model, kCmdA67C, RequestOf(kCmdA67C)).bytes.size(), 12u);
}

TEST(PrinterModelFaults, DisconnectFailsEverythingAfterIt) {
    Scenario scenario;
    scenario.fault = {FaultKind::Disconnect, "a60E", 1};
    PrinterModel model(scenario);
    model.SetVenderID(scenario.vendorId);
    ASSERT_TRUE(model.OpenBulk("PIPE00", 0));
    Send(model, VmRequest(1));  // its reply is lost with the printer

    EXPECT_FALSE(Send(model, A60ERequest({1, 2, 3, 4})).ok);
    EXPECT_FALSE(model.Connected());
    EXPECT_FALSE(model.Present());
    // The vM reply was queued before the fault, yet it can no longer be read: a disconnect also
    // drops what was waiting.
    EXPECT_FALSE(model.Read(0, 72).ok);
    EXPECT_FALSE(Send(model, VmRequest(0)).ok);
    EXPECT_FALSE(model.OpenCont(0));
    EXPECT_FALSE(model.OpenBulk("PIPE00", 0));
    EXPECT_EQ(model.StoredValues().wValue1, 0) << "the request never arrived";
}

TEST(PrinterModelStatus, BusyForTheGivenNumberOfReplies) {
    struct Case {
        int busyReplies;
        std::vector<BYTE> byte7;
    };
    // A count of 2 gives two replies with byte 7 at 1, after which the scenario's own byte
    // returns. With -1 the busy state does not end; 50 replies stand in for "forever".
    const std::vector<Case> cases = {
        {0, {0, 0}},
        {2, {1, 1, 0, 0}},
        {-1, std::vector<BYTE>(50, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busyReplies);
        Scenario scenario;
        scenario.busyReplies = c.busyReplies;
        // Cleared so that a 1 in this byte can only come from the busy state.
        scenario.status[7] = 0x00;
        PrinterModel model(scenario);
        std::vector<BYTE> byte7;
        for (std::size_t i = 0; i < c.byte7.size(); ++i) {
            const PrinterModel::ReadResult reply = Exchange(model, kCmdGD0, RequestOf(kCmdGD0));
            ASSERT_EQ(reply.bytes.size(), 72u);
            byte7.push_back(reply.bytes[7]);
            // Being busy may change byte 7 and nothing else, so the other 71 bytes are held
            // against the scenario.
            for (std::size_t b = 0; b < 72; ++b) {
                if (b != 7) {
                    ASSERT_EQ(reply.bytes[b], scenario.status[b]) << "byte " << b;
                }
            }
        }
        EXPECT_EQ(byte7, c.byte7);
    }
}

TEST(PrinterModelStatus, FitStatusReplyShowsTheReadyState) {
    const sim::GD0Reply reply = sim::FitStatusReply();
    EXPECT_EQ(std::vector<BYTE>(reply.begin(), reply.begin() + 8),
              (std::vector<BYTE>{0xE4, 'G', 'D', '0', 0x21, 0x00, 0x00, 0x00}));
    EXPECT_EQ(reply[14], 0xFF);
    EXPECT_EQ(reply[15], 0xFF);
    // From here on a single bit is tested in each byte; the other bits of these bytes are left
    // open.
    EXPECT_EQ(reply[34] & 0x01, 0x01);
    EXPECT_EQ(reply[38] & 0x20, 0x20);
    EXPECT_EQ(reply[39] & 0x02, 0x00);
    EXPECT_EQ(reply[57] & 0x01, 0x00);
}

using Reading = std::array<WORD, 3>;

// Takes the three words of each reply from offsets 6, 8 and 10. A reply of the wrong size is
// reported and ends the loop, since those offsets might lie past its end; the list is then too
// short for the caller's comparison as well.
std::vector<Reading> ReadSensorTimes(PrinterModel& model, int times) {
    std::vector<Reading> readings;
    for (int i = 0; i < times; ++i) {
        const std::vector<BYTE> reply = Exchange(model, kCmdA67C, RequestOf(kCmdA67C)).bytes;
        EXPECT_EQ(reply.size(), 12u);
        if (reply.size() != 12u) break;
        readings.push_back({ReadWordHighFirst(&reply[6]), ReadWordHighFirst(&reply[8]),
                            ReadWordHighFirst(&reply[10])});
    }
    return readings;
}

TEST(PrinterModelSensor, ReadingsInTurnTheLastRepeating) {
    Scenario scenario;
    scenario.readings = {{0xFFFF, 0xFFFF, 0xFFFF}, {0x04CE, 0x039A, 0x8080}};
    PrinterModel model(scenario);
    // Two readings are set and three are asked for, so the third reply repeats the second reading.
    EXPECT_EQ(ReadSensorTimes(model, 3),
              (std::vector<Reading>{{0xFFFF, 0xFFFF, 0xFFFF}, {0x04CE, 0x039A, 0x8080}, {0x04CE, 0x039A, 0x8080}}));

    // A scenario without readings of its own answers with 300, 400 and 500 each time.
    PrinterModel plain;
    EXPECT_EQ(ReadSensorTimes(plain, 2), (std::vector<Reading>{{300, 400, 500}, {300, 400, 500}}));
}

TEST(PrinterModelSensor, ReadingTravelsHighByteFirstAfterFixedBytes) {
    Scenario scenario;
    scenario.readings = {{0x04CE, 0x039A, 0x8080}, {1, 2, 3}};
    PrinterModel model(scenario);
    const std::vector<BYTE> first = Exchange(model, kCmdA67C, RequestOf(kCmdA67C)).bytes;
    const std::vector<BYTE> second = Exchange(model, kCmdA67C, RequestOf(kCmdA67C)).bytes;
    ASSERT_EQ(first.size(), 12u);
    ASSERT_EQ(second.size(), 12u);
    EXPECT_EQ(std::vector<BYTE>(first.begin() + 6, first.end()),
              (std::vector<BYTE>{0x04, 0xCE, 0x03, 0x9A, 0x80, 0x80}));
    // The two replies carry different readings, so equal first halves show that these six bytes do
    // not depend on the reading.
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 6, second.begin()));
}

TEST(PrinterModelValues, StoredValuesComeBackLowByteFirstUnlessOverridden) {
    const AdjustValues targets{1230, 922, 1254, 1338};
    // The four targets, low byte first: 1230 is 0x04CE and travels as CE 04, 922 is 0x039A and
    // travels as 9A 03. This is the reverse of the sensor words in the a67C reply.
    const std::vector<BYTE> expected = {0xCE, 0x04, 0x9A, 0x03, 0xE6, 0x04, 0x3A, 0x05};

    PrinterModel model;
    EXPECT_EQ(Exchange(model, kCmdA60E, A60ERequest(targets)).bytes.size(), 6u);
    EXPECT_EQ(model.StoredValues().wValue4, 1338);
    std::vector<BYTE> reply = Exchange(model, kCmdA66E, RequestOf(kCmdA66E)).bytes;
    ASSERT_EQ(reply.size(), 22u);
    // The values fill the last 8 of the 22 bytes, from offset 14 on.
    EXPECT_EQ(std::vector<BYTE>(reply.begin() + 14, reply.end()), expected);

    Scenario scenario;
    // Replaces what the printer reports, not what it stores. The last value, 0x0102, has two
    // different bytes and so shows the byte order as 02 01.
    scenario.readBack = AdjustValues{1, 2, 3, 0x0102};
    PrinterModel overridden(scenario);
    Exchange(overridden, kCmdA60E, A60ERequest(targets));
    reply = Exchange(overridden, kCmdA66E, RequestOf(kCmdA66E)).bytes;
    ASSERT_EQ(reply.size(), 22u);
    EXPECT_EQ(std::vector<BYTE>(reply.begin() + 14, reply.end()),
              (std::vector<BYTE>{1, 0, 2, 0, 3, 0, 0x02, 0x01}));
    EXPECT_EQ(overridden.StoredValues().wValue1, 1230) << "the write is still stored";
}

TEST(PrinterModelMode, VmFollowsItsParameterAndRestartClearsIt) {
    Scenario scenario;
    PrinterModel model(scenario);
    Exchange(model, kCmdVM, VmRequest(1));
    EXPECT_TRUE(model.VmMode());
    Exchange(model, kCmdVM, VmRequest(0));
    EXPECT_FALSE(model.VmMode());
    // Switched on again so that the restart has something to clear; after the 0 above, the check
    // below would pass without it.
    Exchange(model, kCmdVM, VmRequest(1));
    Send(model, RequestOf(kCmdReboot));
    EXPECT_FALSE(model.VmMode());
    EXPECT_EQ(model.Restarts(), 1);
}

TEST(PrinterModelRestart, AbsentFromTheBusForTheGivenTime) {
    // Starts near the tick counter's wrap, too.
    for (const DWORD start : {DWORD{1000}, DWORD{0xFFFFFFFFu - 1000}}) {
        SCOPED_TRACE(start);
        testing_support::VirtualClock clock(start);
        Scenario scenario;
        scenario.restartAbsentMs = 3000;
        PrinterModel model(scenario);
        model.SetVenderID(scenario.vendorId);
        Send(model, RequestOf(kCmdReboot));

        EXPECT_FALSE(model.OpenCont(0));
        // Present and Connected part here: a restarting printer is off the bus but will return,
        // whereas after a Disconnect fault both are false.
        EXPECT_FALSE(model.Present());
        EXPECT_TRUE(model.Connected());
        EXPECT_FALSE(Send(model, RequestOf(kCmdEWU)).ok);
        // Checks the edge of the absence: at 2999 ms the printer is still away, and one more
        // millisecond brings it back.
        clock.Advance(2999);
        EXPECT_FALSE(model.OpenBulk("PIPE00", 0));
        clock.Advance(1);
        EXPECT_TRUE(model.OpenBulk("PIPE00", 0));
        EXPECT_TRUE(Send(model, RequestOf(kCmdEWU)).ok);
    }
}

TEST(PrinterModelRestart, NoAbsenceWhenNoneIsSet) {
    testing_support::VirtualClock clock;
    Scenario scenario;
    PrinterModel model(scenario);
    model.SetVenderID(scenario.vendorId);
    Send(model, RequestOf(kCmdReboot));
    EXPECT_EQ(model.Restarts(), 1);
    // The clock has not moved since the restart, so without a set absence the printer can be
    // opened at once.
    EXPECT_TRUE(model.OpenCont(0));
}

// One way of choosing a device. Printers is the number on the bus, index the one asked for,
// counted from 0, and reached tells whether the opens succeed.
struct IdCase {
    const char* what;
    bool refuse;
    std::vector<WORD> vendorsSet;   // in order
    std::vector<WORD> productsSet;  // empty: SetProductID not called
    int printers;
    DWORD index;
    bool reached;
};

TEST(PrinterModelDevices, TheIdsLastSetChooseTheDevices) {
    const WORD v = 0x1111;
    const WORD p = 0x2222;
    // A product list matches if any entry fits, and an ID that was not set excludes nothing. For
    // the vendor only the last call counts: 0x1112 and then 0x1111 reaches the printer, the
    // reverse order does not. In the last row the set call is refused and the opens fail, unlike
    // the row where no ID was set.
    const std::vector<IdCase> cases = {
        {"matching IDs", false, {v}, {p}, 1, 0, true},
        {"vendor ID only", false, {v}, {}, 1, 0, true},
        {"product among several", false, {v}, {0x0001, p}, 1, 0, true},
        {"second of two printers", false, {v}, {p}, 2, 1, true},
        {"index past the printers", false, {v}, {p}, 1, 1, false},
        {"no printer", false, {v}, {p}, 0, 0, false},
        {"other vendor", false, {0x1112}, {p}, 1, 0, false},
        {"other product", false, {v}, {0x2223}, 1, 0, false},
        {"matching vendor set last", false, {0x1112, v}, {p}, 1, 0, true},
        {"other vendor set last", false, {v, 0x1112}, {p}, 1, 0, false},
        {"no ID set", false, {}, {}, 1, 0, true},
        {"vendor ID refused", true, {v}, {p}, 1, 0, false},
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario scenario;
        scenario.vendorId = v;
        scenario.productId = p;
        scenario.printers = c.printers;
        scenario.refuseVendorId = c.refuse;
        PrinterModel model(scenario);
        for (WORD vendor : c.vendorsSet) {
            // The call returns 1 when the ID is taken and 0 when the scenario refuses it.
            EXPECT_EQ(model.SetVenderID(vendor), c.refuse ? 0u : 1u);
        }
        if (!c.productsSet.empty()) {
            model.SetProductID(c.productsSet.data(), static_cast<DWORD>(c.productsSet.size()));
        }
        EXPECT_EQ(model.OpenCont(c.index), c.reached);
        // The two pipes follow the same choice of device as the control open, so one expected
        // value serves the three of them.
        EXPECT_EQ(model.OpenBulk("PIPE00", c.index), c.reached);
        EXPECT_EQ(model.OpenBulk("PIPE01", c.index), c.reached);
    }
}

// A count far past any real list is refused before the array is read
// (the sanitizer build catches a read past its end).
TEST(PrinterModelDevices, ProductListLongerThanAnyIsRefused) {
    Scenario scenario;
    PrinterModel model(scenario);
    model.SetVenderID(scenario.vendorId);
    WORD product = scenario.productId;
    ASSERT_EQ(model.SetProductID(&product, 1), 1u);
    EXPECT_EQ(model.SetProductID(&product, 100000), 0u);
    EXPECT_TRUE(model.OpenCont(0)) << "the earlier choice stands";
}

TEST(PrinterModelDevices, FailingAndLimitedOpens) {
    Scenario failing;
    failing.printers = 2;
    // The failure is tied to one printer and one kind of open: PIPE01 still opens on printer 0,
    // and the other two kinds still open on printer 1.
    failing.failingOpens = {{1, OpenKind::Pipe01}};
    PrinterModel model(failing);
    model.SetVenderID(failing.vendorId);
    EXPECT_TRUE(model.OpenBulk("PIPE01", 0));
    EXPECT_TRUE(model.OpenCont(1));
    EXPECT_TRUE(model.OpenBulk("PIPE00", 1));
    EXPECT_FALSE(model.OpenBulk("PIPE01", 1));

    Scenario limited;
    // The limit covers the opens of every kind together. The two that succeed use it up, so PIPE01
    // fails and so does OpenCont(0), which had worked just before.
    limited.successfulOpens = 2;
    PrinterModel once(limited);
    once.SetVenderID(limited.vendorId);
    EXPECT_FALSE(once.OpenCont(1)) << "a failed open uses up nothing";
    EXPECT_TRUE(once.OpenCont(0));
    EXPECT_TRUE(once.OpenBulk("PIPE00", 0));
    EXPECT_FALSE(once.OpenBulk("PIPE01", 0));
    EXPECT_FALSE(once.OpenCont(0));
}

TEST(PrinterModelDevices, OnlyTheTwoPipeNamesOpen) {
    Scenario scenario;
    Timeline timeline;
    PrinterModel model(scenario, &timeline);
    model.SetVenderID(scenario.vendorId);
    EXPECT_TRUE(model.OpenBulk("PIPE00", 0));
    EXPECT_TRUE(model.OpenBulk("PIPE01", 0));
    // The names must match exactly: another number, lower case, a missing character, a trailing
    // space and an empty name are each refused.
    for (const char* name : {"PIPE02", "pipe00", "PIPE0", "PIPE00 ", ""}) {
        EXPECT_FALSE(model.OpenBulk(name, 0)) << '"' << name << '"';
    }
    // A null name is refused like a wrong one and is logged as the word null, without quotes.
    EXPECT_FALSE(model.OpenBulk(nullptr, 0));
    EXPECT_EQ(timeline.Lines().back(), "UsbOpenBulk(null, 0) -> fail");
}

}  // namespace
