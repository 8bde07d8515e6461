// The trace of a run: every call into the interface library and every
// transfer of a command, one line each in the simulated library's trace
// format, with the milliseconds since the trace began, between a header and
// a footer of facts. It goes to a file (--trace), into memory for the run's
// record, or both. The library's entry points in g_usbLib are routed
// through the trace while it runs.
#pragma once

#include "link/usb_lib_binding.h"
#include "protocol/exchange_tap.h"

#include <cstdio>
#include <string>
#include <vector>

namespace record {

class WireTrace : public CExchangeTap {
public:
    WireTrace() = default;
    ~WireTrace() override;
    WireTrace(const WireTrace&) = delete;
    WireTrace& operator=(const WireTrace&) = delete;

    // The kept text stops growing here; later lines are only counted.
    static constexpr std::size_t kKeptLimit = 1024 * 1024;

    // Creates the file and writes `firstLine` to it (a comment, so that a
    // file that cannot take even that is known at once); false, with
    // Error() set, when it cannot be written.
    bool Open(const std::string& path, const std::string& firstLine);
    bool IsOpen() const { return m_file != nullptr; }
    // Keeps the text in memory as well (Kept()).
    void KeepInMemory() { m_keep = true; }
    bool IsRecording() const { return m_file != nullptr || m_keep; }
    // Comment lines before the events, and after them.
    void Header(const std::string& lines);
    void Footer(const std::string& lines);
    // What was kept, with a last comment line when lines were left out.
    std::string Kept() const;
    // Routes g_usbLib and the transfers through the trace; one trace at a time.
    void Start();
    // Puts g_usbLib back as it was.
    void Stop();
    // Closes the file; false when a write, a flush or the close failed (the
    // first failure ends the file).
    bool Close();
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
    bool m_keep = false;
    std::string m_kept;
    std::size_t m_leftOut = 0;
    std::string m_error;
    DWORD m_startTick = 0;
    bool m_started = false;
    CExchangeTap* m_previousTap = nullptr;
    std::string m_lastCommand = "?";
};

}  // namespace record
