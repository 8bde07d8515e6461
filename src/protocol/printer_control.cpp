/*
 * Sends EWU, queries the printer's status and polls it until the busy flag clears. WriteExact and
 * ReadExact turn a short transfer into a failure and keep the link's error; QueryStatus builds on
 * them, and WaitReady repeats QueryStatus. Being ready here means only not busy: the conditions of
 * ready_conditions.cpp are not tested.
 */
#include "protocol/printer_control.h"

#include "protocol/exchange_tap.h"

bool TimeoutReached(DWORD start, DWORD now, DWORD timeoutMs) {
    // With start 1000 and a timeout of 3000 the limit is reached at tick 4000 exactly.
    return now < start || static_cast<DWORD>(now - start) >= timeoutMs;
}

CPrinterControl::CPrinterControl() : m_nLastError(ERR_NONE) {}

CPrinterControl::~CPrinterControl() = default;

bool CPrinterControl::WriteExact(CUsbPrinter* link, const void* buffer, DWORD length) {
    if (TapWrite(*link, buffer, length) != length) {
        m_nLastError = link->m_nLastError;
        return false;
    }
    return true;
}

bool CPrinterControl::ReadExact(CUsbPrinter* link, void* buffer, DWORD length) {
    if (TapRead(*link, buffer, length) != length) {
        m_nLastError = link->m_nLastError;
        return false;
    }
    return true;
}

bool CPrinterControl::SendEWU(CUsbPrinter* link) {
    if (!link->IsOpen(0)) {
        m_nLastError = ERR_NOT_OPEN;
        return false;
    }
    return WriteExact(link, kCmdEWU.request, kCmdEWU.requestLength);
}

bool CPrinterControl::QueryStatus(CUsbPrinter* link, PrinterStatus* status, CStatusObserver* observer) {
    const auto fail = [&](StatusQueryResult result, const BYTE* reply) {
        // Replaces the link error that WriteExact or ReadExact has just stored, so a failed query
        // ends with ERR_NOT_OPEN whatever the cause; the observer's result tells the causes apart.
        m_nLastError = ERR_NOT_OPEN;
        if (observer != nullptr) {
            observer->OnStatusQuery(result, reply, nullptr);
        }
        return false;
    };
    if (!link->IsOpen(0) || !link->IsOpen(1)) {
        return fail(StatusQueryResult::PipesClosed, nullptr);
    }
    if (!WriteExact(link, kCmdGD0.request, kCmdGD0.requestLength)) {
        return fail(StatusQueryResult::WriteFailed, nullptr);
    }
    Sleep(kStatusReplyDelayMs);
    BYTE reply[kMaxReplyLength] = {};
    if (!ReadExact(link, reply, kCmdGD0.replyLength)) {
        return fail(StatusQueryResult::ReadFailed, nullptr);
    }
    if (!HasStatusSignature(reply, kCmdGD0.replyLength)) {
        return fail(StatusQueryResult::WrongSignature, reply);
    }
    PrinterStatus decoded{};
    DecodePrinterStatus(reply, &decoded);
    // Reached only after the signature check, so a failed query leaves the caller's record
    // unchanged.
    if (status != nullptr) {
        *status = decoded;
    }
    if (observer != nullptr) {
        observer->OnStatusQuery(StatusQueryResult::Ok, reply, &decoded);
    }
    return true;
}

int CPrinterControl::WaitReady(CUsbPrinter* link, PrinterStatus* status, DWORD timeoutMs,
                                CStatusObserver* observer) {
    PrinterStatus scratch{};
    // The loop reads the busy flag from the record, so it needs one even when the caller wants
    // none.
    if (status == nullptr) {
        status = &scratch;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        if (!QueryStatus(link, status, observer)) {
            return m_nLastError;
        }
        if (!status->bByte7Set) {
            return ERR_NONE;
        }
        // Tested after a query, so a timeout of 0 still makes one attempt, and the wait can
        // overrun by one pause and one query.
        if (TimeoutReached(start, GetTickCount(), timeoutMs)) {
            return ERR_TIMEOUT;
        }
        Sleep(kReadyPollIntervalMs);
    }
}
