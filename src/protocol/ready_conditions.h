// The seven conditions of the ready check, as one table: the ready check
// requires them all, and the diagnosis reports each on its own.
#pragma once

#include "platform/platform.h"

#include <cstddef>

struct PrinterStatus;

struct ReadyCondition {
    const char* field;         // the PrinterStatus field tested
    const char* requirement;   // what the field must be, e.g. "0x2100 or 0x2800"
    // What the status says, in plain words, when the condition holds and
    // when it fails; and what the bytes must be ("21 00 or 28 00", "bit 0 set").
    const char* holdsText;
    const char* failsText;
    const char* wanted;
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
