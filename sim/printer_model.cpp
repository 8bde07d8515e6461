/*
 * Simulates the printer as a state machine driven by a Scenario. Opens are judged by the IDs set
 * so far, the restart state and the scenario's limits. A write is recognised as a command, may
 * meet the planned fault, and otherwise runs the command's answer, which changes the model's state
 * and queues a reply; a read takes the oldest reply from that queue. Opens, writes and reads first
 * settle whether the absence after a restart is over. Calls are recorded on the timeline, failed
 * ones included.
 */
#include "sim/printer_model.h"

#include "protocol/command_codecs.h"
#include "trace/trace_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace sim {

namespace {

const char* OpenKindName(OpenKind kind) {
    switch (kind) {
    case OpenKind::Cont:
        return "cont";
    case OpenKind::Pipe00:
        return HOSTPORT_PIPE_OUT;
    case OpenKind::Pipe01:
        return HOSTPORT_PIPE_IN;
    }
    return "?";
}

}  // namespace

// A status reply that describes a printer ready for work; bytes not set here stay zero.
GD0Reply FitStatusReply() {
    GD0Reply reply{};
    std::memcpy(reply.data(), GD0_REPLY_SIGNATURE, sizeof GD0_REPLY_SIGNATURE);
    reply[4] = 0x21;   // status 0x2100
    reply[5] = 0x00;
    reply[14] = 0xFF;  // word 14: 0xFFFF
    reply[15] = 0xFF;
    reply[34] = 0x01;  // bit 0 set
    reply[38] = 0x20;  // bit 5 set (doors closed)
    return reply;
}

PrinterModel::PrinterModel(Scenario scenario, Timeline* timeline)
    : m_scenario(std::move(scenario)), m_timeline(timeline), m_busyLeft(m_scenario.busyReplies) {}

void PrinterModel::Record(Event::Kind kind, std::string text, std::vector<BYTE> bytes) {
    if (m_timeline != nullptr) {
        m_timeline->Add({kind, std::move(text), std::move(bytes)});
    }
}

DWORD PrinterModel::SetVenderID(WORD vendorId) {
    const DWORD result = m_scenario.refuseVendorId ? 0 : 1;
    // A refused ID is not stored. An accepted one may still be the wrong one: that shows only at
    // the next open, in Reachable.
    if (result != 0) {
        m_vendorId = vendorId;
    }
    Record(Event::Kind::Call, trace::SetVenderIDCall(vendorId) + " -> " + std::to_string(result));
    return result;
}

DWORD PrinterModel::SetProductID(const WORD* productIds, DWORD count) {
    // More IDs than any caller has: a count that does not match its array.
    constexpr DWORD kMaxProductIds = 256;
    Record(Event::Kind::Call, trace::SetProductIDCall(productIds, count));
    // A refused call leaves the earlier list in place.
    if (count > kMaxProductIds || productIds == nullptr || count == 0) {
        return 0;
    }
    m_productIds = std::vector<WORD>(productIds, productIds + count);
    return 1;
}

bool PrinterModel::Connected() const { return !m_disconnected; }

bool PrinterModel::Restarting() const {
    // The unsigned difference stays right across the wrap of the tick counter: from 0xFFFFFFF0 to
    // 0x10 is 32 ms.
    return m_restarting && static_cast<DWORD>(GetTickCount() - m_restartTick) < m_scenario.restartAbsentMs;
}

bool PrinterModel::Present() const { return !m_disconnected && !Restarting(); }

// Once over, the absence is forgotten, so that the tick counter's wrap
// cannot bring it back.
void PrinterModel::EndAbsenceIfOver() { m_restarting = Restarting(); }

bool PrinterModel::Reachable(DWORD index, OpenKind kind) const {
    // An ID that was never set is no obstacle; only one that was set and differs makes the printer
    // unreachable. The same holds for the product IDs below, where one match in the list is
    // enough.
    if (!Present() || m_scenario.refuseVendorId || (m_vendorId && *m_vendorId != m_scenario.vendorId)) {
        return false;
    }
    if (m_productIds && std::find(m_productIds->begin(), m_productIds->end(), m_scenario.productId) ==
                            m_productIds->end()) {
        return false;
    }
    // Indexes count from 0, so two printers answer to 0 and 1. The sign is tested before the cast,
    // which would turn -1 into a huge count.
    if (m_scenario.printers <= 0 || index >= static_cast<DWORD>(m_scenario.printers)) {
        return false;
    }
    const std::pair<DWORD, OpenKind> open{index, kind};
    return std::find(m_scenario.failingOpens.begin(), m_scenario.failingOpens.end(), open) ==
           m_scenario.failingOpens.end();
}

bool PrinterModel::Open(DWORD index, OpenKind kind) {
    EndAbsenceIfOver();
    if (!Reachable(index, kind) ||
        (m_scenario.successfulOpens >= 0 && m_successfulOpens >= m_scenario.successfulOpens)) {
        return false;
    }
    ++m_successfulOpens;
    return true;
}

