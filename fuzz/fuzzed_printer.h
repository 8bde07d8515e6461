// The interface library and a printer whose every answer comes from the
// fuzz input: which devices open, each write's and read's result, length
// and delay, and the content of the replies. It records every exchange for
// the checks that follow the run, and fails at once on what no tool may do
// (an unknown request, I/O on a closed or foreign handle, a read with no
// reply due, a second close, I/O while START is enabled).
//
// Input, read from the front (past its end, bytes read as 0):
//   bus byte      bits 0-1: printers attached (0 to 3)
//   fault byte    bit 0/1: SetVenderID refuses its first/second call;
//                 bits 2-4: at the count, device 0's control handle, PIPE00,
//                 PIPE01 do not open; bits 5-6: at the second open (Open),
//                 device 0's PIPE00, PIPE01 do not; bit 7: device 1's
//                 PIPE01 does not open at the count
//   then one record per request written, in the order the tool writes:
//     control     bits 0-1 the write: 0 whole, 1 fails, 2 short, 3 reports
//                 more than asked; bits 2-4 the read: 0-3 whole, 4 fails,
//                 5 no reply (fails after 2000 ms), 6 short, 7 reports more;
//                 bit 5: a delay byte follows; bit 6: content follows
//     [count]     for a short or long write: its count
//     [count]     for a short or long read: its count
//     [delay]     low nibble x 50 ms before the write returns, high nibble
//                 x 150 ms before the read returns
//     [content]   GD0: kind byte (bits 0-2: 0 fit, 1 busy, 2 fit but rule
//                 bits 3-5 broken, 3 bad signature byte bits 3-4, 4 bytes
//                 4-71 follow, 5-7 all 72 bytes follow), then for kinds 0-3
//                 a filler seed; a67C: 0 six value bytes follow, 1 no
//                 reading (FFFF x3), 2 sensor fault (8080 x3), else the
//                 default; a66E: 1 eight value bytes follow, else the
//                 values last written
//   Once the input is used up, each command repeats its last record; a
//   command without one is answered in full, at once, with a fit status,
//   the reading 300 400 500 and the values last written.
#pragma once

#include "byte_reader.h"
#include "fuzz_clock.h"
#include "wire_rules.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fuzz {

enum class Role { Control, Out, In };

// Which opens succeed: a pure function of the call, so that the expected
// count does not depend on how the tool orders its calls.
struct LibraryPlan {
    int printers = 0;
    BYTE faults = 0;

    bool VendorAccepted(int call) const;                        // call from 1
    bool Opens(Role role, DWORD index, int occurrence) const;   // occurrence from 1
    // What the tool must conclude: consecutive devices from 0 whose three
    // handles open at the count; whether the pipe pair opens after it.
    int PrinterCount() const;
    bool PipesOpen() const;
};

struct Exchange {
    Request request;
    bool startEnabled = false;   // START's state when the request was written
    DWORD writeBegin = 0;
    DWORD writeEnd = 0;
    bool writeWhole = false;     // returned success with the whole length
    bool readAttempted = false;
    DWORD readBegin = 0;
    DWORD readEnd = 0;
    bool readWhole = false;
    BYTE reply[kLongestReply] = {};   // the reply as the printer meant it

    bool Succeeded() const { return writeWhole && (ReplyLength(request.cmd) == 0 || readWhole); }
    DWORD End() const { return readAttempted ? readEnd : writeEnd; }
};

class FuzzedPrinter {
public:
    // `startEnabled` tells START's state, checked at every library call.
    FuzzedPrinter(ByteReader& input, FuzzClock& clock, std::function<bool()> startEnabled);
    ~FuzzedPrinter();
    FuzzedPrinter(const FuzzedPrinter&) = delete;
    FuzzedPrinter& operator=(const FuzzedPrinter&) = delete;

    const LibraryPlan& Plan() const { return m_plan; }
    const std::vector<Exchange>& Exchanges() const { return m_exchanges; }
    // Every handle handed out was closed exactly once.
    void CheckAllClosedOnce() const;
    std::string Describe() const;

    // The five exports and the handle operations land here.
    DWORD SetVenderID(WORD vendorId);
    DWORD SetProductID(const WORD* ids, DWORD count);
    HANDLE Open(Role role, DWORD index);
    int Write(HANDLE handle, const void* data, DWORD length, DWORD* written);
    int Read(HANDLE handle, void* buffer, DWORD length, DWORD* read);
    void Close(HANDLE handle);

private:
    struct Handle;
    struct Behaviour {
        BYTE writeMode = 0;
        BYTE writeCount = 0;
        BYTE readMode = 0;
        BYTE readCount = 0;
        DWORD writeDelay = 0;
        DWORD readDelay = 0;
        bool echoStored = true;   // a66E: answer with the values last written
        BYTE reply[kLongestReply] = {};
    };

    Behaviour DefaultBehaviour(Cmd cmd) const;
    Behaviour NextBehaviour(Cmd cmd);
    void ReadContent(Cmd cmd, Behaviour& b);
    Handle* Use(HANDLE handle, Role role, const char* what);
    void CheckStartDisabled(const char* what) const;

    ByteReader& m_input;
    FuzzClock& m_clock;
    std::function<bool()> m_startEnabled;
    LibraryPlan m_plan;
    int m_vendorCalls = 0;
    std::vector<std::unique_ptr<Handle>> m_handles;
    std::vector<Exchange> m_exchanges;
    std::vector<Behaviour> m_current;              // behaviour of each exchange
    std::unique_ptr<Behaviour> m_last[kCmdCount];  // last record of each command
    WORD m_stored[4] = {};                         // values of the last whole a60E
};

}  // namespace fuzz
