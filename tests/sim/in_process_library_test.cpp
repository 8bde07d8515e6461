/*
 * Drives the simulated USB library through the calls a host program makes: open a handle, write a
 * request, read the reply, close. The attached PrinterModel answers, and its Timeline records each
 * step as text and as an event. Which model is attached is state shared by the whole process, so
 * the fixture attaches its own before a test, detaches it afterwards and then checks that no
 * handle stayed open. Tests that need another scenario attach a second model in its place.
 */
#include "model_helpers.h"
#include "sim/in_process_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sim::Event;
using sim::PrinterModel;
using sim::Scenario;
using sim::Timeline;
using sim_test::RequestOf;
using sim_test::VmRequest;

class HostPortSim : public ::testing::Test {
protected:
    explicit HostPortSim(Scenario scenario = Scenario{}) : m_model(std::move(scenario), &m_timeline) {}

    void SetUp() override {
        // Taken before the test opens anything, so that TearDown compares against this count and
        // not against zero.
        m_baseline = sim::OpenHandleCount();
        sim::AttachModel(&m_model);
        sim::SimSetVenderID(m_model.GetScenario().vendorId);
    }
    void TearDown() override {
        // Detaching comes first, while m_model still exists; the library must not go on using a
        // model that is about to be destroyed.
        sim::AttachModel(nullptr);
        EXPECT_EQ(sim::OpenHandleCount(), m_baseline) << "handles left open";
    }

    static bool WriteBytes(HANDLE handle, const std::vector<BYTE>& bytes, DWORD* written) {
        return WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), written, nullptr) != FALSE;
    }

    // Declared before m_model, which is given its address: members are constructed in this order
    // and destroyed in reverse, so the timeline outlives the model.
    Timeline m_timeline;
    PrinterModel m_model;
    int m_baseline = 0;
};

