// The simulated printer: takes a request, answers as the printer does and
// keeps the printer's state. A Scenario sets how it behaves. Not thread-safe:
// callers that serve it from several threads hold their own lock.
#pragma once

#include "link/usb_printer.h"   // SensorReading, AdjustValues, PRINTER_*_ID
#include "protocol/command_layouts.h"
#include "sim/device.h"
#include "sim/timeline.h"

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class FaultKind {
    None,
    ShortWrite,      // the request is taken only in part (one byte short)
    FailedWrite,     // the write fails
    ShortReply,      // the reply is one byte short
    LongReply,       // the reply is one byte longer than the reader asked (a failed read)
    NoReply,         // no reply comes (a failed read, as after a time-out)
    WrongSignature,  // GD0 reply begins E4 47 44 31
    Disconnect,      // the printer is unplugged: this and every later call fails
};

// A fault at one exchange: the `occurrence`-th request of `command`
// ("EWU", "GD0", "vM", "a69C", "a67C", "a60E", "a66E", "BREBOOT-PRINTER").
struct Fault {
    FaultKind kind = FaultKind::None;
    std::string command;
    int occurrence = 1;
};

using GD0Reply = std::array<BYTE, 72>;

// A GD0 reply that shows the state fit for adjustment, signature included.
GD0Reply FitStatusReply();

struct Scenario {
    int printers = 1;                                   // attached printers of the model
    std::vector<std::pair<DWORD, OpenKind>> failingOpens;  // opens that fail although the device is there
    int successfulOpens = -1;                           // opens that succeed before every later one fails; -1: no limit
    bool refuseVendorId = false;                        // SetVenderID returns 0
    WORD vendorId = PRINTER_VENDOR_ID;                  // IDs the attached printers carry
    WORD productId = PRINTER_PRODUCT_ID;
    int busyReplies = 0;                                // GD0 replies with byte 7 set before ready; -1: busy forever
    GD0Reply status = FitStatusReply();                 // GD0 reply once ready
    std::vector<SensorReading> readings;                // a67C replies in turn; the last repeats
                                                        // (empty: one reading of 300, 400, 500)
    std::optional<AdjustValues> readBack;               // a66E returns these in place of the stored values
    Fault fault;
    DWORD restartAbsentMs = 0;                           // after BREBOOT-PRINTER, absent from the bus this long
    DWORD replyDelayMs = 0;                             // how long a reply takes (the library builds wait it)
};

// Requests are recognised by their exact layouts (command_layouts.h); a
// request that matches none is taken whole and answered with nothing. Each
// recognised request with a reply queues exactly one reply; a read takes the
// oldest one. All attached printers share one state. The vendor ID last
// accepted and the product IDs last set choose the devices the opens reach;
// an ID never set does not narrow the choice. A library that refuses the
// vendor ID reaches no device.
class PrinterModel : public Device {
public:
    explicit PrinterModel(Scenario scenario = {}, Timeline* timeline = nullptr);

    // The interface library's side. Results as the exports give them.
    DWORD SetVenderID(WORD vendorId) override;
    DWORD SetProductID(const WORD* productIds, DWORD count) override;
    bool OpenCont(DWORD index, DWORD reserved = 0) override;   // `reserved` is only recorded
    bool OpenBulk(const char* pipeName, DWORD index) override;   // "PIPE00" or "PIPE01"; any other name fails
    void Close(OpenKind kind, DWORD index) override;             // recorded only

    // A request that matches no command is taken and has no reply.
    WriteResult Write(DWORD index, const BYTE* data, DWORD length) override;
    // Fails when nothing is queued, and when the queued reply is longer than
    // `length` (the reply is then lost); a larger `length` gets the reply.
    ReadResult Read(DWORD index, DWORD length) override;

    // Whether a reply waits to be read, and its length (0: none).
    bool ReplyQueued() const override { return !m_replies.empty(); }
    DWORD QueuedReplyLength() const;
    DWORD ReplyDelayMs() const override { return m_scenario.replyDelayMs; }

    // State, for tests and traces.
    bool VmMode() const { return m_vmMode; }
    const AdjustValues& StoredValues() const { return m_stored; }
    int Restarts() const { return m_restarts; }
    bool Connected() const override;
    bool Present() const override;
    Timeline* GetTimeline() const override { return m_timeline; }
    const Scenario& GetScenario() const { return m_scenario; }

private:
    struct Reply {
        std::string command;
        std::vector<BYTE> bytes;
    };

    bool Restarting() const;
    void EndAbsenceIfOver();
    bool Reachable(DWORD index, OpenKind kind) const;
    bool Open(DWORD index, OpenKind kind);
    // Executes a recognised request whose whole length was taken, and
    // queues its reply; the answers come from one table, one per command.
    void Execute(const CommandLayout& command, const BYTE* request, FaultKind fault);
    struct Answers;
    std::vector<BYTE> AnswerNothing(const CommandLayout& command, const BYTE* request, FaultKind fault);
    std::vector<BYTE> AnswerFrame(const CommandLayout& command, const BYTE* request, FaultKind fault);
    std::vector<BYTE> AnswerStatus(const CommandLayout& command, const BYTE* request, FaultKind fault);
    std::vector<BYTE> AnswerVM(const CommandLayout& command, const BYTE* request, FaultKind fault);
    std::vector<BYTE> AnswerSensor(const CommandLayout& command, const BYTE* request, FaultKind fault);
    std::vector<BYTE> AnswerWriteValues(const CommandLayout& command, const BYTE* request, FaultKind fault);
    std::vector<BYTE> AnswerReadValues(const CommandLayout& command, const BYTE* request, FaultKind fault);
    std::vector<BYTE> AnswerRestart(const CommandLayout& command, const BYTE* request, FaultKind fault);
    void Record(Event::Kind kind, std::string text, std::vector<BYTE> bytes = {});

    Scenario m_scenario;
    Timeline* m_timeline;
    bool m_vmMode = false;
    AdjustValues m_stored{0, 0, 0, 0};
    int m_restarts = 0;

    std::optional<WORD> m_vendorId;                  // last accepted SetVenderID
    std::optional<std::vector<WORD>> m_productIds;   // last SetProductID
    bool m_disconnected = false;
    bool m_restarting = false;                       // absent since m_restartTick
    DWORD m_restartTick = 0;
    int m_successfulOpens = 0;
    int m_busyLeft = 0;
    std::size_t m_nextReading = 0;
    std::map<std::string, int> m_requestCounts;      // recognised requests per command
    std::deque<Reply> m_replies;
    std::string m_lastCommand = "?";                 // name of the last request written
};

}  // namespace sim
