// The simulated libHostPortLib.so.1 as the tool loads it: its settings from
// the environment, its trace file, the read time-out and the restart absence.
// Each case runs in a child process, because the library reads its settings
// once, at its first call.
#include "link/usb_lib_binding.h"
#include "link/usb_printer.h"
#include "protocol/command_layouts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using Env = std::map<std::string, std::string>;

// Runs `body` in this (child) process after loading the library with `env`;
// exits 0 when it returns true.
[[noreturn]] void RunWithLibrary(const Env& env, const std::function<bool(CUsbPrinter&)>& body) {
    // Settings inherited from the shell are dropped first, so a case sees only those its own env
    // names.
    for (const char* name : {"HOSTPORT_SIM", "HOSTPORT_SIM_TRACE", "HOSTPORT_SIM_REPLY_MS", "HOSTPORT_SIM_RESTART_MS",
                             "HOSTPORT_SIM_READ_TIMEOUT_MS"}) {
        unsetenv(name);
    }
    // The environment has to be complete before Bind and the first library call; a value set later
    // could go unread.
    for (const auto& [name, value] : env) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    // Status 3 keeps a failed load apart from a body that returned false, which is 1. Either one
    // fails a case that expects 0.
    if (!g_usbLib.Bind(RX_SIM_LIBRARY)) {
        std::fprintf(stderr, "cannot bind %s\n", RX_SIM_LIBRARY);
        std::_Exit(3);
    }
    // _Exit runs no destructors, so the inner scope destroys the printer first; ok is declared
    // outside to outlive it.
    bool ok = false;
    {
        CUsbPrinter printer;
        ok = body(printer);
    }
    // _Exit need not flush streams, and the parent matches what the child wrote to stderr.
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}

// The process id keeps two runs at the same time from sharing a file, and each case passes a name
// of its own.
std::string TracePath(const char* name) {
    return ::testing::TempDir() + "sim_library_" + name + "_" + std::to_string(getpid()) + ".trace";
}

// A file that cannot be opened gives an empty string, so a search for an expected line then fails.
// The name hides the global ReadFile inside this namespace; the handle read is therefore spelled
// ::ReadFile.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Hands the condition back, so checks can be chained with && or || and the chain stops at the
// first failure. The text goes to the child's stderr, as an EXPECT in the child would not reach
// the parent's result.
bool Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "failed: %s\n", what);
    }
    return condition;
}

// A short write counts as a failure: the number of bytes written must equal the length of the
// whole request.
bool WriteCommand(CUsbPrinter& printer, const CommandLayout& command) {
    return printer.Write(command.request, command.requestLength) == command.requestLength;
}

// Opens the printer, sends EWU and takes the status replies until one is
// no longer busy (byte 7 clear).
bool OpenAndWaitReady(CUsbPrinter& printer) {
    if (!Check(printer.CountPrinters() == 1, "one printer counted") || !Check(printer.Open() == TRUE, "open") ||
        !Check(WriteCommand(printer, kCmdEWU), "EWU written")) {
        return false;
    }
    // Each query is a GD0 write followed by a 72-byte read. A failed or short transfer ends the
    // wait at once; only a busy reply leads to another query, ten at most, with no pause in
    // between.
    for (int query = 0; query < 10; ++query) {
        BYTE reply[72] = {};
        if (!Check(WriteCommand(printer, kCmdGD0), "GD0 written") ||
            !Check(printer.Read(reply, sizeof reply) == sizeof reply, "GD0 reply")) {
            return false;
        }
        if (reply[7] == 0) {
            return true;
        }
    }
    // Check(false) returns false and also names the reason on stderr.
    return Check(false, "ready within ten queries");
}

