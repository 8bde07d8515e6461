// The compiled-in numbers of an adjustment.
#pragma once

#include "platform/platform.h"

// Call Load before use: until then the targets and the ready time-out are all 0.
class CAdjustParams {
public:
    CAdjustParams();
    virtual ~CAdjustParams();

    BOOL Load();

    LONG GetTarget1() const { return m_nTarget1; }
    LONG GetTarget2() const { return m_nTarget2; }
    LONG GetTarget3() const { return m_nTarget3; }
    LONG GetTarget4() const { return m_nTarget4; }

    // The run sends only the low 16 bits of each target.
    LONG m_nTarget1;
    LONG m_nTarget2;
    LONG m_nTarget3;
    LONG m_nTarget4;
    LONG m_nReadyTimeout;  // seconds
};
