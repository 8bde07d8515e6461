#include "wire_rules.h"

#include <cstring>

namespace fuzz {

namespace {

struct Layout {
    Cmd cmd;
    const char* name;
    BYTE bytes[16];
    DWORD fixed;     // bytes that are always the same
    DWORD length;    // whole request
    DWORD reply;
};

// Of vM only the escape and the letters are fixed; a60E carries its values
// after the fourteen fixed bytes.
const Layout kLayouts[] = {
    {Cmd::EWU, "EWU", {0x1B, 0x45, 0x57, 0x55}, 4, 4, 0},
    {Cmd::GD0, "GD0", {0x1B, 0x47, 0x44, 0x30, 0x05, 0x15, 0x1A, 0x1E, 0x2A, 0x65}, 10, 10, 72},
    {Cmd::VM, "vM", {0x1B, 0x76, 0x4D}, 3, 4, 6},
    {Cmd::A69C, "a69C", {0x1B, 0x61, 0x36, 0x39, 0x43, 0x00}, 6, 6, 6},
    {Cmd::A67C, "a67C", {0x1B, 0x61, 0x36, 0x37, 0x43, 0x00}, 6, 6, 12},
    {Cmd::A60E, "a60E",
     {0x1B, 0x61, 0x36, 0x30, 0x45, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x02, 0xB8}, 14, 22, 6},
    {Cmd::A66E, "a66E",
     {0x1B, 0x61, 0x36, 0x36, 0x45, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x02, 0xB8}, 14, 14, 22},
    {Cmd::Reboot, "BREBOOT-PRINTER", {0x1B, 'B', 'R', 'E', 'B', 'O', 'O', 'T', '-', 'P', 'R', 'I', 'N', 'T', 'E', 'R'},
     16, 16, 0},
};

const Layout* Find(Cmd cmd) {
    for (const Layout& layout : kLayouts) {
        if (layout.cmd == cmd) {
            return &layout;
        }
    }
    return nullptr;
}

}  // namespace

const char* CmdName(Cmd cmd) {
    const Layout* layout = Find(cmd);
    return layout != nullptr ? layout->name : "unknown";
}

Request Recognise(const BYTE* data, DWORD length) {
    Request request;
    for (const Layout& layout : kLayouts) {
        if (length == layout.length && std::memcmp(data, layout.bytes, layout.fixed) == 0) {
            request.cmd = layout.cmd;
        }
    }
    if (request.cmd == Cmd::VM) {
        request.vmMode = data[3];
    } else if (request.cmd == Cmd::A60E) {
        for (int i = 0; i < 4; ++i) {
            request.values[i] = static_cast<WORD>(data[14 + 2 * i] | data[15 + 2 * i] << 8);
        }
    }
    return request;
}

DWORD ReplyLength(Cmd cmd) {
    const Layout* layout = Find(cmd);
    return layout != nullptr ? layout->reply : 0;
}

bool HasStatusSignature(const BYTE* reply) {
    return reply[0] == 0xE4 && reply[1] == 'G' && reply[2] == 'D' && reply[3] == '0';
}

bool StatusBusy(const BYTE* reply) { return reply[7] != 0; }

bool StatusFitForAdjustment(const BYTE* reply) {
    return (reply[4] == 0x21 || reply[4] == 0x28) && reply[5] == 0x00 && reply[6] == 0x00 &&
           reply[14] == 0xFF && reply[15] == 0xFF && (reply[34] & 0x01) != 0 &&
           (reply[38] & 0x20) != 0 && (reply[39] & 0x02) == 0 && (reply[57] & 0x01) == 0;
}

void MakeStatusFit(BYTE* reply, bool status2800) {
    reply[0] = 0xE4;
    reply[1] = 'G';
    reply[2] = 'D';
    reply[3] = '0';
    reply[4] = status2800 ? 0x28 : 0x21;
    reply[5] = 0x00;
    reply[6] = 0x00;
    reply[7] = 0x00;
    reply[14] = 0xFF;
    reply[15] = 0xFF;
    reply[34] = static_cast<BYTE>(reply[34] | 0x01);
    reply[38] = static_cast<BYTE>(reply[38] | 0x20);
    reply[39] = static_cast<BYTE>(reply[39] & ~0x02);
    reply[57] = static_cast<BYTE>(reply[57] & ~0x01);
}

void BreakStatusRule(BYTE* reply, int rule) {
    switch (rule) {
    case 0: reply[5] = 0x01; break;          // status word 21 01 / 28 01
    case 1: reply[6] = 0x01; break;
    case 2: reply[15] = 0xFE; break;
    case 3: reply[34] = static_cast<BYTE>(reply[34] & ~0x01); break;
    case 4: reply[38] = static_cast<BYTE>(reply[38] & ~0x20); break;
    case 5: reply[39] = static_cast<BYTE>(reply[39] | 0x02); break;
    default: reply[57] = static_cast<BYTE>(reply[57] | 0x01); break;
    }
}

WORD SensorValue(const BYTE* reply, int i) {
    return static_cast<WORD>(reply[6 + 2 * i] << 8 | reply[7 + 2 * i]);
}

void SetSensorValue(BYTE* reply, int i, WORD value) {
    reply[6 + 2 * i] = static_cast<BYTE>(value >> 8);
    reply[7 + 2 * i] = static_cast<BYTE>(value);
}

WORD StoredValue(const BYTE* reply, int i) {
    return static_cast<WORD>(reply[14 + 2 * i] | reply[15 + 2 * i] << 8);
}

void SetStoredValue(BYTE* reply, int i, WORD value) {
    reply[14 + 2 * i] = static_cast<BYTE>(value);
    reply[15 + 2 * i] = static_cast<BYTE>(value >> 8);
}

bool WaitOver(DWORD start, DWORD now, DWORD limit) {
    return now < start || now - start >= limit;
}

}  // namespace fuzz
