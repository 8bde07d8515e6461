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
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Env = std::map<std::string, std::string>;

// Runs `body` in this (child) process after loading the library with `env`;
// exits 0 when it returns true.
[[noreturn]] void RunWithLibrary(const Env& env, const std::function<bool(CUsbPrinter&)>& body) {
    // Clears every setting first, so that a variable inherited from the shell cannot change a
    // case; only what `env` lists is then set. This has to come before the first library call,
    // which fixes the settings.
    for (const char* name : {"HOSTPORT_SIM", "HOSTPORT_SIM_TRACE", "HOSTPORT_SIM_REPLY_MS", "HOSTPORT_SIM_RESTART_MS",
                             "HOSTPORT_SIM_READ_TIMEOUT_MS", "HOSTPORT_SIM_REPLAY"}) {
        unsetenv(name);
    }
    for (const auto& [name, value] : env) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    if (!g_usbLib.Bind(RX_SIM_LIBRARY)) {
        std::fprintf(stderr, "cannot bind %s\n", RX_SIM_LIBRARY);
        // Exit code 3 sets a failed load apart from a body that returned false, which exits with
        // 1.
        std::_Exit(3);
    }
    // The inner block ends the printer's life before _Exit, which runs no destructors for objects
    // still in scope.
    bool ok = false;
    {
        CUsbPrinter printer;
        ok = body(printer);
    }
    // _Exit gives no promise to flush streams, and the parent matches its pattern against this
    // output.
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}

// The process id keeps test programs that run at the same time from sharing a trace file.
std::string TracePath(const char* name) {
    return ::testing::TempDir() + "sim_library_" + name + "_" + std::to_string(getpid()) + ".trace";
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A child process reports through its exit code, so this prints the name of the failed check and
// hands the condition back. Calls can then be chained with && or ||, and the chain stops at the
// first failure.
bool Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "failed: %s\n", what);
    }
    return condition;
}

// Compares the count written with the full command length, so a short write is a failure too.
bool WriteCommand(CUsbPrinter& printer, const CommandLayout& command) {
    return printer.Write(command.request, command.requestLength) == command.requestLength;
}

// Opens the printer, sends EWU and takes the status replies until one is
// no longer busy (byte 7 clear).
bool OpenAndWaitReady(CUsbPrinter& printer) {
    // The order matters: count, open, then EWU. The chain stops at the first failure, so nothing
    // is written after a failed open.
    if (!Check(printer.CountPrinters() == 1, "one printer counted") || !Check(printer.Open() == TRUE, "open") ||
        !Check(WriteCommand(printer, kCmdEWU), "EWU written")) {
        return false;
    }
    // The loop does not pause between queries, so ten bounds the number of replies and not the
    // time. A printer that stays busy for all ten fails the check after the loop.
    for (int query = 0; query < 10; ++query) {
        BYTE reply[72] = {};
        // The length is checked before byte 7 is looked at. The buffer starts zeroed, so a missing
        // or short reply would otherwise pass for a printer that is ready.
        if (!Check(WriteCommand(printer, kCmdGD0), "GD0 written") ||
            !Check(printer.Read(reply, sizeof reply) == sizeof reply, "GD0 reply")) {
            return false;
        }
        if (reply[7] == 0) {
            return true;
        }
    }
    return Check(false, "ready within ten queries");
}

