// libHostPortLib.so.1 on libusb, loaded as the tool loads it, against
// emulated printers. Runs under umockdev-wrapper.
#include "emulated_usb_bus.h"

#include "adjust/adjust_params.h"
#include "link/usb_lib_binding.h"
#include "protocol/printer_control.h"
#include "sim/scenarios.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#ifndef HOSTPORT_LIBUSB_PATH
#error "HOSTPORT_LIBUSB_PATH must name the built library"
#endif

namespace {

// Points to the bus that main creates. GoogleTest builds the fixtures itself, so they cannot be
// handed the bus and reach it through this pointer.
usbtest::EmulatedUsbBus* g_bus = nullptr;

// An unknown name marks the test as failed but does not stop it: the caller goes on with a default
// scenario.
sim::Scenario Named(const char* name) {
    std::optional<sim::Scenario> scenario = sim::ScenarioByName(name);
    if (!scenario) {
        ADD_FAILURE() << "no scenario " << name;
        return {};
    }
    return *scenario;
}

class UsbLibraryTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so no device on the bus can still serve a client from
    // a model that has gone.
    void TearDown() override { g_bus->UnplugAll(); }

    // A printer on `port` with its own model; the fixture keeps the model.
    int Plug(sim::Scenario scenario = {}, usbtest::PrinterPlug plug = {}) {
        auto model = std::make_unique<sim::PrinterModel>(std::move(scenario), &m_timeline);
        const int id = g_bus->Plug(*model, plug);
        // Moving the pointer changes the owner, not the address, so the reference that the bus
        // keeps stays valid.
        m_models[id] = std::move(model);
        return id;
    }
    // The reference is to a model that the bus may be serving, so tests hold ModelLock while they
    // look at it. An id unknown to the fixture throws.
    sim::PrinterModel& Model(int id) { return *m_models.at(id); }

    testing_support::VirtualClock m_clock;
    // The models get its address, so it is declared before them and destroyed after them.
    sim::Timeline m_timeline;
    // A map, because the ids come from a bus that serves the whole process: they keep rising from
    // test to test and need not start at 0.
    std::map<int, std::unique_ptr<sim::PrinterModel>> m_models;  // by device id
};

// The printer's side of the run that START performs, as far as the wire is
// concerned: EWU, ready wait, vM on, a69C, a67C polls, a60E, a66E, vM off.
struct ExchangeResult {
    // The first false flag shows how far the exchange came. Values belonging to steps that were
    // not reached stay zero.
    bool ready = false;
    bool sensorRead = false;
    SensorReading reading{};
    bool written = false;
    bool readBack = false;
    AdjustValues values{};
    bool vmOff = false;
};

// Stops at the first step that fails and returns what it has so far. SendVM(0) is sent only after
// a successful write, but then even if reading the values back fails.
ExchangeResult RunExchange(CUsbPrinter& printer, const AdjustValues& targets) {
    ExchangeResult result;
    CPrinterControl control;
    PrinterStatus status{};
    if (!control.SendEWU(&printer) || control.WaitReady(&printer, &status, 20000) != ERR_NONE) {
        return result;
    }
    // An answer alone is not enough; the status must also pass the check for adjustment.
    result.ready = IsFitForAdjustment(status);
    if (!result.ready || !printer.SendVM(1) || !printer.SendA69C()) {
        return result;
    }
    // Three values of 0xFFFF count as no reading yet, and one other value is enough to accept it:
    // 0xFFFF, 0xFFFF, 0x0120 ends the polling. Ten blank polls give up after 10 x 500 ms of Sleep,
    // while a failed read gives up at once.
    for (int poll = 0; poll < 10; ++poll) {
        if (!printer.ReadSensor(&result.reading)) {
            return result;
        }
        if (result.reading.wValue1 != 0xFFFF || result.reading.wValue2 != 0xFFFF ||
            result.reading.wValue3 != 0xFFFF) {
            result.sensorRead = true;
            break;
        }
        Sleep(500);
    }
    if (!result.sensorRead) {
        return result;
    }
    result.written = printer.WriteAdjustValues(&targets) != FALSE;
    if (!result.written) {
        return result;
    }
    Sleep(1000);
    result.readBack = printer.ReadAdjustValues(&result.values) != FALSE;
    result.vmOff = printer.SendVM(0) != FALSE;
    return result;
}

