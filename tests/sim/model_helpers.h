// Requests as the tool builds them, for driving the printer model directly.
#pragma once

#include "protocol/command_layouts.h"
#include "sim/printer_model.h"

#include <vector>

namespace sim_test {

inline std::vector<BYTE> RequestOf(const CommandLayout& command) {
    return {command.request, command.request + command.requestLength};
}

inline std::vector<BYTE> VmRequest(BYTE mode) {
    std::vector<BYTE> request = RequestOf(kCmdVM);
    request.at(kVMModeOffset) = mode;   // checked: GCC 12 at -O3 sees a null vector otherwise
    return request;
}

inline std::vector<BYTE> A60ERequest(const AdjustValues& values) {
    std::vector<BYTE> request = RequestOf(kCmdA60E);
    WriteWordLowFirst(&request[kAdjustValuesOffset], values.wValue1);
    WriteWordLowFirst(&request[kAdjustValuesOffset + 2], values.wValue2);
    WriteWordLowFirst(&request[kAdjustValuesOffset + 4], values.wValue3);
    WriteWordLowFirst(&request[kAdjustValuesOffset + 6], values.wValue4);
    return request;
}

inline sim::PrinterModel::WriteResult Send(sim::PrinterModel& model, const std::vector<BYTE>& request) {
    return model.Write(0, request.data(), static_cast<DWORD>(request.size()));
}

// The reply to one request, asked with the command's reply length.
inline sim::PrinterModel::ReadResult Exchange(sim::PrinterModel& model, const CommandLayout& command,
                                              const std::vector<BYTE>& request) {
    Send(model, request);
    return model.Read(0, command.replyLength);
}

}  // namespace sim_test
