// A record of everything that crosses the interface library, in order.
// Others (a test's virtual clock, the headless UI) may add their own events.
#pragma once

#include "platform/platform.h"

#include <functional>
#include <string>
#include <vector>

namespace sim {

struct Event {
    enum class Kind { Call, Write, Read, Close, Sleep, Box, Note };
    Kind kind;
    std::string text;           // one readable line, see Timeline::Add* below
    std::vector<BYTE> bytes;    // bytes written or read, when any
};

class Timeline {
public:
    void Add(Event event);

    // Canonical lines:
    //   Call   "SetVenderID(0x1209) -> 1" (IDs in upper-case hex), "SetProductID(0x0001, 1)",
    //          "UsbOpenCont(0, 0) -> ok" / "-> fail",
    //          "UsbOpenBulk(PIPE00, 0) -> ok" / "-> fail",
    //          "UsbOpenBulk(null, 0) -> fail", "UsbDeviceIoControl(<code>) -> fail"
    //   Write  "write vM 4/4" (command name, bytes moved / asked), "write ? 3/3"
    //          (a request that matches no command), "write GD0 fail"
    //   Read   "read GD0 72/72" (bytes delivered / asked), "read a67C 11/12",
    //          "read a67C fail" (named after the reply, or after the last
    //          request when none is queued; "?" before any request)
    //   Close  "close PIPE00 0", "close PIPE01 0", "close cont 0"
    //   Sleep  "sleep 500"
    // A Write event carries the bytes the caller passed, a Read event the
    // bytes delivered.
    void AddCall(std::string text) { Add({Event::Kind::Call, std::move(text), {}}); }
    void AddSleep(DWORD ms) { Add({Event::Kind::Sleep, "sleep " + std::to_string(ms), {}}); }
    void AddNote(std::string text) { Add({Event::Kind::Note, std::move(text), {}}); }

    const std::vector<Event>& Events() const { return m_events; }
    std::vector<std::string> Lines() const;
    // Lines of the given kinds only.
    std::vector<std::string> Lines(std::initializer_list<Event::Kind> kinds) const;
    // Bytes of every write, in order.
    std::vector<std::vector<BYTE>> Writes() const;
    void Clear() { m_events.clear(); }

    // Called for every event as it is added (a trace file, for instance).
    void SetSink(std::function<void(const Event&)> sink) { m_sink = std::move(sink); }

    // "1B 45 57 55"
    static std::string Hex(const std::vector<BYTE>& bytes);

private:
    std::vector<Event> m_events;
    std::function<void(const Event&)> m_sink;
};

}  // namespace sim