// Takes the targets from CAdjustParams, so the values read back are compared with what Load
// supplies and not with numbers fixed here.
AdjustValues Targets() {
    CAdjustParams params;
    params.Load();
    return {static_cast<WORD>(params.GetTarget1()), static_cast<WORD>(params.GetTarget2()),
            static_cast<WORD>(params.GetTarget3()), static_cast<WORD>(params.GetTarget4())};
}

struct CountCase {
    // Becomes part of the test's name, for which GoogleTest allows only letters, digits and
    // underscores.
    const char* name;
    std::vector<usbtest::PrinterPlug> plugs;
    LONG expected;
};

class CountTest : public UsbLibraryTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountTest, CountsAttachedPrintersOfTheModelAndReleasesThem) {
    for (const usbtest::PrinterPlug& plug : GetParam().plugs) {
        Plug({}, plug);
    }
    CUsbPrinter printer;
    EXPECT_EQ(printer.CountPrinters(), GetParam().expected);
    // Asked of the same object, so a count that added to the earlier total, or could not get at a
    // device it had left open, would show.
    EXPECT_EQ(printer.CountPrinters(), GetParam().expected) << "a second count sees the same";
    for (std::size_t id = 0; id < GetParam().plugs.size(); ++id) {
        EXPECT_FALSE(g_bus->InterfaceClaimed(static_cast<int>(id))) << "device " << id;
    }
}

// The values follow the order of PrinterPlug: vendor, product, port, driver bound, access denied.
// The halt flag keeps its default, false.
const usbtest::PrinterPlug kPrinter1{PRINTER_VENDOR_ID, PRINTER_PRODUCT_ID, 1, false, false};
const usbtest::PrinterPlug kPrinter2{PRINTER_VENDOR_ID, PRINTER_PRODUCT_ID, 2, false, false};
// Sits on port 1, so that together with kPrinter2 on port 2 the search has to go past a device
// that does not match.
const usbtest::PrinterPlug kOtherVendor{0x1234, PRINTER_PRODUCT_ID, 1, false, false};
const usbtest::PrinterPlug kOtherProduct{PRINTER_VENDOR_ID, 0x0F0F, 3, false, false};

INSTANTIATE_TEST_SUITE_P(
    Devices, CountTest,
    ::testing::Values(CountCase{"none", {}, 0}, CountCase{"one", {kPrinter1}, 1},
                      CountCase{"two", {kPrinter1, kPrinter2}, 2},
                      CountCase{"wrong_vendor", {kOtherVendor}, 0},
                      CountCase{"wrong_product", {kOtherProduct}, 0},
                      CountCase{"printer_behind_other_device", {kOtherVendor, kPrinter2}, 1}),
    [](const ::testing::TestParamInfo<CountCase>& param) { return std::string(param.param.name); });

TEST_F(UsbLibraryTest, DeviceIndexFollowsThePortPath) {
    usbtest::PrinterPlug onPort3 = kPrinter1;
    onPort3.port = 3;
    // Plugged in first, this device has the lower device number but the higher port, so the two
    // possible orders disagree.
    const int later = Plug({}, onPort3);
    const int first = Plug({}, kPrinter1);  // plugged last, but on port 1

    CUsbPrinter printer;
    ASSERT_EQ(printer.CountPrinters(), 2);
    ASSERT_TRUE(printer.Open());
    // Leaves its mark on the model that receives it, which tells which of the two printers Open
    // chose.
    EXPECT_TRUE(printer.SendVM(1));
    // Declared after printer and so released before printer is destroyed. An ioctl sent while the
    // test holds this lock has to wait for it.
    std::lock_guard<std::mutex> lock(g_bus->ModelLock());
    EXPECT_TRUE(Model(first).VmMode());
    EXPECT_FALSE(Model(later).VmMode());
}

