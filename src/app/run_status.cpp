/*
 * Turns the callbacks of a run into one line of text: the current step with the seconds it has
 * taken, then the cause of its end. A callback that reports progress moves the step on; one that
 * reports a failure records a cause without showing it yet. The first cause freezes the step, and
 * ShowRunMessage puts it on the line once the outcome is known. OnRestart adds its hint, below the
 * cause if there is one.
 */
#include "app/run_status.h"

#include "adjust/adjustment_sequence.h"
#include "app/resource.h"
#include "ui/framework.h"

#include <cstddef>

namespace {

std::string LoadText(UINT id) {
    CString text;
    text.LoadString(id);
    return text.GetString();
}

std::string Number(unsigned long value) { return std::to_string(value); }

}  // namespace

std::string FormatString(UINT id, std::initializer_list<std::string> args) {
    const std::string pattern = LoadText(id);
    std::string out;
    // Goes over the pattern once and does not scan inserted text again, so a %1 inside an argument
    // stays as it is. With the one argument "7", "%1 s, %2" becomes "7 s, %2": index 1 is not
    // below the size, so the % is copied like any other character.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        // For a character below '1' this wraps to a huge number; the tests on the next line keep
        // it from being used as an index.
        const std::size_t index = static_cast<std::size_t>(next - '1');
        if (pattern[i] == '%' && next >= '1' && next <= '9' && index < args.size()) {
            out += *(args.begin() + index);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

CRunStatus::CRunStatus(bool restartPending, Publish publish, std::function<std::string()> libraryProblem)
    : m_restartPending(restartPending), m_publish(std::move(publish)), m_libraryProblem(std::move(libraryProblem)) {
    // Publishes the first text from inside the constructor, so the callback must be ready to run
    // by then.
    Step(IDS_STATUS_LOOKING);
}

void CRunStatus::Show(const std::string& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    if (m_publish) {
        m_publish(m_text);
    }
}

void CRunStatus::Step(UINT id) {
    if (!m_cause.empty()) {
        return;
    }
    m_step = id;
    m_stepStart = GetTickCount();
    ShowWaited(id);
}

void CRunStatus::ShowWaited(UINT id) {
    // A poll that belongs to another step must not bring that step's text back, so the id has to
    // be the current one.
    if (!m_cause.empty() || id != m_step) {
        return;
    }
    // Unsigned subtraction stays right when the tick count wraps round to zero. The division
    // rounds down: 2500 ms shows as 2.
    const DWORD seconds = (GetTickCount() - m_stepStart) / 1000u;
    Show(FormatString(id, {Number(seconds)}));
}

void CRunStatus::Cause(const std::string& text) {
    if (m_cause.empty()) {
        m_cause = text;
    }
}

void CRunStatus::NoAnswer(UINT stepId) {
    std::string cause = FormatString(IDS_CAUSE_NO_ANSWER, {LoadText(stepId)});
    const std::string library = m_libraryProblem ? m_libraryProblem() : std::string();
    Cause(library.empty() ? cause : FormatString(IDS_CAUSE_LIBRARY, {cause, library}));
}

void CRunStatus::ShowRunMessage(RunMessage message) {
    if (message == RunMessage::Success) {
        Cause(LoadText(IDS_CAUSE_SUCCESS));
    }
    if (!m_cause.empty()) {
        Show(m_cause);
    }
}

void CRunStatus::OnCount(LONG count) {
    if (count == 1) {
        return;
    }
    if (count > 1) {
        Cause(FormatString(IDS_CAUSE_PRINTERS, {Number(static_cast<unsigned long>(count))}));
        return;
    }
    // Zero and negative counts both end here, as no printer found.
    const std::string cause = LoadText(m_restartPending ? IDS_CAUSE_NO_PRINTER_RESTARTING : IDS_CAUSE_NO_PRINTER);
    const std::string library = m_libraryProblem ? m_libraryProblem() : std::string();
    Cause(library.empty() ? cause : FormatString(IDS_CAUSE_LIBRARY, {cause, library}));
}

void CRunStatus::OnOpen(BOOL ok) {
    if (ok) {
        return;
    }
    const std::string cause = LoadText(m_restartPending ? IDS_CAUSE_NO_PRINTER_RESTARTING : IDS_CAUSE_NOT_OPENED);
    const std::string library = m_libraryProblem ? m_libraryProblem() : std::string();
    Cause(library.empty() ? cause : FormatString(IDS_CAUSE_LIBRARY, {cause, library}));
}

void CRunStatus::OnEWU(bool ok) {
    if (ok) {
        Step(IDS_STATUS_WAITING_READY);
    } else {
        Cause(LoadText(IDS_CAUSE_EWU));
    }
}

void CRunStatus::OnStatusQuery(StatusQueryResult, const BYTE*, const PrinterStatus*) {
    ShowWaited(IDS_STATUS_WAITING_READY);
}

void CRunStatus::OnReadyCheck(const ReadyVerdict& verdict) {
    if (verdict.ready) {
        Step(IDS_STATUS_MODE_ON);
        return;
    }
    if (verdict.waitResult == ERR_TIMEOUT) {
        // The clock still runs from the step OnEWU began, because the status queries only refresh
        // the text; the number is therefore the whole wait.
        Cause(FormatString(IDS_CAUSE_BUSY, {Number((GetTickCount() - m_stepStart) / 1000u)}));
    } else if (verdict.waitResult != ERR_NONE || !verdict.statusValid) {
        NoAnswer(IDS_STEP_STATUS);
    } else {
        // Names only the first condition that fails, counted from 1.
        for (std::size_t i = 0; i < kReadyConditionCount; ++i) {
            if (!ConditionHolds(kReadyConditions[i], verdict.status)) {
                Cause(FormatString(IDS_CAUSE_CONDITION, {Number(static_cast<unsigned long>(i + 1))}));
                break;
            }
        }
    }
}

void CRunStatus::OnVM(int mode, BOOL ok) {
    // A failure to leave the mode (mode 0) is not taken as a cause.
    if (mode == 1 && !ok) {
        NoAnswer(IDS_STEP_MODE_ON);
    }
}

void CRunStatus::OnA69C(BOOL ok) {
    if (ok) {
        Step(IDS_STATUS_READING_SENSOR);
    } else {
        NoAnswer(IDS_STEP_SENSOR_START);
    }
}

void CRunStatus::OnSensorPoll(BOOL ok, const SensorReading& reading) {
    if (!ok) {
        NoAnswer(IDS_STEP_SENSOR_POLL);
    } else if (IsNoSensorReading(reading)) {
        ShowWaited(IDS_STATUS_READING_SENSOR);
    } else if (IsSensorFault(reading)) {
        Cause(LoadText(IDS_CAUSE_SENSOR_FAULT));
    } else {
        Step(IDS_STATUS_WRITING);
    }
}

void CRunStatus::OnSensorTimeout() {
    Cause(FormatString(IDS_CAUSE_SENSOR_TIMEOUT, {Number((GetTickCount() - m_stepStart) / 1000u)}));
}

void CRunStatus::OnWriteValues(BOOL ok, const AdjustValues& values) {
    // Kept for OnReadValues, which compares the values read back with these.
    m_written = values;
    if (ok) {
        Step(IDS_STATUS_READING_BACK);
    } else {
        NoAnswer(IDS_STEP_WRITE);
    }
}

void CRunStatus::OnReadValues(BOOL ok, const AdjustValues& values) {
    if (!ok) {
        NoAnswer(IDS_STEP_READ_BACK);
        return;
    }
    const WORD stored[] = {values.wValue1, values.wValue2, values.wValue3, values.wValue4};
    const WORD wanted[] = {m_written.wValue1, m_written.wValue2, m_written.wValue3, m_written.wValue4};
    for (UINT i = 0; i < 4; ++i) {
        if (stored[i] != wanted[i]) {
            // IDS_ORDINAL_1 to IDS_ORDINAL_4 must stay consecutive: a difference in the third
            // value has i = 2 and loads 3142.
            Cause(FormatString(IDS_CAUSE_MISMATCH, {LoadText(IDS_ORDINAL_1 + i), Number(stored[i]), Number(wanted[i])}));
            return;
        }
    }
}

void CRunStatus::OnRestart(BOOL ok) {
    if (!ok) {
        return;
    }
    m_restarted = true;
    // Shown directly and not through Step, which does nothing once a cause is set.
    const std::string hint = LoadText(IDS_STATUS_RESTARTING);
    Show(m_cause.empty() ? hint : m_cause + "\n" + hint);
}
