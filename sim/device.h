// What the simulated interface libraries serve: the printer model, or the
// replay of a recorded session. Results as the exports give them.
#pragma once

#include "platform/platform.h"
#include "sim/timeline.h"

#include <vector>

namespace sim {

enum class OpenKind { Cont, Pipe00, Pipe01 };

class Device {
public:
    virtual ~Device() = default;

    virtual DWORD SetVenderID(WORD vendorId) = 0;
    virtual DWORD SetProductID(const WORD* productIds, DWORD count) = 0;
    virtual bool OpenCont(DWORD index, DWORD reserved = 0) = 0;
    virtual bool OpenBulk(const char* pipeName, DWORD index) = 0;
    virtual void Close(OpenKind kind, DWORD index) = 0;

    // The wire: one request per write, one reply per read.
    struct WriteResult {
        bool ok;
        DWORD written;
        // The length of the reply the request asks for, what its reader asks
        // for, also when a fault keeps the reply from coming; 0 when the
        // request has no reply, or the write failed or was short.
        DWORD replyLength;
    };
    virtual WriteResult Write(DWORD index, const BYTE* data, DWORD length) = 0;

    struct ReadResult {
        bool ok;                   // false: a failed read
        std::vector<BYTE> bytes;   // never longer than the length asked
    };
    virtual ReadResult Read(DWORD index, DWORD length) = 0;

    // Whether a reply waits to be read.
    virtual bool ReplyQueued() const = 0;
    // Still on the bus (false once unplugged).
    virtual bool Connected() const = 0;
    // Connected and not in the absence that follows a restart.
    virtual bool Present() const = 0;
    // How long a reply takes, for the libraries that wait it.
    virtual DWORD ReplyDelayMs() const = 0;
    virtual Timeline* GetTimeline() const = 0;
};

}  // namespace sim