TEST_F(UsbLibraryTest, WholeAdjustmentExchange) {
    const sim::Scenario scenario = Named("success");
    // The last reading of the scenario is the one that should end the polling.
    const SensorReading expected = scenario.readings.back();
    const int id = Plug(scenario);
    CUsbPrinter printer;
    ASSERT_EQ(printer.CountPrinters(), 1);
    ASSERT_TRUE(printer.Open());
    EXPECT_TRUE(g_bus->InterfaceClaimed(id));

    const AdjustValues targets = Targets();
    const ExchangeResult result = RunExchange(printer, targets);
    EXPECT_TRUE(result.ready);
    ASSERT_TRUE(result.sensorRead);
    EXPECT_EQ(result.reading.wValue1, expected.wValue1);
    EXPECT_EQ(result.reading.wValue2, expected.wValue2);
    EXPECT_EQ(result.reading.wValue3, expected.wValue3);
    ASSERT_TRUE(result.readBack);
    EXPECT_EQ(result.values.wValue1, targets.wValue1);
    EXPECT_EQ(result.values.wValue2, targets.wValue2);
    EXPECT_EQ(result.values.wValue3, targets.wValue3);
    EXPECT_EQ(result.values.wValue4, targets.wValue4);
    EXPECT_TRUE(result.vmOff);
    // RunExchange ends without a restart, so the single restart counted below comes from this
    // call.
    EXPECT_TRUE(printer.RebootPrinter());
    EXPECT_EQ(printer.m_nLastError, ERR_NONE);

    {
        // The block ends the lock before Close, since releasing the interface is an ioctl that
        // needs the same lock.
        std::lock_guard<std::mutex> lock(g_bus->ModelLock());
        EXPECT_FALSE(Model(id).VmMode());
        EXPECT_EQ(Model(id).Restarts(), 1);
        EXPECT_EQ(Model(id).StoredValues().wValue4, targets.wValue4);
    }
    printer.Close();
    EXPECT_FALSE(g_bus->InterfaceClaimed(id));
}

