// --trace: every call into the interface library and every transfer of a
// command, one line each in the simulated library's trace format, with the
// milliseconds since the trace began. The library's entry points in
// g_usbLib are routed through the trace while it runs.
#pragma once

#include "link/usb_lib_binding.h"
#include "protocol/exchange_tap.h"

#include <cstdio>
#include <string>
#include <vector>

namespace diag {

class WireTrace : public CExchangeTap {
public:
    WireTrace() = default;
    ~WireTrace() override;
    WireTrace(const WireTrace&) = delete;
    WireTrace& operator=(const WireTrace&) = delete;

    // Creates the file and writes `header` (comment lines); false, with
    // Error() set, when the file cannot be written.
    bool Open(const std::string& path, const std::string& header);
    bool IsOpen() const { return m_file != nullptr; }
    // Routes g_usbLib and the transfers through the trace; one trace at a time.
    void Start();
    // Puts g_usbLib back as it was and closes the file; false when a write,
    // a flush or the close failed (the first failure ends the file).
    bool Stop();
    // The system's reason for the first failure; "" while there is none.
    const std::string& Error() const { return m_error; }

    void OnWrite(const BYTE* request, DWORD length, DWORD moved) override;
    void OnRead(const BYTE* reply, DWORD length, DWORD moved) override;

    // One line: the event's text and its bytes.
    void Add(const std::string& text, const std::vector<BYTE>& bytes = {});

    // The library's own entry points, which the trace calls through.
    PFN_SetVenderID m_pfnSetVenderID = nullptr;
    PFN_SetProductID m_pfnSetProductID = nullptr;
    PFN_UsbOpenCont m_pfnUsbOpenCont = nullptr;
    PFN_UsbOpenBulk m_pfnUsbOpenBulk = nullptr;

private:
    // Writes and flushes `text`; the first failure closes the file.
    void Put(const std::string& text);
    void Fail();

    std::FILE* m_file = nullptr;
    std::string m_error;
    DWORD m_startTick = 0;
    bool m_started = false;
    CExchangeTap* m_previousTap = nullptr;
    std::string m_lastCommand = "?";
};

}  // namespace diag
