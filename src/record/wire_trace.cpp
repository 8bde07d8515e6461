/*
 * Records a run's traffic by stepping into two paths: Start swaps entry points in g_usbLib for the
 * Traced functions and installs this object as the exchange tap, and Stop undoes both. Events from
 * either path become lines in Add, and Put sends them to the file, to memory or to both. A failing
 * file ends only the file: the run and the text kept in memory go on.
 */
#include "record/wire_trace.h"

#include "protocol/command_layouts.h"
#include "trace/trace_format.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace record {

namespace {

// The Traced functions have the library's signatures and no room for an object, so they reach the
// trace through this pointer. They use it without a null check, so they may be called only between
// Start and Stop.
WireTrace* g_trace = nullptr;

DWORD WINAPI TracedSetVenderID(WORD vendorId) {
    // The real call comes first because its result is part of the line; the caller gets that
    // result unchanged.
    const DWORD result = g_trace->m_pfnSetVenderID(vendorId);
    g_trace->Add(trace::SetVenderIDCall(vendorId) + " -> " + std::to_string(result));
    return result;
}

DWORD WINAPI TracedSetProductID(WORD* productIds, DWORD count) {
    const DWORD result = g_trace->m_pfnSetProductID(productIds, count);
    g_trace->Add(trace::SetProductIDCall(productIds, count));
    return result;
}

HANDLE WINAPI TracedUsbOpenCont(DWORD deviceIndex, DWORD reserved) {
    const HANDLE handle = g_trace->m_pfnUsbOpenCont(deviceIndex, reserved);
    g_trace->Add(trace::UsbOpenContCall(deviceIndex, reserved) + trace::OpenResult(handle != INVALID_HANDLE_VALUE));
    return handle;
}

HANDLE WINAPI TracedUsbOpenBulk(LPCSTR pipeName, DWORD deviceIndex) {
    const HANDLE handle = g_trace->m_pfnUsbOpenBulk(pipeName, deviceIndex);
    g_trace->Add(trace::UsbOpenBulkCall(pipeName, deviceIndex) + trace::OpenResult(handle != INVALID_HANDLE_VALUE));
    return handle;
}

}  // namespace

// Stop must come before the object goes, or g_usbLib and the tap would still lead to it. Both
// calls do nothing if already done.
WireTrace::~WireTrace() {
    Stop();
    Close();
}

bool WireTrace::Open(const std::string& path, const std::string& firstLine) {
    // Binary: bare line ends on Windows as on Linux.
    m_file = std::fopen(path.c_str(), "wb");
    if (m_file == nullptr) {
        m_error = std::strerror(errno);
        return false;
    }
    // fputs may only fill the buffer; the flush makes an unwritable file show here, before the run
    // begins.
    if (std::fputs(firstLine.c_str(), m_file) < 0 || std::fflush(m_file) != 0) {
        Fail();
        return false;
    }
    return true;
}

void WireTrace::Header(const std::string& lines) { Put(lines + "# milliseconds since the start, event, bytes\n"); }

void WireTrace::Footer(const std::string& lines) { Put(lines); }

std::string WireTrace::Kept() const {
    if (m_leftOut == 0) {
        return m_kept;
    }
    return m_kept + "# " + std::to_string(m_leftOut) + " more lines are left out of this record\n";
}

void WireTrace::Put(const std::string& text) {
    if (m_keep) {
        // A text that does not fit is left out whole, and a shorter one may still fit later: at
        // 1048570 of 1048576 bytes, 10 more are refused but 6 are kept.
        if (m_kept.size() + text.size() <= kKeptLimit) {
            m_kept += text;
        } else {
            ++m_leftOut;
        }
    }
    // Flushed each time, so that a program that dies leaves its lines up to that point.
    if (m_file != nullptr && (std::fputs(text.c_str(), m_file) < 0 || std::fflush(m_file) != 0)) {
        Fail();
    }
}