bool PrinterModel::OpenCont(DWORD index, DWORD reserved) {
    const bool ok = Open(index, OpenKind::Cont);
    Record(Event::Kind::Call, trace::UsbOpenContCall(index, reserved) + trace::OpenResult(ok));
    return ok;
}

bool PrinterModel::OpenBulk(const char* pipeName, DWORD index) {
    bool ok = false;
    // An unknown or null pipe name fails without calling Open, yet the attempt is recorded.
    if (pipeName != nullptr && std::strcmp(pipeName, HOSTPORT_PIPE_OUT) == 0) {
        ok = Open(index, OpenKind::Pipe00);
    } else if (pipeName != nullptr && std::strcmp(pipeName, HOSTPORT_PIPE_IN) == 0) {
        ok = Open(index, OpenKind::Pipe01);
    }
    Record(Event::Kind::Call, trace::UsbOpenBulkCall(pipeName, index) + trace::OpenResult(ok));
    return ok;
}

void PrinterModel::Close(OpenKind kind, DWORD index) {
    Record(Event::Kind::Close, std::string("close ") + OpenKindName(kind) + " " + std::to_string(index));
}

PrinterModel::WriteResult PrinterModel::Write(DWORD, const BYTE* data, DWORD length) {
    EndAbsenceIfOver();
    const CommandLayout* command = RecogniseRequest(data, length);
    const std::string name = command != nullptr ? command->name : "?";
    std::vector<BYTE> bytes;
    if (data != nullptr) {
        bytes.assign(data, data + length);
    }

    FaultKind fault = FaultKind::None;
    if (command != nullptr) {
        // Counts recognised requests per command, including those that then fail. A fault planned
        // for occurrence 2 therefore strikes the second such request and no other.
        const int count = ++m_requestCounts[name];
        if (m_scenario.fault.kind != FaultKind::None && m_scenario.fault.command == name &&
            m_scenario.fault.occurrence == count) {
            fault = m_scenario.fault.kind;
        }
    }
    // Kept so that a read with an empty queue can be recorded under the command it was meant for.
    m_lastCommand = name;

    // Has to come before the Present test, so that the write which triggers the unplugging fails
    // as well.
    if (fault == FaultKind::Disconnect) {
        m_disconnected = true;
        m_replies.clear();
    }
    if (!Present() || fault == FaultKind::FailedWrite || (data == nullptr && length != 0)) {
        Record(Event::Kind::Write, "write " + name + " fail", std::move(bytes));
        return {false, 0, 0};
    }
    if (fault == FaultKind::ShortWrite) {
        // Only part of the request arrived: the printer does not act on it.
        const DWORD taken = length - 1;
        Record(Event::Kind::Write,
               "write " + name + " " + std::to_string(taken) + "/" + std::to_string(length), std::move(bytes));
        return {true, taken, 0};
    }
    Record(Event::Kind::Write, "write " + name + " " + std::to_string(length) + "/" + std::to_string(length),
           std::move(bytes));
    // An unrecognised request is taken in full but changes nothing and queues no reply.
    if (command == nullptr) {
        return {true, length, 0};
    }
    Execute(*command, data, fault);
    return {true, length, command->replyLength};
}

// The model's answer to each command, in the order of kAllCommands.
struct PrinterModel::Answers {
    using Answer = std::vector<BYTE> (PrinterModel::*)(const CommandLayout& command, const BYTE* request,
                                                        FaultKind fault);
    struct Entry {
        const CommandLayout* command;
        Answer answer;
    };
    static constexpr Entry kTable[] = {
        {&kCmdEWU, &PrinterModel::AnswerNothing},     {&kCmdGD0, &PrinterModel::AnswerStatus},
        {&kCmdVM, &PrinterModel::AnswerVM},           {&kCmdA69C, &PrinterModel::AnswerFrame},
        {&kCmdA67C, &PrinterModel::AnswerSensor},     {&kCmdA60E, &PrinterModel::AnswerWriteValues},
        {&kCmdA66E, &PrinterModel::AnswerReadValues}, {&kCmdReboot, &PrinterModel::AnswerRestart},
    };

    static constexpr bool FollowCommandList() {
        // The sizes are compared first, which keeps the loop's index inside both arrays.
        if (std::size(kTable) != kCommandCount) {
            return false;
        }
        for (std::size_t i = 0; i < kCommandCount; ++i) {
            if (kTable[i].command != kAllCommands[i]) {
                return false;
            }
        }
        return true;
    }
};

std::vector<BYTE> PrinterModel::AnswerNothing(const CommandLayout&, const BYTE*, FaultKind) { return {}; }

std::vector<BYTE> PrinterModel::AnswerFrame(const CommandLayout& command, const BYTE* request, FaultKind) {
    return EncodeReplyFrame(command, request);
}

