/*
 * Plays a recorded trace back as a device. The parser checks each line and keeps the calls, writes
 * and reads as numbered steps; the device methods then walk these with one shared position. Each
 * method looks at the next step, compares it with what the caller does, and moves on only when
 * they agree. A mismatch sets a flag that makes the later calls, writes and reads fail without
 * looking at the steps. What was answered, failures included, also goes to the timeline if there
 * is one.
 */
#include "sim/replay_printer.h"

#include "link/hostport_api.h"
#include "protocol/command_layouts.h"
#include "trace/quoted_text.h"

#include <algorithm>
#include <sstream>

namespace sim {

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The opening parenthesis is part of the match, so a longer name with the same beginning does not
// count as a call.
bool IsCall(const std::string& text) {
    for (const char* name : {"SetVenderID(", "SetProductID(", "UsbOpenCont(", "UsbOpenBulk("}) {
        if (StartsWith(text, name)) return true;
    }
    return false;
}

// "write GD0 10/10" -> name "GD0", moved 10, asked 10; "write vM fail" -> failed.
struct Transfer {
    std::string name;
    // A failed transfer carries no counts in the trace, so both stay 0 and must not be read as a
    // length.
    bool failed = false;
    DWORD moved = 0;
    DWORD asked = 0;
};

std::optional<Transfer> ParseTransfer(const std::string& text) {
    std::istringstream in(text);
    std::string verb, name, count, more;
    // Exactly three words are accepted: a missing count or a fourth word makes the line
    // ill-formed.
    if (!(in >> verb >> name >> count) || in >> more) return std::nullopt;
    Transfer t;
    t.name = name;
    if (count == "fail") {
        t.failed = true;
        return t;
    }
    const std::size_t slash = count.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::optional<DWORD> moved = trace::ParseCount(count.substr(0, slash));
    const std::optional<DWORD> asked = trace::ParseCount(count.substr(slash + 1));
    // More moved than asked for would overrun the caller's buffer.
    if (!moved || !asked || *moved > *asked) return std::nullopt;
    t.moved = *moved;
    t.asked = *asked;
    return t;
}

// A library call with the result its function gives: "SetVenderID(...) -> 1",
// "UsbOpenCont(...) -> ok" or "-> fail", "SetProductID(...)" with none.
bool IsWellFormedCall(const std::string& text) {
    const std::size_t arrow = text.find(" -> ");
    const std::string result = arrow == std::string::npos ? "" : text.substr(arrow + 4);
    if (StartsWith(text, "SetProductID(")) return arrow == std::string::npos;
    if (StartsWith(text, "SetVenderID(")) return trace::ParseCount(result).has_value();
    // An open without an arrow leaves the result empty and is refused here.
    return result == "ok" || result == "fail";
}

std::string NameOf(const BYTE* data, DWORD length) {
    const CommandLayout* command = RecogniseRequest(data, length);
    return command != nullptr ? command->name : "?";
}

std::string Where(const ReplayPrinter::Step& step) {
    return "line " + std::to_string(step.lineNumber) + " (" + trace::Escaped(step.line.text) + ")";
}

}  // namespace

// The steps must have passed the Parser: Write and Read dereference ParseTransfer's result without
// checking it again.
ReplayPrinter::ReplayPrinter(std::vector<Step> steps, Timeline* timeline,
                             std::function<void(const std::string&)> report)
    : m_steps(std::move(steps)), m_timeline(timeline), m_report(std::move(report)) {}

// The first error sticks: later lines are refused and the message keeps naming the line that
// caused it. Blank and comment lines still raise the number, so it matches the trace file.
bool ReplayPrinter::Parser::Add(const std::string& line) {
    if (!m_error.empty()) {
        return false;
    }
    ++m_number;
    // The extra 1 stands for the line end, which the caller has removed: a line of 9 bytes counts
    // as 10.
    m_bytes += line.size() + 1;
    const std::string where = "line " + std::to_string(m_number);
    if (m_bytes > kMaxTraceBytes) {
        m_error = "the trace is longer than " + std::to_string(kMaxTraceBytes) + " bytes";
        return false;
    }
    if (line.size() > kMaxTraceLineLength) {
        m_error = where + " is longer than " + std::to_string(kMaxTraceLineLength) + " bytes";
        return false;
    }
    // A line of nothing but spaces and carriage returns counts as blank, so traces with CR LF line
    // ends are accepted.
    const std::size_t first = line.find_first_not_of(" \r");
    if (first == std::string::npos || line[first] == '#') {
        return true;
    }
    const std::optional<trace::TraceLine> parsed = trace::ParseTraceLine(line);
    if (!parsed) {
        m_error = where + " is not a trace line: " + trace::Quoted(line);
        return false;
    }
    const std::string& t = parsed->text;
    const bool transfer = StartsWith(t, "write ") || StartsWith(t, "read ");
    if (transfer && !ParseTransfer(t)) {
        m_error = where + " is not a transfer: " + trace::Quoted(t);
        return false;
    }
    if (IsCall(t) && !IsWellFormedCall(t)) {
        m_error = where + " is not a library call with its result: " + trace::Quoted(t);
        return false;
    }
    // Other lines in the trace format, such as closes, are checked by ParseTraceLine and then
    // dropped.
    if (transfer || IsCall(t)) {
        m_steps.push_back({m_number, *parsed});
    }
    return true;
}