void WireTrace::Fail() {
    // Read before fclose, which may change errno. With m_file null, later Puts skip the file and
    // this first reason stands.
    m_error = std::strerror(errno);
    std::fclose(m_file);
    m_file = nullptr;
}

// The originals and g_trace are set before the swap because the Traced functions need both. A
// second Start without Stop would save the Traced functions as the originals, and they would call
// themselves without end.
void WireTrace::Start() {
    m_startTick = GetTickCount();
    m_pfnSetVenderID = g_usbLib.m_pfnSetVenderID;
    m_pfnSetProductID = g_usbLib.m_pfnSetProductID;
    m_pfnUsbOpenCont = g_usbLib.m_pfnUsbOpenCont;
    m_pfnUsbOpenBulk = g_usbLib.m_pfnUsbOpenBulk;
    g_trace = this;
    // An entry point that is not bound stays unbound: the link treats it so.
    if (m_pfnSetVenderID != nullptr) g_usbLib.m_pfnSetVenderID = TracedSetVenderID;
    if (m_pfnSetProductID != nullptr) g_usbLib.m_pfnSetProductID = TracedSetProductID;
    if (m_pfnUsbOpenCont != nullptr) g_usbLib.m_pfnUsbOpenCont = TracedUsbOpenCont;
    if (m_pfnUsbOpenBulk != nullptr) g_usbLib.m_pfnUsbOpenBulk = TracedUsbOpenBulk;
    m_previousTap = SetExchangeTap(this);
    m_started = true;
}

void WireTrace::Stop() {
    // Without this test, a Stop with no Start would put null pointers into g_usbLib.
    if (m_started) {
        SetExchangeTap(m_previousTap);
        g_usbLib.m_pfnSetVenderID = m_pfnSetVenderID;
        g_usbLib.m_pfnSetProductID = m_pfnSetProductID;
        g_usbLib.m_pfnUsbOpenCont = m_pfnUsbOpenCont;
        g_usbLib.m_pfnUsbOpenBulk = m_pfnUsbOpenBulk;
        g_trace = nullptr;
        m_started = false;
    }
}

bool WireTrace::Close() {
    // The exchange clears m_file first, so a second Close does not close it again. An earlier
    // failure still makes the result false.
    if (m_file != nullptr && std::fclose(std::exchange(m_file, nullptr)) != 0) {
        m_error = std::strerror(errno);
    }
    return m_error.empty();
}

void WireTrace::Add(const std::string& text, const std::vector<BYTE>& bytes) {
    if (!IsRecording()) {
        return;
    }
    const DWORD elapsed = GetTickCount() - m_startTick;
    Put(trace::FormatTraceLine(static_cast<double>(elapsed), text, bytes));
}

void WireTrace::OnWrite(const BYTE* request, DWORD length, DWORD moved) {
    const CommandLayout* command = RecogniseRequest(request, length);
    // Remembered for OnRead, which is given no request to name its line by.
    m_lastCommand = command != nullptr ? command->name : "?";
    const std::vector<BYTE> bytes(request, request + length);
    // Nothing moved of a non-empty request is "fail"; 5 of 8 bytes is "5/8", with all 8 bytes
    // still listed.
    const std::string count =
        moved == 0 && length != 0 ? "fail" : std::to_string(moved) + "/" + std::to_string(length);
    Add("write " + m_lastCommand + " " + count, bytes);
}

void WireTrace::OnRead(const BYTE* reply, DWORD length, DWORD moved) {
    if (moved == 0 && length != 0) {
        Add("read " + m_lastCommand + " fail");
        return;
    }
    // Only the bytes that arrived are copied: 8 of 64 gives "8/64" and 8 bytes, as the rest of the
    // buffer is no part of the reply.
    Add("read " + m_lastCommand + " " + std::to_string(moved) + "/" + std::to_string(length),
        std::vector<BYTE>(reply, reply + moved));
}

}  // namespace record