TEST_F(HostPortSim, AnExchangeLeavesTheCanonicalLines) {
    Scenario scenario;
    scenario.vendorId = 0xABCD;
    scenario.productId = 0x00EF;
    // This model writes to the fixture's timeline, so its lines follow those already there. The
    // Clear below drops what SetUp logged and lets the expected list start with this test's own
    // first call.
    PrinterModel model(scenario, &m_timeline);
    sim::AttachModel(&model);
    m_timeline.Clear();

    EXPECT_EQ(sim::SimSetVenderID(0xABCD), 1u);
    WORD product = 0x00EF;
    sim::SimSetProductID(&product, 1);
    HANDLE cont = sim::SimUsbOpenCont(0, 0);
    HANDLE out = sim::SimUsbOpenBulk("PIPE00", 0);
    HANDLE in = sim::SimUsbOpenBulk("PIPE01", 0);
    // Index 1 lies past the only printer. A failed open still leaves a line, and the second
    // argument is logged as it was passed, here 0 and then 7.
    EXPECT_EQ(sim::SimUsbOpenCont(1, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(sim::SimUsbOpenCont(1, 7), INVALID_HANDLE_VALUE);
    ASSERT_NE(cont, INVALID_HANDLE_VALUE);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);

    DWORD written = 0;
    EXPECT_TRUE(WriteBytes(out, VmRequest(1), &written));
    EXPECT_EQ(written, 4u);
    BYTE reply[16] = {};
    DWORD read = 0;
    // The buffer may be larger than the reply: 16 bytes are asked for and 6 arrive, which the
    // timeline shows as 6/16.
    EXPECT_TRUE(ReadFile(in, reply, sizeof reply, &read, nullptr));
    EXPECT_EQ(read, 6u);
    EXPECT_TRUE(CloseHandle(out));
    EXPECT_TRUE(CloseHandle(in));
    EXPECT_TRUE(CloseHandle(cont));
    // The local model ends with this test, so the fixture's model is put back before that happens.
    sim::AttachModel(&m_model);

    EXPECT_EQ(m_timeline.Lines(), (std::vector<std::string>{
                                      "SetVenderID(0xABCD) -> 1",
                                      "SetProductID(0x00EF, 1)",
                                      "UsbOpenCont(0, 0) -> ok",
                                      "UsbOpenBulk(PIPE00, 0) -> ok",
                                      "UsbOpenBulk(PIPE01, 0) -> ok",
                                      "UsbOpenCont(1, 0) -> fail",
                                      "UsbOpenCont(1, 7) -> fail",
                                      "write vM 4/4",
                                      "read vM 6/16",
                                      "close PIPE00 0",
                                      "close PIPE01 0",
                                      "close cont 0",
                                  }));
    // Events run parallel to the lines: index 7 is the eighth line, the vM write, and index 8 its
    // read. They also carry the transferred bytes, which the lines leave out.
    const std::vector<Event>& events = m_timeline.Events();
    ASSERT_EQ(events.size(), 12u);
    EXPECT_EQ(events[7].kind, Event::Kind::Write);
    EXPECT_EQ(events[7].bytes, VmRequest(1));
    EXPECT_EQ(events[8].kind, Event::Kind::Read);
    EXPECT_EQ(events[8].bytes, std::vector<BYTE>(reply, reply + 6));
    EXPECT_EQ(events[9].kind, Event::Kind::Close);
}

TEST_F(HostPortSim, EachHandleMovesDataOnlyInItsDirection) {
    HANDLE cont = sim::SimUsbOpenCont(0, 0);
    HANDLE out = sim::SimUsbOpenBulk("PIPE00", 0);
    HANDLE in = sim::SimUsbOpenBulk("PIPE01", 0);
    m_timeline.Clear();

    // Starts at 99 so that the 0 expected after a refused write proves that the call set the
    // count.
    DWORD count = 99;
    BYTE buffer[72];
    EXPECT_FALSE(WriteBytes(in, RequestOf(kCmdGD0), &count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(WriteBytes(cont, RequestOf(kCmdGD0), &count));
    EXPECT_TRUE(m_timeline.Lines().empty()) << "nothing reached the printer";

    ASSERT_TRUE(WriteBytes(out, RequestOf(kCmdGD0), &count));
    EXPECT_FALSE(ReadFile(out, buffer, sizeof buffer, &count, nullptr));
    EXPECT_FALSE(ReadFile(cont, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(count, 0u);
    // The two refused reads must not use up the reply. It is still queued here, and the read pipe
    // then gets the full 72 bytes.
    EXPECT_TRUE(m_model.ReplyQueued()) << "the reply still waits for the read pipe";
    EXPECT_TRUE(ReadFile(in, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(count, 72u);

    for (HANDLE handle : {cont, out, in}) {
        EXPECT_TRUE(CloseHandle(handle));
    }
}

TEST_F(HostPortSim, TransferFaultsReachTheCaller) {
    struct Case {
        sim::FaultKind kind;
        bool writeOk;
        DWORD written;
        bool readOk;
        DWORD read;
    };
    // The request has 6 bytes and the reply 12. A short write passes 5 bytes and still reports
    // success, but the incomplete request gets no reply. A short reply arrives with 11 bytes; a
    // long one has 13, does not fit the 12-byte buffer and fails the read with a count of 0.
    const std::vector<Case> cases = {
        {sim::FaultKind::ShortWrite, true, 5, false, 0},
        {sim::FaultKind::FailedWrite, false, 0, false, 0},
        {sim::FaultKind::ShortReply, true, 6, true, 11},
        {sim::FaultKind::LongReply, true, 6, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Scenario scenario;
        // The fault strikes the first a67C request, and a new model for each row starts that count
        // afresh.
        scenario.fault = {c.kind, "a67C", 1};
        PrinterModel model(scenario);
        sim::AttachModel(&model);
        model.SetVenderID(scenario.vendorId);
        HANDLE out = sim::SimUsbOpenBulk("PIPE00", 0);
        HANDLE in = sim::SimUsbOpenBulk("PIPE01", 0);

        DWORD written = 99;
        EXPECT_EQ(WriteBytes(out, RequestOf(kCmdA67C), &written), c.writeOk);
        EXPECT_EQ(written, c.written);
        BYTE reply[12];
        DWORD read = 99;
        EXPECT_EQ(ReadFile(in, reply, sizeof reply, &read, nullptr) != FALSE, c.readOk);
        EXPECT_EQ(read, c.read);
        CloseHandle(out);
        CloseHandle(in);
    }
}

TEST_F(HostPortSim, HandlesOfADetachedModelFailButClose) {
    HANDLE out = sim::SimUsbOpenBulk("PIPE00", 0);
    HANDLE in = sim::SimUsbOpenBulk("PIPE01", 0);
    DWORD count = 0;
    ASSERT_TRUE(WriteBytes(out, RequestOf(kCmdA69C), &count));

    // A reply is already queued in m_model at this point, so the failing reads below come from the
    // stale handle and not from a lack of data.
    PrinterModel other;
    sim::AttachModel(&other);
    BYTE buffer[6];
    EXPECT_FALSE(ReadFile(in, buffer, sizeof buffer, &count, nullptr));
    sim::AttachModel(&m_model);  // the same model again: the old handles stay stale
    EXPECT_FALSE(ReadFile(in, buffer, sizeof buffer, &count, nullptr));
    EXPECT_FALSE(WriteBytes(out, RequestOf(kCmdA69C), &count));

    sim::AttachModel(nullptr);
    EXPECT_EQ(sim::SimUsbOpenBulk("PIPE00", 0), INVALID_HANDLE_VALUE) << "no model, no device";
    // Closing a stale handle succeeds and releases it, but leaves no line, since no printer is
    // there to see the close.
    m_timeline.Clear();
    EXPECT_TRUE(CloseHandle(out));
    EXPECT_TRUE(CloseHandle(in));
    EXPECT_TRUE(m_timeline.Lines().empty());
}

TEST_F(HostPortSim, OpenCountAndClosedHandles) {
    const int before = sim::OpenHandleCount();
    HANDLE cont = sim::SimUsbOpenCont(0, 0);
    HANDLE out = sim::SimUsbOpenBulk("PIPE00", 0);
    EXPECT_EQ(sim::SimUsbOpenBulk("PIPE02", 0), INVALID_HANDLE_VALUE);
    // Only the two successful opens count; the refused PIPE02 adds nothing.
    EXPECT_EQ(sim::OpenHandleCount(), before + 2);

    EXPECT_TRUE(CloseHandle(out));
    EXPECT_EQ(sim::OpenHandleCount(), before + 1);
    DWORD count = 0;
    EXPECT_FALSE(WriteBytes(out, RequestOf(kCmdEWU), &count)) << "a closed handle moves nothing";
    EXPECT_FALSE(CloseHandle(out)) << "a second close is refused";
    EXPECT_EQ(sim::OpenHandleCount(), before + 1);
    EXPECT_TRUE(CloseHandle(cont));
}

}  // namespace
