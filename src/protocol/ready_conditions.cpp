#include "protocol/ready_conditions.h"

#include "protocol/printer_control.h"

namespace {

bool StatusWordFit(const PrinterStatus& s) { return s.wStatus == 0x2100 || s.wStatus == 0x2800; }
bool Word14Fit(const PrinterStatus& s) { return s.wWord14 == 0xFFFF; }
bool Byte57Fit(const PrinterStatus& s) { return !s.bByte57Bit0Set; }
bool Byte34Fit(const PrinterStatus& s) { return !s.bByte34Bit0Clear; }
bool Byte39Fit(const PrinterStatus& s) { return !s.bByte39Bit1Set; }
bool Byte38Fit(const PrinterStatus& s) { return !s.bByte38Bit5Clear; }
bool Byte6Fit(const PrinterStatus& s) { return !s.bByte6Set; }

}  // namespace

const ReadyCondition kReadyConditions[kReadyConditionCount] = {
    {"wStatus", "0x2100 or 0x2800", 4, 2, 0xFF, StatusWordFit},
    {"wWord14", "0xFFFF", 14, 2, 0xFF, Word14Fit},
    {"bByte57Bit0Set", "0 (bit 0 of byte 57 clear)", 57, 1, 0x01, Byte57Fit},
    {"bByte34Bit0Clear", "0 (bit 0 of byte 34 set)", 34, 1, 0x01, Byte34Fit},
    {"bByte39Bit1Set", "0 (bit 1 of byte 39 clear)", 39, 1, 0x02, Byte39Fit},
    {"bByte38Bit5Clear", "0 (bit 5 of byte 38 set)", 38, 1, 0x20, Byte38Fit},
    {"bByte6Set", "0 (byte 6 zero)", 6, 1, 0xFF, Byte6Fit},
};

bool IsFitForAdjustment(const PrinterStatus& status) {
    for (const ReadyCondition& condition : kReadyConditions) {
        if (!condition.holds(status)) {
            return false;
        }
    }
    return true;
}
