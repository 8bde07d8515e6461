#include "run_oracle.h"

#include "fuzz_check.h"

namespace fuzz {

namespace {

struct Row {
    const char* name;
    const char* textName;
    const char* caption;
};

const Row kNoPrinter = {"no-printer", "IDS_NOT_CONNECTED", "Error"};
const Row kSeveralPrinters = {"several-printers", "IDS_MULTIPLE_PRINTERS", "Error"};
const Row kOpenFails = {"open-fails", "IDS_NOT_CONNECTED", "Error"};
const Row kEwuFails = {"ewu-fails", "IDS_FAILED_RESTART", "Error"};

Row Failed(const char* name) { return {name, "IDS_FAILED_SEE_NOTE", "Result"}; }

// Walks the exchanges in the order the run must have made them.
class Walk {
public:
    explicit Walk(const std::vector<Exchange>& exchanges) : m_ex(exchanges) {}

    // The next exchange, which must be `cmd`, begun `pause` ms after the
    // previous one ended; its read, if any, must follow the write at once
    // (GD0: after the status pause).
    const Exchange& Take(Cmd cmd, DWORD pause, int vmMode = -1) {
        const std::string what = std::string(CmdName(cmd)) + (vmMode >= 0 ? std::to_string(vmMode) : "");
        FUZZ_REQUIRE(m_next < m_ex.size(), "the run ended where " + what + " was due");
        const Exchange& ex = m_ex[m_next];
        FUZZ_REQUIRE(ex.request.cmd == cmd && (vmMode < 0 || ex.request.vmMode == vmMode),
                std::string("exchange ") + std::to_string(m_next) + " is " + CmdName(ex.request.cmd) +
                    " where " + what + " was due");
        if (m_next > 0) {
            const DWORD gap = ex.writeBegin - m_ex[m_next - 1].End();
            FUZZ_REQUIRE(gap == pause, what + " began " + std::to_string(gap) + " ms after the exchange before, not " +
                                      std::to_string(pause));
        }
        if (ex.writeWhole && ReplyLength(cmd) > 0) {
            const DWORD expectedGap = cmd == Cmd::GD0 ? kStatusPauseMs : 0;
            FUZZ_REQUIRE(ex.readBegin - ex.writeEnd == expectedGap,
                    "the reply to " + what + " was read " + std::to_string(ex.readBegin - ex.writeEnd) +
                        " ms after the request, not " + std::to_string(expectedGap));
        } else {
            FUZZ_REQUIRE(!ex.readAttempted, "a reply to " + what + " was read after its write failed");
        }
        ++m_next;
        return ex;
    }

    std::size_t Position() const { return m_next; }

private:
    const std::vector<Exchange>& m_ex;
    std::size_t m_next = 0;
};

// The adjustment proper, from the first status query to the row; `vmOn` is
// set once vM on has gone out.
Row Adjust(Walk& walk, bool& vmOn) {
    // The ready wait.
    DWORD start = 0;
    DWORD pause = 0;
    for (bool first = true;; first = false) {
        const Exchange& q = walk.Take(Cmd::GD0, pause);
        if (first) start = q.writeBegin;
        if (!q.Succeeded() || !HasStatusSignature(q.reply)) return Failed("status-query-fails");
        if (!StatusBusy(q.reply)) {
            if (!StatusFitForAdjustment(q.reply)) return Failed("status-unfit");
            break;
        }
        if (WaitOver(start, q.readEnd, kReadyTimeoutMs)) return Failed("ready-timeout");
        pause = kPollPauseMs;
    }

    vmOn = true;
    if (!walk.Take(Cmd::VM, 0, 1).Succeeded()) return Failed("vm-on-fails");
    if (!walk.Take(Cmd::A69C, 0).Succeeded()) return Failed("a69c-fails");

    // The sensor polling, bounded as the ready wait is.
    pause = 0;
    for (bool first = true;; first = false) {
        const Exchange& r = walk.Take(Cmd::A67C, pause);
        if (first) start = r.writeBegin;
        if (!r.Succeeded()) return Failed("sensor-read-fails");
        const WORD v[3] = {SensorValue(r.reply, 0), SensorValue(r.reply, 1), SensorValue(r.reply, 2)};
        if (v[0] == 0x8080 && v[1] == 0x8080 && v[2] == 0x8080) return Failed("sensor-fault");
        if (v[0] != 0xFFFF || v[1] != 0xFFFF || v[2] != 0xFFFF) break;
        if (WaitOver(start, r.readEnd, kReadyTimeoutMs)) return Failed("no-reading");
        pause = kPollPauseMs;
    }

    const Exchange& w = walk.Take(Cmd::A60E, 0);
    for (int i = 0; i < 4; ++i) {
        FUZZ_REQUIRE(w.request.values[i] == kTargets[i], "a60E carries value " + std::to_string(i + 1) + " = " +
                                                        std::to_string(w.request.values[i]));
    }
    if (!w.Succeeded()) return Failed("write-values-fails");
    const Exchange& rb = walk.Take(Cmd::A66E, kReadBackPauseMs);
    if (!rb.Succeeded()) return Failed("read-values-fails");
    for (int i = 0; i < 4; ++i) {
        if (StoredValue(rb.reply, i) != kTargets[i]) return Failed("readback-differs");
    }
    return {"success", "IDS_SUCCESS", "Result"};
}

}  // namespace

const char* CheckRun(const FuzzedPrinter& printer, const std::vector<BoxSeen>& boxes) {
    const LibraryPlan& plan = printer.Plan();
    Walk walk(printer.Exchanges());
    bool connected = false;
    bool vmOn = false;
    Row row = kNoPrinter;
    const int count = plan.PrinterCount();
    if (count < 1) {
        row = kNoPrinter;
    } else if (count > 1) {
        row = kSeveralPrinters;
    } else if (!plan.PipesOpen()) {
        row = kOpenFails;
    } else if (!walk.Take(Cmd::EWU, 0).Succeeded()) {
        row = kEwuFails;
    } else {
        connected = true;
        row = Adjust(walk, vmOn);
        if (vmOn) {
            walk.Take(Cmd::VM, 0, 0);   // its result does not matter
        }
    }

    const std::string at = std::string(" (row ") + row.name + ")";
    FUZZ_REQUIRE(boxes.size() == 1, std::to_string(boxes.size()) + " message boxes" + at);
    const BoxSeen& box = boxes.front();
    FUZZ_REQUIRE(box.textName == row.textName && box.caption == row.caption,
            "box " + box.textName + " \"" + box.caption + "\", expected " + row.textName + " \"" +
                row.caption + "\"" + at);
    FUZZ_REQUIRE(box.type == 0x30, "box type " + std::to_string(box.type) + ", expected OK with exclamation" + at);
    FUZZ_REQUIRE(box.ownedByDialog, "the box is not owned by the dialog" + at);
    FUZZ_REQUIRE(!box.startEnabled, "START is enabled while the box is open" + at);
    FUZZ_REQUIRE(box.exchangesBefore == walk.Position(),
            "the box came after exchange " + std::to_string(box.exchangesBefore) + ", expected after " +
                std::to_string(walk.Position()) + at);
    if (connected) {
        FUZZ_REQUIRE(walk.Take(Cmd::Reboot, 0).startEnabled,
                     "BREBOOT-PRINTER went out before START was given back" + at);
    }
    FUZZ_REQUIRE(walk.Position() == printer.Exchanges().size(),
            std::string("exchanges after the end of the run, from ") +
                CmdName(printer.Exchanges()[walk.Position()].request.cmd) + at);
    return row.name;
}

}  // namespace fuzz
