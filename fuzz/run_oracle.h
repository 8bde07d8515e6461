// What one START click must have done, worked out from what the fuzzed
// printer and library did: the row of the failure table the run falls in,
// and the exact sequence of exchanges, pauses and the one message box that
// row demands. A departure fails at once.
#pragma once

#include "fuzzed_printer.h"

#include <string>
#include <vector>

namespace fuzz {

struct BoxSeen {
    std::string textName;   // the string's id name
    std::string caption;
    UINT type = 0;
    bool ownedByDialog = false;
    bool startEnabled = false;
    std::size_t exchangesBefore = 0;
};

// Names the row of the outcome (e.g. "ready-timeout", "success").
const char* CheckRun(const FuzzedPrinter& printer, const std::vector<BoxSeen>& boxes);

}  // namespace fuzz
