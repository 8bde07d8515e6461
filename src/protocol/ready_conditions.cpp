#include "protocol/ready_conditions.h"

#include "protocol/printer_control.h"

namespace {

unsigned StatusWord(const PrinterStatus& s) { return s.wStatus; }
unsigned Word14(const PrinterStatus& s) { return s.wWord14; }
unsigned Byte57Bit0Set(const PrinterStatus& s) { return s.bByte57Bit0Set ? 1u : 0u; }
unsigned Byte34Bit0Clear(const PrinterStatus& s) { return s.bByte34Bit0Clear ? 1u : 0u; }
unsigned Byte39Bit1Set(const PrinterStatus& s) { return s.bByte39Bit1Set ? 1u : 0u; }
unsigned Byte38Bit5Clear(const PrinterStatus& s) { return s.bByte38Bit5Clear ? 1u : 0u; }
unsigned Byte6Set(const PrinterStatus& s) { return s.bByte6Set ? 1u : 0u; }

bool IsFitStatusWord(unsigned value) { return value == 0x2100 || value == 0x2800; }
bool IsAllOnes(unsigned value) { return value == 0xFFFF; }
bool IsZero(unsigned value) { return value == 0; }

}  // namespace

const ReadyCondition kReadyConditions[kReadyConditionCount] = {
    {"wStatus", "0x2100 or 0x2800", 4, 2, 0xFF, StatusWord, IsFitStatusWord},
    {"wWord14", "0xFFFF", 14, 2, 0xFF, Word14, IsAllOnes},
    {"bByte57Bit0Set", "0 (bit 0 of byte 57 clear)", 57, 1, 0x01, Byte57Bit0Set, IsZero},
    {"bByte34Bit0Clear", "0 (bit 0 of byte 34 set)", 34, 1, 0x01, Byte34Bit0Clear, IsZero},
    {"bByte39Bit1Set", "0 (bit 1 of byte 39 clear)", 39, 1, 0x02, Byte39Bit1Set, IsZero},
    {"bByte38Bit5Clear", "0 (bit 5 of byte 38 set)", 38, 1, 0x20, Byte38Bit5Clear, IsZero},
    {"bByte6Set", "0 (byte 6 zero)", 6, 1, 0xFF, Byte6Set, IsZero},
};

bool ConditionHolds(const ReadyCondition& condition, const PrinterStatus& status) {
    return condition.holds(condition.value(status));
}

bool IsFitForAdjustment(const PrinterStatus& status) {
    for (const ReadyCondition& condition : kReadyConditions) {
        if (!ConditionHolds(condition, status)) {
            return false;
        }
    }
    return true;
}
