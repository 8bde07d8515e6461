// The seven conditions of the ready check, as one table: the ready check
// requires them all, and the diagnosis reports each on its own.
#pragma once

#include "platform/platform.h"

#include <cstddef>

struct PrinterStatus;

struct ReadyCondition {
    const char* field;         // the PrinterStatus field tested
    const char* requirement;   // what the field must be, e.g. "0x2100 or 0x2800"
    std::size_t offset;        // first byte of the GD0 reply it reads
    std::size_t length;        // bytes it reads: 1 or 2
    BYTE mask;                 // bits it reads of a one-byte field; 0xFF: the whole byte
    unsigned (*value)(const PrinterStatus& status);   // the field's value
    bool (*holds)(unsigned value);
};

constexpr std::size_t kReadyConditionCount = 7;

// In the order of the ready check.
extern const ReadyCondition kReadyConditions[kReadyConditionCount];

bool ConditionHolds(const ReadyCondition& condition, const PrinterStatus& status);

// The status test of the ready check: every condition holds.
bool IsFitForAdjustment(const PrinterStatus& status);
