/*
 * Holds the ready check as a table whose rows pair a getter for one status field with a test of
 * its value. ConditionHolds evaluates one row through these two functions, and IsFitForAdjustment
 * requires all rows. The texts, offset, length and mask take no part in the result, so a change to
 * a test must be repeated in them by hand.
 */
#include "protocol/ready_conditions.h"

#include "protocol/printer_control.h"

namespace {

unsigned StatusWord(const PrinterStatus& s) { return s.wStatus; }
unsigned Word14(const PrinterStatus& s) { return s.wWord14; }
unsigned Byte57Bit0Set(const PrinterStatus& s) { return s.bByte57Bit0Set ? 1u : 0u; }
// The field is 1 when the bit is clear and its row wants 0, so the condition asks for a set bit:
// byte 34 = 0x01 gives 0 and holds.
unsigned Byte34Bit0Clear(const PrinterStatus& s) { return s.bByte34Bit0Clear ? 1u : 0u; }
unsigned Byte39Bit1Set(const PrinterStatus& s) { return s.bByte39Bit1Set ? 1u : 0u; }
unsigned Byte38Bit5Clear(const PrinterStatus& s) { return s.bByte38Bit5Clear ? 1u : 0u; }
unsigned Byte6Set(const PrinterStatus& s) { return s.bByte6Set ? 1u : 0u; }

// The word was decoded high byte first, so reply bytes 28 00 arrive here as 0x2800.
bool IsFitStatusWord(unsigned value) { return value == 0x2100 || value == 0x2800; }
bool IsAllOnes(unsigned value) { return value == 0xFFFF; }
bool IsZero(unsigned value) { return value == 0; }

// The one-byte conditions test a flag of the status.
const char kFlagOn[] = "a flag that must be on is on";
const char kFlagOffWhereOn[] = "a flag that must be on is off";
const char kFlagOff[] = "a flag that must be off is off";
const char kFlagOnWhereOff[] = "a flag that must be off is on";

}  // namespace

// The count must match the rows: one row too many does not compile, but one too few leaves a
// zeroed row whose null function pointers would be called.
const ReadyCondition kReadyConditions[kReadyConditionCount] = {
    {"wStatus", "0x2100 or 0x2800", "the printer reports the state fit for adjustment",
     "the printer reports a state other than the one fit for adjustment", "21 00 or 28 00", 4, 2, 0xFF, StatusWord,
     IsFitStatusWord},
    {"wWord14", "0xFFFF", "the second status word has the value fit for adjustment",
     "the second status word has a value other than the one fit for adjustment", "FF FF", 14, 2, 0xFF, Word14,
     IsAllOnes},
    {"bByte57Bit0Set", "0 (bit 0 of byte 57 clear)", kFlagOff, kFlagOnWhereOff, "bit 0 clear", 57, 1, 0x01,
     Byte57Bit0Set, IsZero},
    {"bByte34Bit0Clear", "0 (bit 0 of byte 34 set)", kFlagOn, kFlagOffWhereOn, "bit 0 set", 34, 1, 0x01,
     Byte34Bit0Clear, IsZero},
    {"bByte39Bit1Set", "0 (bit 1 of byte 39 clear)", kFlagOff, kFlagOnWhereOff, "bit 1 clear", 39, 1, 0x02,
     Byte39Bit1Set, IsZero},
    {"bByte38Bit5Clear", "0 (bit 5 of byte 38 set)", kFlagOn, kFlagOffWhereOn, "bit 5 set", 38, 1, 0x20,
     Byte38Bit5Clear, IsZero},
    {"bByte6Set", "0 (byte 6 zero)", kFlagOff, kFlagOnWhereOff, "00", 6, 1, 0xFF, Byte6Set, IsZero},
};

bool ConditionHolds(const ReadyCondition& condition, const PrinterStatus& status) {
    return condition.holds(condition.value(status));
}

bool IsFitForAdjustment(const PrinterStatus& status) {
    // Stops at the first row that fails. Busy is not among the rows, so the wait for it is a
    // separate step.
    for (const ReadyCondition& condition : kReadyConditions) {
        if (!ConditionHolds(condition, status)) {
            return false;
        }
    }
    return true;
}