TEST_F(UsbLibraryTest, HandlesOfOneDeviceShareTheClaimedInterface) {
    const int id = Plug();
    auto& lib = g_usbLib;
    // These calls go past CUsbPrinter, so the test itself has to name the vendor and product to
    // look for before it opens anything.
    ASSERT_NE(lib.m_pfnSetVenderID(PRINTER_VENDOR_ID), 0u);
    WORD product = PRINTER_PRODUCT_ID;
    lib.m_pfnSetProductID(&product, 1);

    // Refused are an unknown pipe, a name in lower case, a null name and index 1 with only one
    // printer attached. None of these attempts may leave the interface claimed.
    EXPECT_EQ(lib.m_pfnUsbOpenBulk("PIPE02", 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(lib.m_pfnUsbOpenBulk("pipe00", 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(lib.m_pfnUsbOpenBulk(nullptr, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(lib.m_pfnUsbOpenCont(1, 0), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(g_bus->InterfaceClaimed(id));

    HANDLE control = lib.m_pfnUsbOpenCont(0, 0);
    HANDLE out = lib.m_pfnUsbOpenBulk(HOSTPORT_PIPE_OUT, 0);
    HANDLE in = lib.m_pfnUsbOpenBulk(HOSTPORT_PIPE_IN, 0);
    ASSERT_NE(control, INVALID_HANDLE_VALUE);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);

    // Each handle moves data only in its own direction.
    BYTE buffer[8] = {};
    // Starts at 99, so the 0 checked below must have been stored by the failing call.
    DWORD moved = 99;
    EXPECT_FALSE(WriteFile(control, buffer, sizeof buffer, &moved, nullptr));
    EXPECT_EQ(moved, 0u);
    EXPECT_FALSE(ReadFile(control, buffer, sizeof buffer, &moved, nullptr));
    EXPECT_FALSE(ReadFile(out, buffer, sizeof buffer, &moved, nullptr));
    EXPECT_FALSE(WriteFile(in, buffer, sizeof buffer, &moved, nullptr));

    // The handles share one claim, which lasts as long as one of them is open. Closing out and
    // control leaves it with in; closing in gives it up.
    EXPECT_TRUE(CloseHandle(out));
    EXPECT_TRUE(CloseHandle(control));
    EXPECT_TRUE(g_bus->InterfaceClaimed(id)) << "released before the last handle closed";
    EXPECT_TRUE(CloseHandle(in));
    EXPECT_FALSE(g_bus->InterfaceClaimed(id));
}

TEST_F(UsbLibraryTest, ReplyThatNeverComesTimesOutAndTheDeviceStaysUsable) {
    const int id = Plug(Named("stops-answering"));
    CUsbPrinter printer;
    ASSERT_EQ(printer.CountPrinters(), 1);
    ASSERT_TRUE(printer.Open());
    // The reading fails by time-out, which main sets to 250 ms unless the environment already has
    // a value.
    const ExchangeResult result = RunExchange(printer, Targets());
    EXPECT_TRUE(result.ready);
    EXPECT_FALSE(result.sensorRead);
    EXPECT_EQ(printer.m_nLastError, ERR_IO);

    CPrinterControl control;
    PrinterStatus status{};
    // The bus gives a reply to the oldest waiting read. A read left behind by the time-out would
    // take the reply to this query, so success shows that it was cancelled.
    EXPECT_TRUE(control.QueryStatus(&printer, &status)) << "the next exchange after the time-out";
    EXPECT_TRUE(printer.RebootPrinter());
    std::lock_guard<std::mutex> lock(g_bus->ModelLock());
    EXPECT_EQ(Model(id).Restarts(), 1);
}

// A reply that comes only after its read timed out waits in the device; it
// must never pass for the reply to a later request, neither in the same
// opening of the pipes nor in the next one.
TEST_F(UsbLibraryTest, LateReplyIsNeverTakenForTheReplyToALaterRequest) {
    for (const bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "next opening" : "same opening");
        // The first status is busy, every later one ready: the late first
        // reply read in place of a later one shows as busy.
        sim::Scenario scenario;
        // Makes the two replies differ: the first shows busy, the second ready.
        scenario.busyReplies = 1;
        const int id = Plug(scenario);
        auto printer = std::make_unique<CUsbPrinter>();
        ASSERT_TRUE(printer->Open());
        CPrinterControl control;
        PrinterStatus status{};
        // The request still reaches the model, which queues its busy reply, but the read gets
        // nothing and times out. When the hold ends no read is waiting, so the reply stays queued
        // until the library reads again.
        g_bus->HoldReplies(id, true);
        EXPECT_FALSE(control.QueryStatus(printer.get(), &status)) << "the reply was held back";
        g_bus->HoldReplies(id, false);  // the busy reply arrives late
        if (reopen) {
            // The new object is built before the assignment destroys the old one; only after that
            // does it open the device.
            printer = std::make_unique<CUsbPrinter>();
            ASSERT_TRUE(printer->Open());
        }
        ASSERT_TRUE(control.QueryStatus(printer.get(), &status));
        EXPECT_EQ(status.bByte7Set, FALSE) << "the late busy reply was taken for the next one";
        {
            std::lock_guard<std::mutex> lock(g_bus->ModelLock());
            // Two queries queued two replies and both must be gone, the late one thrown away and
            // the second one used. Had the late one served as the answer, the second would still
            // be here.
            EXPECT_FALSE(Model(id).ReplyQueued()) << "a reply was left behind";
        }
        // The printer goes first, then its device, so that the next round finds only the device it
        // plugs in itself.
        printer.reset();
        g_bus->UnplugAll();
    }
}

// A halt left on the IN endpoint is cleared before the first request, so
// that the first exchange does not fail on it.
TEST_F(UsbLibraryTest, HaltedInEndpointIsClearedBeforeTheFirstRequest) {
    usbtest::PrinterPlug plug = kPrinter1;
    plug.inHalted = true;
    Plug({}, plug);
    CUsbPrinter printer;
    ASSERT_TRUE(printer.Open());
    CPrinterControl control;
    PrinterStatus status{};
    // A halted endpoint fails each read with -EPIPE until a CLEAR_HALT arrives, so an answer here
    // proves that one was sent.
    EXPECT_TRUE(control.QueryStatus(&printer, &status));
}

// A second CloseHandle fails cleanly and leaves the other handles of the
// device alone, as on Windows.
TEST_F(UsbLibraryTest, ClosingAHandleTwiceFailsTheSecondTime) {
    const int id = Plug();
    auto& lib = g_usbLib;
    ASSERT_NE(lib.m_pfnSetVenderID(PRINTER_VENDOR_ID), 0u);
    HANDLE out = lib.m_pfnUsbOpenBulk(HOSTPORT_PIPE_OUT, 0);
    HANDLE in = lib.m_pfnUsbOpenBulk(HOSTPORT_PIPE_IN, 0);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);

    EXPECT_TRUE(CloseHandle(out));
    // Cleared first, so that the code checked below can only come from the second close.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(CloseHandle(out));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    BYTE buffer[4] = {0x1B, 0x76, 0x4D, 0x01};
    DWORD moved = 99;
    // The device is still claimed through the other handle, so this write must fail because of its
    // own closed handle.
    EXPECT_FALSE(WriteFile(out, buffer, sizeof buffer, &moved, nullptr));
    EXPECT_EQ(moved, 0u);
    EXPECT_TRUE(g_bus->InterfaceClaimed(id)) << "the second close released the device of the read pipe";

    EXPECT_TRUE(CloseHandle(in));
    EXPECT_FALSE(g_bus->InterfaceClaimed(id));
    EXPECT_FALSE(CloseHandle(in));
    // Now the whole device is released, and the closed handle still fails instead of reaching
    // freed state.
    EXPECT_FALSE(ReadFile(in, buffer, sizeof buffer, &moved, nullptr));
}

// Closed handles are reused after a while: the memory of many STARTs stays
// bounded, and a handle just closed still fails its second close.
TEST_F(UsbLibraryTest, ClosedHandlesAreReusedOnlyLater) {
    Plug();
    auto& lib = g_usbLib;
    ASSERT_NE(lib.m_pfnSetVenderID(PRINTER_VENDOR_ID), 0u);
    // Collects the distinct handle values. If none were ever reused, the 200 rounds would leave
    // 200 entries; fewer than 100 shows that old ones come back.
    std::set<HANDLE> seen;
    for (int i = 0; i < 200; ++i) {
        HANDLE out = lib.m_pfnUsbOpenBulk(HOSTPORT_PIPE_OUT, 0);
        ASSERT_NE(out, INVALID_HANDLE_VALUE);
        seen.insert(out);
        EXPECT_TRUE(CloseHandle(out));
        // Comes directly after the first close, when the handle must still be known as closed and
        // not yet given out again.
        EXPECT_FALSE(CloseHandle(out));
    }
    EXPECT_LT(seen.size(), 100u) << "closed handles are kept until unload";
}

struct TransferFaultCase {
    // Used as a test name suffix like the names of CountCase.
    const char* name;
    sim::FaultKind fault;
};

class TransferFaultTest : public UsbLibraryTest, public ::testing::WithParamInterface<TransferFaultCase> {};

// Each fault of one status query fails that query only.
TEST_P(TransferFaultTest, FailsTheExchangeAndLeavesTheDeviceUsable) {
    sim::Scenario scenario;
    scenario.fault = {GetParam().fault, "GD0", 1};
    Plug(scenario);
    CUsbPrinter printer;
    ASSERT_TRUE(printer.Open());
    CPrinterControl control;
    PrinterStatus status{};
    EXPECT_FALSE(control.QueryStatus(&printer, &status));
    // The bus reports the faults in different ways, an overlong reply for example as -EOVERFLOW,
    // but the caller sees ERR_IO for all four.
    EXPECT_EQ(printer.m_nLastError, ERR_IO);
    // Sent through the same open printer, so nothing of the failed exchange may be left over to
    // disturb it.
    EXPECT_TRUE(control.QueryStatus(&printer, &status)) << "the next query";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TransferFaultTest,
    ::testing::Values(TransferFaultCase{"short_write", sim::FaultKind::ShortWrite},
                      TransferFaultCase{"failed_write", sim::FaultKind::FailedWrite},
                      TransferFaultCase{"short_reply", sim::FaultKind::ShortReply},
                      TransferFaultCase{"reply_longer_than_asked", sim::FaultKind::LongReply}),
    [](const ::testing::TestParamInfo<TransferFaultCase>& param) { return std::string(param.param.name); });

TEST_F(UsbLibraryTest, UnpluggedDeviceFailsEveryLaterCall) {
    const int id = Plug(Named("unplugged"));  // pulled out at a60E
    CUsbPrinter printer;
    ASSERT_EQ(printer.CountPrinters(), 1);
    ASSERT_TRUE(printer.Open());
    const ExchangeResult result = RunExchange(printer, Targets());
    // The sensor is read before the write at which the device vanishes, so this step still
    // succeeds and only the write fails.
    EXPECT_TRUE(result.sensorRead);
    EXPECT_FALSE(result.written);
    EXPECT_EQ(printer.m_nLastError, ERR_IO);
    // Confirms that the write failed because the printer had gone; the checks below mean nothing
    // otherwise.
    ASSERT_TRUE(g_bus->ModelDisconnected(id));
    // Up to here only the transfers fail, while the sysfs entry is still present. Removing it is
    // what lets the count below drop to 0.
    g_bus->Unplug(id);  // the device leaves the bus

    AdjustValues values{};
    EXPECT_FALSE(printer.ReadAdjustValues(&values));
    EXPECT_FALSE(printer.SendVM(0));
    EXPECT_FALSE(printer.RebootPrinter());
    // Closing succeeds even though the device has gone, so the caller can always give up its
    // handles.
    EXPECT_TRUE(printer.Close());

    // A fresh object has to look for devices anew and can find none.
    CUsbPrinter again;
    EXPECT_EQ(again.CountPrinters(), 0);
    EXPECT_FALSE(again.Open());
    EXPECT_EQ(again.m_nLastError, ERR_OPEN_FAILED);
}

TEST_F(UsbLibraryTest, ReplugGivesANewDeviceThatWorks) {
    const int first = Plug();
    {
        // The block destroys the printer that holds the dead device before the second one is
        // plugged in.
        CUsbPrinter printer;
        ASSERT_TRUE(printer.Open());
        // Pulled out while open, so the next command meets a device that answers with ENODEV.
        g_bus->Unplug(first);
        EXPECT_FALSE(printer.SendVM(1));
    }
    // Uses the default port again and so the same sysfs path, but with a new device number and
    // node. The library must open the new node, not one it remembers.
    const int second = Plug();
    CUsbPrinter printer;
    ASSERT_EQ(printer.CountPrinters(), 1);
    ASSERT_TRUE(printer.Open());
    EXPECT_TRUE(printer.SendVM(1));
    std::lock_guard<std::mutex> lock(g_bus->ModelLock());
    EXPECT_TRUE(Model(second).VmMode());
}

TEST_F(UsbLibraryTest, KernelDriverIsDetachedWhileHeldAndGivenBack) {
    usbtest::PrinterPlug plug = kPrinter1;
    plug.kernelDriverBound = true;
    const int id = Plug({}, plug);
    // The starting point for the checks below: without a bound driver they would not show that it
    // was given back.
    ASSERT_EQ(g_bus->KernelDriver(id), "usblp");

    CUsbPrinter printer;
    ASSERT_EQ(printer.CountPrinters(), 1);
    EXPECT_EQ(g_bus->KernelDriver(id), "usblp") << "given back after the count";
    ASSERT_TRUE(printer.Open());
    // The bus refuses a claim with EBUSY while a driver is bound, so the library has to detach the
    // driver before it can claim.
    EXPECT_EQ(g_bus->KernelDriver(id), "");
    EXPECT_TRUE(g_bus->InterfaceClaimed(id));
    EXPECT_TRUE(printer.SendVM(1));
    // The release has to come before the driver is connected again, since the bus refuses a
    // CONNECT while the interface is claimed.
    printer.Close();
    EXPECT_FALSE(g_bus->InterfaceClaimed(id));
    EXPECT_EQ(g_bus->KernelDriver(id), "usblp");
}

}  // namespace

int main(int argc, char** argv) {
    // A short time-out, so that the time-out case does not wait seconds.
    setenv("HOSTPORT_USB_TIMEOUT_MS", "250", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // Created before the library is loaded, so the testbed is already in place for whatever the
    // library does on loading. As a local of main it outlives all the tests.
    usbtest::EmulatedUsbBus bus;
    g_bus = &bus;
    // One binding serves every test; without it none could run, so the program ends with 1.
    if (!g_usbLib.Bind(HOSTPORT_LIBUSB_PATH)) {
        std::fprintf(stderr, "cannot bind %s\n", HOSTPORT_LIBUSB_PATH);
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    // Cleared before bus goes out of scope, so the pointer never refers to a destroyed bus.
    g_bus = nullptr;
    return result;
}