// Moves the steps out of the parser, so call it once, after the last line. The error text is
// written only on failure, and the pointer may be null.
std::optional<std::vector<ReplayPrinter::Step>> ReplayPrinter::Parser::Finish(std::string* error) {
    if (m_error.empty() && m_steps.empty()) {
        m_error = "the trace records no library call and no exchange";
    }
    if (!m_error.empty()) {
        if (error != nullptr) *error = m_error;
        return std::nullopt;
    }
    return std::move(m_steps);
}

std::optional<std::vector<ReplayPrinter::Step>> ReplayPrinter::Parse(const std::string& text, std::string* error) {
    Parser parser;
    for (std::size_t start = 0; start < text.size();) {
        // A last line without a line end makes find return npos, which the minimum turns into the
        // end of the text.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        // Copies at most one byte more than the bound: enough for Add to see that the line is too
        // long, without copying all of a huge one. Finish then returns the error.
        if (!parser.Add(text.substr(start, std::min(end - start, kMaxTraceLineLength + 1)))) break;
        start = end + 1;
    }
    return parser.Finish(error);
}

void ReplayPrinter::Record(Event::Kind kind, std::string text, std::vector<BYTE> bytes) {
    if (m_timeline != nullptr) {
        m_timeline->Add({kind, std::move(text), std::move(bytes)});
    }
}

// Callers test the flag before they come here, which is what keeps the report to one line per
// replay.
void ReplayPrinter::Diverge(const std::string& what) {
    m_diverged = true;
    if (m_report) {
        m_report("replay: " + what);
    }
}

// Compares the text before the arrow and steps past the line only on a match. A recorded write or
// read at this position differs as well, so a call out of order is a divergence.
std::optional<std::string> ReplayPrinter::Call(const std::string& call) {
    if (m_diverged) {
        return std::nullopt;
    }
    const Step* step = Peek();
    if (step == nullptr) {
        Diverge(call + " comes after the end of the recording");
        return std::nullopt;
    }
    const std::string& recorded = step->line.text;
    const std::size_t arrow = recorded.find(" -> ");
    const std::string recordedCall = recorded.substr(0, arrow);
    if (recordedCall != call) {
        Diverge(call + " differs from the recording at " + Where(*step));
        return std::nullopt;
    }
    ++m_next;
    return arrow == std::string::npos ? std::string() : recorded.substr(arrow + 4);
}

DWORD ReplayPrinter::SetVenderID(WORD vendorId) {
    const std::string call = trace::SetVenderIDCall(vendorId);
    const std::optional<std::string> result = Call(call);
    // A divergence gives 0, the same value as a recorded result of 0.
    const DWORD value = result ? trace::ParseCount(*result).value_or(0) : 0;
    Record(Event::Kind::Call, call + " -> " + std::to_string(value));
    return value;
}

DWORD ReplayPrinter::SetProductID(const WORD* productIds, DWORD count) {
    const std::string call = trace::SetProductIDCall(productIds, count);
    // The recording holds no result for this call, so a match alone counts as success.
    const bool ok = Call(call).has_value();
    Record(Event::Kind::Call, call);
    return ok ? 1 : 0;
}

bool ReplayPrinter::OpenCont(DWORD index, DWORD reserved) {
    const std::string call = trace::UsbOpenContCall(index, reserved);
    // An empty optional compares unequal to the string, so a divergence and a recorded "fail" both
    // give false.
    const bool ok = Call(call) == std::string("ok");
    Record(Event::Kind::Call, call + trace::OpenResult(ok));
    return ok;
}

bool ReplayPrinter::OpenBulk(const char* pipeName, DWORD index) {
    const std::string call = trace::UsbOpenBulkCall(pipeName, index);
    const bool ok = Call(call) == std::string("ok");
    Record(Event::Kind::Call, call + trace::OpenResult(ok));
    return ok;
}

// Takes no step and cannot diverge, because the parser keeps no closes.
void ReplayPrinter::Close(OpenKind kind, DWORD index) {
    const char* name = kind == OpenKind::Pipe00 ? HOSTPORT_PIPE_OUT : kind == OpenKind::Pipe01 ? HOSTPORT_PIPE_IN : "cont";
    Record(Event::Kind::Close, std::string("close ") + name + " " + std::to_string(index));
}