TEST(SimLibrary, DefaultScenarioServesAWholeRunAndTracesIt) {
    const std::string trace = TracePath("default");
    // The empty pattern accepts any error output, so the exit code alone decides. HOSTPORT_SIM is
    // left unset, which is what makes this the default scenario.
    EXPECT_EXIT(RunWithLibrary({{"HOSTPORT_SIM_TRACE", trace}, {"HOSTPORT_SIM_REPLY_MS", "0"}},
                               [](CUsbPrinter& printer) {
                                   if (!OpenAndWaitReady(printer) || !Check(printer.SendVM(1) == TRUE, "vM on") ||
                                       !Check(printer.SendA69C() == TRUE, "a69C")) {
                                       return false;
                                   }
                                   SensorReading reading{0xFFFF, 0xFFFF, 0xFFFF};
                                   // The reading starts at 0xFFFF, the value that means nothing
                                   // has been measured yet, so at least one poll is made. After
                                   // ten polls the loop gives up, and the "a reading" check below
                                   // then fails.
                                   for (int poll = 0; poll < 10 && reading.wValue1 == 0xFFFF; ++poll) {
                                       if (!Check(printer.ReadSensor(&reading) == TRUE, "a67C")) return false;
                                   }
                                   const AdjustValues targets{1230, 922, 1254, 1338};
                                   AdjustValues back{};
                                   // These run strictly left to right: the values are written,
                                   // read back into a zeroed struct and compared before vM is
                                   // switched off and the restart is sent. A failure skips the
                                   // steps after it.
                                   return Check(reading.wValue1 != 0xFFFF, "a reading") &&
                                          Check(printer.WriteAdjustValues(&targets) == TRUE, "a60E") &&
                                          Check(printer.ReadAdjustValues(&back) == TRUE, "a66E") &&
                                          Check(back.wValue4 == 1338, "values stored") &&
                                          Check(printer.SendVM(0) == TRUE, "vM off") &&
                                          Check(printer.RebootPrinter() == TRUE, "restart");
                               }),
                ::testing::ExitedWithCode(0), "");
    // Read in the parent once the child has exited, so the trace is complete by now.
    const std::string text = ReadFile(trace);
    // A header naming the scenario, then one timestamped line per event.
    EXPECT_NE(text.find("# scenario success: "), std::string::npos) << text;
    // Shows that the reply delay given in the environment reached the library.
    EXPECT_NE(text.find("reply 0 ms"), std::string::npos) << text;
    // The bytes are ESC, E, W and U in hex. The newline in the pattern makes them the end of the
    // line, so extra bytes would fail the search.
    EXPECT_NE(text.find("  write EWU 4/4  1B 45 57 55\n"), std::string::npos) << text;
    for (const char* line : {"read GD0 72/72", "write a60E 22/22", "read a66E 22/22", "write BREBOOT-PRINTER 16/16",
                             "close PIPE00 0", "close PIPE01 0"}) {
        // Each text is searched on its own, so this loop proves that the events occurred but not
        // their order.
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    std::remove(trace.c_str());
}

// Shared body for the refused settings: exit code 0 here means that the printer is absent, and the
// pattern in each test then checks the reason given. Both the count and the open must fail.
bool NoPrinter(CUsbPrinter& printer) {
    return Check(printer.CountPrinters() == 0, "no printer counted") && Check(printer.Open() == FALSE, "open fails");
}

TEST(SimLibrary, UnknownScenarioIsReportedAndLeavesNoPrinter) {
    // The pattern also fixes the start of the list of known names, success and then no-printer,
    // with unplugged somewhere after them.
    EXPECT_EXIT(RunWithLibrary({{"HOSTPORT_SIM", "no-such-printer"}}, NoPrinter), ::testing::ExitedWithCode(0),
                "HOSTPORT_SIM: unknown scenario 'no-such-printer'; known: success, no-printer, .*unplugged");
}

// A bad number is refused, not replaced by a default: like an unknown
// scenario, it leaves no printer on the bus. The value is shown quoted,
// escaped and cut.
TEST(SimLibrary, BadMillisecondSettingIsReportedAndLeavesNoPrinter) {
    // `shown` is a regular expression and not plain text, hence the doubled escapes: the source
    // text \\\\n matches a backslash and an n in the output. The cases are a negative number, one
    // above 60000, digits followed by control characters, and 300 digits, of which the message
    // shows 100 and then the full length.
    const struct {
        const char* name;
        std::string value;
        std::string shown;
    } cases[] = {
        {"HOSTPORT_SIM_REPLY_MS", "-3", "'-3'"},
        {"HOSTPORT_SIM_RESTART_MS", "99999999999", "'99999999999'"},
        {"HOSTPORT_SIM_READ_TIMEOUT_MS", "20\n\x1B[2J", "'20\\\\n\\\\x1B\\[2J'"},
        {"HOSTPORT_SIM_REPLY_MS", std::string(300, '9'), "'" + std::string(100, '9') + "'\\.\\.\\. \\(300 bytes\\)"},
    };
    for (const auto& c : cases) {
        // The anchors and the final newline make this line the whole error output, so a second
        // message would fail the case.
        EXPECT_EXIT(RunWithLibrary({{c.name, c.value}}, NoPrinter), ::testing::ExitedWithCode(0),
                    std::string("^") + c.name + ": " + c.shown +
                        " is not a number of milliseconds from 0 to 60000\\. No printer is attached\\.\n$")
            << c.name;
    }
}

// HOSTPORT_SIM_REPLAY takes a regular file of bounded size only; anything
// else is refused in one line, at once, and leaves no printer.
TEST(SimLibrary, ReplayOtherThanABoundedRegularFileIsRefused) {
    // The process id makes the directory this run's own; mkdir fails if the name already exists,
    // which stops the test before it touches anything.
    const std::string dir = ::testing::TempDir() + "sim_library_replay_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // Nothing ever writes to this fifo. An ordinary open for reading would block on it for good,
    // so the case also shows that the library does not wait there.
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = dir + "/large.trace";
    std::ofstream{large}.close();
    // 9 << 20 is 9437184 bytes, above the limit of 8388608 (8 << 20). truncate grows the empty
    // file without any data being written by the test.
    ASSERT_EQ(truncate(large.c_str(), 9 << 20), 0);
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {dir, "not a regular file"},
        {fifo, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {large, "larger than 8388608 bytes"},
        {dir + "/none", "cannot read: No such file or directory"},
    };
    for (const auto& c : cases) {
        // The path is matched as any text without a newline, so its own characters need no
        // escaping in the pattern.
        EXPECT_EXIT(RunWithLibrary({{"HOSTPORT_SIM_REPLAY", c.path}}, NoPrinter), ::testing::ExitedWithCode(0),
                    "^HOSTPORT_SIM_REPLAY: '[^\n]*': " + c.error + "; no printer is attached\n$")
            << c.path;
    }
    // The files go first, because rmdir removes only an empty directory.
    std::remove(large.c_str());
    std::remove(fifo.c_str());
    rmdir(dir.c_str());
}

// The trace never overwrites the recording it plays back, under any of its
// names: the library refuses both before it opens anything.
TEST(SimLibrary, TraceOntoTheReplayedRecordingIsRefused) {
    const std::string recording = TracePath("recording");
    const std::string link = recording + ".link";
    const std::string text = "     1.000  SetVenderID(0x1209) -> 1\n";
    std::ofstream(recording) << text;
    // The link gives the recording a second name. Comparing the two path strings would miss it, so
    // the check has to recognise the file itself.
    ASSERT_EQ(symlink(recording.c_str(), link.c_str()), 0);
    for (const std::string& trace : {recording, link}) {
        EXPECT_EXIT(RunWithLibrary({{"HOSTPORT_SIM_REPLAY", recording}, {"HOSTPORT_SIM_TRACE", trace}}, NoPrinter),
                    ::testing::ExitedWithCode(0),
                    "^HOSTPORT_SIM_TRACE: '[^\n]*' is the recording that HOSTPORT_SIM_REPLAY plays back; no trace is "
                    "written and no printer is attached\n$");
        // Checked after each child, since opening the file for writing with truncation would empty
        // it even if no event were ever traced.
        EXPECT_EQ(ReadFile(recording), text);
    }
    std::remove(link.c_str());
    std::remove(recording.c_str());
}

// A trace that cannot be written says why, once, and the session goes on.
TEST(SimLibrary, TraceWriteFailureIsReportedOnce) {
    // /dev/full can be opened, but every write to it fails with "No space left on device". Many
    // events follow the first, so the anchored pattern proves that the message is not repeated,
    // and exit code 0 that the printer still became ready.
    EXPECT_EXIT(RunWithLibrary({{"HOSTPORT_SIM_TRACE", "/dev/full"}, {"HOSTPORT_SIM_REPLY_MS", "0"}}, OpenAndWaitReady),
                ::testing::ExitedWithCode(0),
                "^HOSTPORT_SIM_TRACE: cannot write '/dev/full': No space left on device; the trace ends here\n$");
    // Here the open itself fails, so no trace was begun and the message has no "the trace ends
    // here".
    EXPECT_EXIT(RunWithLibrary({{"HOSTPORT_SIM_TRACE", "/nonexistent/dir/trace"}, {"HOSTPORT_SIM_REPLY_MS", "0"}},
                               OpenAndWaitReady),
                ::testing::ExitedWithCode(0),
                "^HOSTPORT_SIM_TRACE: cannot write '/nonexistent/dir/trace': No such file or directory\n$");
}

// The printer that stops answering: the read waits the library's time-out
// (noted in the trace) and fails; an unplugged printer fails at once.
TEST(SimLibrary, ReadWithoutReplyFailsAfterTheTimeOut) {
    const std::string trace = TracePath("stops_answering");
    // A time-out of 20 ms keeps the case short and gives the trace note a known number to look
    // for.
    EXPECT_EXIT(RunWithLibrary({{"HOSTPORT_SIM", "stops-answering"}, {"HOSTPORT_SIM_TRACE", trace},
                                {"HOSTPORT_SIM_REPLY_MS", "0"}, {"HOSTPORT_SIM_READ_TIMEOUT_MS", "20"}},
                               [](CUsbPrinter& printer) {
                                   SensorReading reading{};
                                   // The printer still answers up to a69C and goes silent at the
                                   // first a67C, so only the last call is expected to fail.
                                   return OpenAndWaitReady(printer) && printer.SendVM(1) == TRUE &&
                                          printer.SendA69C() == TRUE &&
                                          Check(printer.ReadSensor(&reading) == FALSE, "a67C fails");
                               }),
                ::testing::ExitedWithCode(0), "");
    const std::string text = ReadFile(trace);
    // The trace must hold both the note about the wait and the failed read itself.
    EXPECT_NE(text.find("no reply within 20 ms\n"), std::string::npos) << text;
    EXPECT_NE(text.find("read a67C fail"), std::string::npos) << text;
    std::remove(trace.c_str());
}

// Only the read pipe waits for a reply: a read on the write pipe or the
// control handle fails at once.
TEST(SimLibrary, ReadOnAHandleOtherThanTheReadPipeFailsAtOnce) {
    const std::string trace = TracePath("wrong_handle");
    EXPECT_EXIT(RunWithLibrary({{"HOSTPORT_SIM_TRACE", trace}, {"HOSTPORT_SIM_READ_TIMEOUT_MS", "20"}},
                               [](CUsbPrinter&) {
                                   // Calls the bound functions directly, so that the test holds
                                   // the raw handles itself. The vendor and product ids are set
                                   // before anything is opened.
                                   WORD product = PRINTER_PRODUCT_ID;
                                   g_usbLib.m_pfnSetVenderID(PRINTER_VENDOR_ID);
                                   g_usbLib.m_pfnSetProductID(&product, 1);
                                   const HANDLE cont = g_usbLib.m_pfnUsbOpenCont(0, 0);
                                   const HANDLE out = g_usbLib.m_pfnUsbOpenBulk(HOSTPORT_PIPE_OUT, 0);
                                   BYTE buffer[kMaxReplyLength];
                                   DWORD read = 0;
                                   // The handles are checked first, because a read on an invalid
                                   // handle would fail for the wrong reason. The leading ::
                                   // selects the platform's ReadFile; without it the helper of the
                                   // same name in this namespace would hide it.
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
    // A read that had waited would have left this note, so its absence shows the immediate failure
    // without measuring time.
    EXPECT_EQ(text.find("no reply within"), std::string::npos) << text;
    std::remove(trace.c_str());
}

TEST(SimLibrary, UnpluggedPrinterFailsWithoutTheTimeOut) {
    const std::string trace = TracePath("unplugged");
    EXPECT_EXIT(RunWithLibrary({{"HOSTPORT_SIM", "unplugged"}, {"HOSTPORT_SIM_TRACE", trace},
                                {"HOSTPORT_SIM_REPLY_MS", "0"}},
                               [](CUsbPrinter& printer) {
                                   const AdjustValues targets{1230, 922, 1254, 1338};
                                   SensorReading reading{};
                                   // The printer works up to and including the first sensor
                                   // reading and is gone at the next write. From then on every
                                   // call fails, and the count drops to 0.
                                   return OpenAndWaitReady(printer) && printer.SendVM(1) == TRUE &&
                                          printer.SendA69C() == TRUE && printer.ReadSensor(&reading) == TRUE &&
                                          Check(printer.WriteAdjustValues(&targets) == FALSE, "a60E fails") &&
                                          Check(printer.SendVM(0) == FALSE, "vM off fails") &&
                                          Check(printer.CountPrinters() == 0, "gone from the bus");
                               }),
                ::testing::ExitedWithCode(0), "");
    const std::string text = ReadFile(trace);
    // As with the wrong handles, the missing note stands for a failure without a wait.
    EXPECT_EQ(text.find("no reply within"), std::string::npos) << text;
    std::remove(trace.c_str());
}

TEST(SimLibrary, RestartKeepsThePrinterOffTheBusForTheAbsence) {
    // The absence is long enough for the first count to fall inside it, even on a slow machine,
    // and short enough to wait out.
    EXPECT_EXIT(RunWithLibrary({{"HOSTPORT_SIM_REPLY_MS", "0"}, {"HOSTPORT_SIM_RESTART_MS", "1000"}},
                               [](CUsbPrinter& printer) {
                                   if (!Check(printer.CountPrinters() == 1, "present") ||
                                       !Check(printer.Open() == TRUE, "open") ||
                                       !Check(printer.RebootPrinter() == TRUE, "restart sent")) {
                                       return false;
                                   }
                                   printer.Close();
                                   if (!Check(printer.CountPrinters() == 0, "absent after the restart")) return false;
                                   // A real sleep, since no virtual clock is installed in this
                                   // child. 1500 ms leaves a margin of 500 ms beyond the absence
                                   // of 1000 ms.
                                   std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                                   return Check(printer.CountPrinters() == 1, "back after the absence");
                               }),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