std::vector<BYTE> PrinterModel::AnswerStatus(const CommandLayout&, const BYTE*, FaultKind fault) {
    std::vector<BYTE> reply(m_scenario.status.begin(), m_scenario.status.end());
    // A positive count runs down and a negative one never ends: 2 gives two busy replies and then
    // normal ones, -1 gives busy replies for good. The mark goes on the copy, so the scenario's
    // status stays as it was.
    if (m_busyLeft != 0) {
        SetStatusBusy(reply.data());
        if (m_busyLeft > 0) {
            --m_busyLeft;
        }
    }
    if (fault == FaultKind::WrongSignature) {
        reply[3] = 0x31;
    }
    return reply;
}

std::vector<BYTE> PrinterModel::AnswerVM(const CommandLayout& command, const BYTE* request, FaultKind) {
    BYTE mode = 0;
    DecodeVMRequest(request, command.requestLength, &mode);
    // Any mode other than 0 counts as on.
    m_vmMode = mode != 0;
    return EncodeReplyFrame(command, request);
}

std::vector<BYTE> PrinterModel::AnswerSensor(const CommandLayout&, const BYTE*, FaultKind) {
    SensorReading reading{300, 400, 500};
    if (!m_scenario.readings.empty()) {
        // Readings are served in order and the last one repeats: with three of them, the fifth
        // request has index 4, limited to 2. An empty list gives the fixed reading above.
        reading = m_scenario.readings[std::min(m_nextReading, m_scenario.readings.size() - 1)];
        ++m_nextReading;
    }
    return EncodeSensorReply(reading);
}

std::vector<BYTE> PrinterModel::AnswerWriteValues(const CommandLayout& command, const BYTE* request, FaultKind) {
    DecodeWriteValuesRequest(request, command.requestLength, &m_stored);
    return EncodeReplyFrame(command, request);
}

std::vector<BYTE> PrinterModel::AnswerReadValues(const CommandLayout&, const BYTE*, FaultKind) {
    // A read-back set in the scenario wins over what was written, which lets a test show a printer
    // returning other values than it was given.
    return EncodeReadValuesReply(m_scenario.readBack.value_or(m_stored));
}

std::vector<BYTE> PrinterModel::AnswerRestart(const CommandLayout&, const BYTE*, FaultKind) {
    ++m_restarts;
    m_vmMode = false;
    // Replies still waiting are lost in the restart. The absence starts only if the scenario gives
    // it a length; otherwise the printer stays present.
    m_replies.clear();
    if (m_scenario.restartAbsentMs > 0) {
        m_restarting = true;
        m_restartTick = GetTickCount();
    }
    return {};
}

void PrinterModel::Execute(const CommandLayout& command, const BYTE* request, FaultKind fault) {
    // The check stands here and not in Answers because a class's constexpr functions cannot be
    // evaluated until the class is complete.
    static_assert(Answers::FollowCommandList(), "one answer per command, in the order of kAllCommands");
    std::vector<BYTE> reply;
    for (const Answers::Entry& entry : Answers::kTable) {
        // Compares addresses, not names: the command must be the very object the table points to.
        if (entry.command == &command) {
            reply = (this->*entry.answer)(command, request, fault);
            break;
        }
    }

    // Comes after the answer has run, so a command whose reply is withheld has still taken effect.
    if (command.replyLength == 0 || fault == FaultKind::NoReply) {
        return;
    }
    if (fault == FaultKind::ShortReply) {
        reply.pop_back();
    } else if (fault == FaultKind::LongReply) {
        // With one byte too many, a reader asking for the usual length gets a failed read, as Read
        // does not split replies.
        reply.push_back(0x00);
    }
    m_replies.push_back({command.name, std::move(reply)});
}

DWORD PrinterModel::QueuedReplyLength() const {
    return m_replies.empty() ? 0 : static_cast<DWORD>(m_replies.front().bytes.size());
}

PrinterModel::ReadResult PrinterModel::Read(DWORD, DWORD length) {
    EndAbsenceIfOver();
    const std::string name = m_replies.empty() ? m_lastCommand : m_replies.front().command;
    // A read gets a whole reply or fails. A reply of 10 bytes read with length 8 is dropped, and
    // the next read meets the reply after it; a larger length is fine and returns the 10 bytes.
    if (!Present() || m_replies.empty() || m_replies.front().bytes.size() > length) {
        if (!m_replies.empty()) {
            m_replies.pop_front();  // a reply that cannot be taken whole is lost
        }
        Record(Event::Kind::Read, "read " + name + " fail");
        return {false, {}};
    }
    // The bytes are moved out before the entry is removed. Record then gets its own copy, as the
    // caller still needs them.
    std::vector<BYTE> bytes = std::move(m_replies.front().bytes);
    m_replies.pop_front();
    Record(Event::Kind::Read, "read " + name + " " + std::to_string(bytes.size()) + "/" + std::to_string(length),
           bytes);
    return {true, std::move(bytes)};
}

}  // namespace sim
