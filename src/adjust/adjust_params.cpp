/*
 * Starts the numbers at zero; the compiled-in values arrive only with Load.
 */
#include "adjust/adjust_params.h"

CAdjustParams::CAdjustParams()
    : m_nTarget1(0), m_nTarget2(0), m_nTarget3(0), m_nTarget4(0), m_nReadyTimeout(0) {}

CAdjustParams::~CAdjustParams() = default;

BOOL CAdjustParams::Load() {
    m_nReadyTimeout = 20;
    m_nTarget1 = 1230;
    m_nTarget2 = 922;
    m_nTarget3 = 1254;
    m_nTarget4 = 1338;
    return TRUE;
}