Device::WriteResult ReplayPrinter::Write(DWORD, const BYTE* data, DWORD length) {
    std::vector<BYTE> bytes;
    if (data != nullptr) bytes.assign(data, data + length);
    const std::string name = NameOf(data, length);
    // Set before any check, so that a read with no recorded read to name it can still be logged
    // under this request.
    m_lastCommand = name;
    const auto fail = [&]() {
        Record(Event::Kind::Write, "write " + name + " fail", bytes);
        return WriteResult{false, 0, 0};
    };
    if (m_diverged) {
        return fail();
    }
    const Step* step = Peek();
    if (step == nullptr) {
        Diverge("write " + name + " (" + trace::HexBytes(bytes) + ") comes after the end of the recording");
        return fail();
    }
    if (!StartsWith(step->line.text, "write ")) {
        Diverge("write " + name + " (" + trace::HexBytes(bytes) + ") where the recording has " + Where(*step));
        return fail();
    }
    const std::vector<BYTE>& recorded = step->line.bytes;
    if (recorded != bytes) {
        // Finds the first differing byte: 47 44 30 against 47 44 31 stops at 2. If one request is
        // the beginning of the other, the loop runs to the end of the shorter and the length is
        // reported instead.
        std::size_t at = 0;
        while (at < bytes.size() && at < recorded.size() && bytes[at] == recorded[at]) ++at;
        std::string detail;
        if (at < bytes.size() && at < recorded.size()) {
            detail = "at byte " + std::to_string(at) + ": " + trace::HexBytes({bytes[at]}) + " written, " +
                     trace::HexBytes({recorded[at]}) + " recorded";
        } else {
            detail = "in length: " + std::to_string(bytes.size()) + " bytes written, " +
                     std::to_string(recorded.size()) + " recorded";
        }
        Diverge("write " + name + " differs from " + Where(*step) + " " + detail);
        return fail();
    }
    // The request matched, so the step is used up even when the recording says the write failed:
    // that failure is replayed, not a divergence.
    ++m_next;
    const Transfer t = *ParseTransfer(step->line.text);
    if (t.failed) {
        return fail();
    }
    Record(Event::Kind::Write, "write " + name + " " + std::to_string(t.moved) + "/" + std::to_string(length), bytes);
    // A request taken only in part, such as 9 of 10 bytes, announces no reply.
    if (t.moved != length) {
        return {true, t.moved, 0};
    }
    DWORD replyLength = 0;
    if (const Step* next = Peek(); next != nullptr && StartsWith(next->line.text, "read ")) {
        const Transfer r = *ParseTransfer(next->line.text);
        // Announces the length asked for, not the length that came: for a recorded "read GD0 9/10"
        // it is 10, because Read insists on the same asked length and then hands over the short
        // reply.
        replyLength = r.failed ? 0 : r.asked;
        if (r.failed) {
            // The reader's length is not recorded with a failed read: the
            // command's own, so that the reader comes for it.
            const CommandLayout* command = RecogniseRequest(data, length);
            replyLength = command != nullptr ? command->replyLength : 0;
        }
    }
    return {true, length, replyLength};
}

Device::ReadResult ReplayPrinter::Read(DWORD, DWORD length) {
    const Step* step = m_diverged ? nullptr : Peek();
    // The recorded read gives the name; without one, the last request written does.
    const std::string name = step != nullptr && StartsWith(step->line.text, "read ")
                                 ? ParseTransfer(step->line.text)->name
                                 : m_lastCommand;
    const auto fail = [&]() {
        Record(Event::Kind::Read, "read " + name + " fail");
        return ReadResult{false, {}};
    };
    if (m_diverged) {
        return fail();
    }
    if (step == nullptr) {
        Diverge("a read of " + std::to_string(length) + " bytes comes after the end of the recording");
        return fail();
    }
    if (!StartsWith(step->line.text, "read ")) {
        Diverge("a read of " + std::to_string(length) + " bytes where the recording has " + Where(*step));
        return fail();
    }
    const Transfer t = *ParseTransfer(step->line.text);
    // A failed read has no recorded length, so it matches whatever length the caller asks for.
    if (!t.failed && t.asked != length) {
        Diverge("a read of " + std::to_string(length) + " bytes where the recording reads " +
                std::to_string(t.asked) + " at " + Where(*step));
        return fail();
    }
    ++m_next;
    if (t.failed) {
        return fail();
    }
    std::vector<BYTE> bytes = step->line.bytes;
    // The smaller of the two sizes is used because resize would otherwise pad with zeros when the
    // line holds fewer bytes than its count. The logged count is that of the bytes really
    // returned.
    bytes.resize(std::min<std::size_t>(t.moved, bytes.size()));
    Record(Event::Kind::Read, "read " + name + " " + std::to_string(bytes.size()) + "/" + std::to_string(length), bytes);
    return {true, std::move(bytes)};
}

// Looks ahead without taking the step. A recorded failed read shows as no reply waiting, yet its
// step stays in place until Read consumes it.
bool ReplayPrinter::ReplyQueued() const {
    const Step* step = m_diverged ? nullptr : Peek();
    if (step == nullptr || !StartsWith(step->line.text, "read ")) {
        return false;
    }
    return !ParseTransfer(step->line.text)->failed;
}

}  // namespace sim
