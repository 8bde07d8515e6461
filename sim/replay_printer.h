// A recorded session played back: answers every library call and every
// exchange as the trace says the printer did, in the recorded order. The
// first call or request that differs from the recording, or that comes
// after its end, fails, is reported in one line, and from then on the
// printer is gone: every later call fails without a further line.
//
// Of a trace it takes the library calls (SetVenderID, SetProductID,
// UsbOpenCont, UsbOpenBulk), the writes and the reads; closes, notes and
// other lines are left aside.
#pragma once

#include "sim/device.h"
#include "trace/trace_format.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class ReplayPrinter : public Device {
public:
    struct Step {
        int lineNumber;     // in the trace file, from 1
        trace::TraceLine line;
    };

    // `report` receives the one line on the divergence.
    ReplayPrinter(std::vector<Step> steps, Timeline* timeline, std::function<void(const std::string&)> report);

    // Bounds of a trace: a longer one is refused, not read on.
    static constexpr std::size_t kMaxTraceBytes = 8u << 20;
    static constexpr std::size_t kMaxTraceLineLength = 4096;

    // Takes a trace line by line. A line that is neither a comment nor in
    // the trace format, with a count that is not a plain 32-bit number, or
    // longer than its bound, is an error that names it ("line 7 is not a
    // transfer: 'write GD0 -4/10'"), as is a trace past its bound or
    // without a single step.
    class Parser {
    public:
        // One line, without its line end; false once there is an error.
        bool Add(const std::string& line);
        std::optional<std::vector<Step>> Finish(std::string* error);

    private:
        std::vector<Step> m_steps;
        int m_number = 0;
        std::size_t m_bytes = 0;
        std::string m_error;
    };

    // The steps of a trace's whole text, through a Parser.
    static std::optional<std::vector<Step>> Parse(const std::string& text, std::string* error);

    DWORD SetVenderID(WORD vendorId) override;
    DWORD SetProductID(const WORD* productIds, DWORD count) override;
    bool OpenCont(DWORD index, DWORD reserved = 0) override;
    bool OpenBulk(const char* pipeName, DWORD index) override;
    void Close(OpenKind kind, DWORD index) override;
    WriteResult Write(DWORD index, const BYTE* data, DWORD length) override;
    ReadResult Read(DWORD index, DWORD length) override;
    bool ReplyQueued() const override;
    bool Connected() const override { return !m_diverged; }
    bool Present() const override { return !m_diverged; }
    DWORD ReplyDelayMs() const override { return 0; }
    Timeline* GetTimeline() const override { return m_timeline; }

    bool Diverged() const { return m_diverged; }
    // Every recorded step has been played.
    bool Finished() const { return m_next >= m_steps.size(); }

private:
    // The recorded result of the call `call` ("UsbOpenCont(0, 0)"): the text
    // after " -> ", "" when the recording gives none; nullopt on divergence.
    std::optional<std::string> Call(const std::string& call);
    const Step* Peek() const { return m_next < m_steps.size() ? &m_steps[m_next] : nullptr; }
    void Diverge(const std::string& what);
    void Record(Event::Kind kind, std::string text, std::vector<BYTE> bytes = {});

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    Timeline* m_timeline;
    std::function<void(const std::string&)> m_report;
    bool m_diverged = false;
    std::string m_lastCommand = "?";
};

}  // namespace sim