// The body runs in the child, and only its exit status and stderr come back. The details are
// checked afterwards in the parent, through the trace file that the child left behind.
TEST(SimLibrary, DefaultScenarioServesAWholeRunAndTracesIt) {
    const std::string trace = TracePath("default");
    EXPECT_EXIT(RunWithLibrary({{"HOSTPORT_SIM_TRACE", trace}, {"HOSTPORT_SIM_REPLY_MS", "0"}},
                               [](CUsbPrinter& printer) {
                                   if (!OpenAndWaitReady(printer) || !Check(printer.SendVM(1) == TRUE, "vM on") ||
                                       !Check(printer.SendA69C() == TRUE, "a69C")) {
                                       return false;
                                   }
                                   // 0xFFFF stands for "no reading yet" in this loop. Starting
                                   // from it lets the first poll run, and a value still at 0xFFFF
                                   // after ten polls fails the check below.
                                   SensorReading reading{0xFFFF, 0xFFFF, 0xFFFF};
                                   for (int poll = 0; poll < 10 && reading.wValue1 == 0xFFFF; ++poll) {
                                       if (!Check(printer.ReadSensor(&reading) == TRUE, "a67C")) return false;
                                   }
                                   const AdjustValues targets{1230, 922, 1254, 1338};
                                   // Zeroed, so the 1338 expected in wValue4 can only come from
                                   // the values read back, not from the targets.
                                   AdjustValues back{};
                                   // The order matters: && stops at the first failure, the values
                                   // are read back after they are written, and the restart comes
                                   // last because it takes the printer off the bus.
                                   return Check(reading.wValue1 != 0xFFFF, "a reading") &&
                                          Check(printer.WriteAdjustValues(&targets) == TRUE, "a60E") &&
                                          Check(printer.ReadAdjustValues(&back) == TRUE, "a66E") &&
                                          Check(back.wValue4 == 1338, "values stored") &&
                                          Check(printer.SendVM(0) == TRUE, "vM off") &&
                                          Check(printer.RebootPrinter() == TRUE, "restart");
                               }),
                ::testing::ExitedWithCode(0), "");
    // EXPECT_EXIT has waited for the child to end, so the trace is no longer being written.
    const std::string text = ReadFile(trace);
    // A header naming the scenario, then one timestamped line per event.
    EXPECT_NE(text.find("# scenario success: "), std::string::npos) << text;
    EXPECT_NE(text.find("reply 0 ms"), std::string::npos) << text;
    EXPECT_NE(text.find("  write EWU 4/4  1B 45 57 55\n"), std::string::npos) << text;
    // Each entry is searched for on its own, so this proves presence, not order.
    for (const char* line : {"read GD0 72/72", "write a60E 22/22", "read a66E 22/22", "write BREBOOT-PRINTER 16/16",
                             "close PIPE00 0", "close PIPE01 0"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    // EXPECT failures do not leave the test, so the file is removed after a failed check too.
    std::remove(trace.c_str());
}

// Two things must hold together: the child exits with 0, meaning no printer was counted and Open
// failed, and its stderr matches the pattern. The ".*" before "unplugged" leaves room for further
// scenario names in the list.
TEST(SimLibrary, UnknownScenarioIsReportedAndLeavesNoPrinter) {
    EXPECT_EXIT(RunWithLibrary({{"HOSTPORT_SIM", "no-such-printer"}},
                               [](CUsbPrinter& printer) {
                                   return Check(printer.CountPrinters() == 0, "no printer counted") &&
                                          Check(printer.Open() == FALSE, "open fails");
                               }),
                ::testing::ExitedWithCode(0),
                "HOSTPORT_SIM: unknown scenario 'no-such-printer'; known: success, no-printer, .*unplugged");
}

// One value is negative and the other is beyond 32 bits. Both must be reported, in this order,
// while the library goes on working with one printer counted.
TEST(SimLibrary, BadMillisecondSettingIsReportedAndTheScenarioKeepsItsOwn) {
    const std::string trace = TracePath("bad_setting");
    EXPECT_EXIT(RunWithLibrary({{"HOSTPORT_SIM_TRACE", trace}, {"HOSTPORT_SIM_REPLY_MS", "-3"},
                                {"HOSTPORT_SIM_RESTART_MS", "99999999999"}},
                               [](CUsbPrinter& printer) { return printer.CountPrinters() == 1; }),
                ::testing::ExitedWithCode(0),
                "HOSTPORT_SIM_REPLY_MS: '-3' is not a number of milliseconds.*\n"
                "HOSTPORT_SIM_RESTART_MS: '99999999999' is not a number");
    // The header shows the values in force: 5 ms and 3000 ms, neither of them from the refused
    // settings.
    EXPECT_NE(ReadFile(trace).find("reply 5 ms, restart absence 3000 ms"), std::string::npos);
    std::remove(trace.c_str());
}

// The printer that stops answering: the read waits the library's time-out
// (noted in the trace) and fails; an unplugged printer fails at once.
TEST(SimLibrary, ReadWithoutReplyFailsAfterTheTimeOut) {
    const std::string trace = TracePath("stops_answering");
    // The 20 ms limit keeps the case short, and the same number is looked for in the trace below.
    EXPECT_EXIT(RunWithLibrary({{"HOSTPORT_SIM", "stops-answering"}, {"HOSTPORT_SIM_TRACE", trace},
                                {"HOSTPORT_SIM_REPLY_MS", "0"}, {"HOSTPORT_SIM_READ_TIMEOUT_MS", "20"}},
                               [](CUsbPrinter& printer) {
                                   SensorReading reading{};
                                   // The steps before the sensor read must succeed, so a failed
                                   // open or a failed send cannot pass for the missing reply. Only
                                   // the last step is expected to fail.
                                   return OpenAndWaitReady(printer) && printer.SendVM(1) == TRUE &&
                                          printer.SendA69C() == TRUE &&
                                          Check(printer.ReadSensor(&reading) == FALSE, "a67C fails");
                               }),
                ::testing::ExitedWithCode(0), "");
    const std::string text = ReadFile(trace);
    // The time-out note and the failed read are separate entries, and both are required.
    EXPECT_NE(text.find("no reply within 20 ms\n"), std::string::npos) << text;
    EXPECT_NE(text.find("read a67C fail"), std::string::npos) << text;
    std::remove(trace.c_str());
}

// Only the read pipe waits for a reply: a read on the write pipe or the
// control handle fails at once.
TEST(SimLibrary, ReadOnAHandleOtherThanTheReadPipeFailsAtOnce) {
    const std::string trace = TracePath("wrong_handle");
    // HOSTPORT_SIM is not set, so the default scenario runs, with a printer that does answer. The
    // failures below therefore come from the handle used, not from a silent printer.
    EXPECT_EXIT(RunWithLibrary({{"HOSTPORT_SIM_TRACE", trace}, {"HOSTPORT_SIM_READ_TIMEOUT_MS", "20"}},
                               [](CUsbPrinter&) {
                                   // This case needs the raw handles, so it calls the bound entry
                                   // points directly instead of using CUsbPrinter. The product ids
                                   // are passed as an array with its length, here one element, and
                                   // both ids are set before anything is opened.
                                   WORD product = PRINTER_PRODUCT_ID;
                                   g_usbLib.m_pfnSetVenderID(PRINTER_VENDOR_ID);
                                   g_usbLib.m_pfnSetProductID(&product, 1);
                                   const HANDLE cont = g_usbLib.m_pfnUsbOpenCont(0, 0);
                                   const HANDLE out = g_usbLib.m_pfnUsbOpenBulk(HOSTPORT_PIPE_OUT, 0);
                                   BYTE buffer[kMaxReplyLength];
                                   DWORD read = 0;
                                   // The result is kept in a variable so that both handles are
                                   // closed before returning, whether the checks passed or not.
                                   const bool ok =
                                       Check(cont != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE, "opened") &&
                                       Check(!::ReadFile(out, buffer, sizeof buffer, &read, nullptr), "no read on PIPE00") &&
                                       Check(!::ReadFile(cont, buffer, sizeof buffer, &read, nullptr),
                                             "no read on the control handle");
                                   CloseHandle(out);
                                   CloseHandle(cont);
                                   return ok;
                               }),
                ::testing::ExitedWithCode(0), "");
    const std::string text = ReadFile(trace);
    // No time is measured: a read that had waited would have left this note in the trace, so its
    // absence shows the read failed at once.
    EXPECT_EQ(text.find("no reply within"), std::string::npos) << text;
    std::remove(trace.c_str());
}

// The printer works up to and including the first sensor reading, then is gone: the next write
// fails, vM off fails as well, and a new count finds nothing.
TEST(SimLibrary, UnpluggedPrinterFailsWithoutTheTimeOut) {
    const std::string trace = TracePath("unplugged");
    EXPECT_EXIT(RunWithLibrary({{"HOSTPORT_SIM", "unplugged"}, {"HOSTPORT_SIM_TRACE", trace},
                                {"HOSTPORT_SIM_REPLY_MS", "0"}},
                               [](CUsbPrinter& printer) {
                                   const AdjustValues targets{1230, 922, 1254, 1338};
                                   SensorReading reading{};
                                   // The first four steps must succeed, which places the loss
                                   // between the reading and the a60E write.
                                   return OpenAndWaitReady(printer) && printer.SendVM(1) == TRUE &&
                                          printer.SendA69C() == TRUE && printer.ReadSensor(&reading) == TRUE &&
                                          Check(printer.WriteAdjustValues(&targets) == FALSE, "a60E fails") &&
                                          Check(printer.SendVM(0) == FALSE, "vM off fails") &&
                                          Check(printer.CountPrinters() == 0, "gone from the bus");
                               }),
                ::testing::ExitedWithCode(0), "");
    const std::string text = ReadFile(trace);
    // The failures must not come from waiting for a reply, so the time-out note may not appear.
    EXPECT_EQ(text.find("no reply within"), std::string::npos) << text;
    std::remove(trace.c_str());
}

// Counts three times: before the restart, straight after it, and once the absence has passed.
TEST(SimLibrary, RestartKeepsThePrinterOffTheBusForTheAbsence) {
    // One second is long enough for the count right after the restart to fall within the absence,
    // and shorter than the 3000 ms the default scenario has.
    EXPECT_EXIT(RunWithLibrary({{"HOSTPORT_SIM_REPLY_MS", "0"}, {"HOSTPORT_SIM_RESTART_MS", "1000"}},
                               [](CUsbPrinter& printer) {
                                   if (!Check(printer.CountPrinters() == 1, "present") ||
                                       !Check(printer.Open() == TRUE, "open") ||
                                       !Check(printer.RebootPrinter() == TRUE, "restart sent")) {
                                       return false;
                                   }
                                   // The old connection is closed before counting again.
                                   printer.Close();
                                   if (!Check(printer.CountPrinters() == 0, "absent after the restart")) return false;
                                   // 1500 ms against an absence of 1000 ms leaves 500 ms to spare
                                   // before the printer must be back. Change the two numbers
                                   // together.
                                   std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                                   return Check(printer.CountPrinters() == 1, "back after the absence");
                               }),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
