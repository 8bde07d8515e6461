// The protocol as the printer sees it, written from the wire layouts and
// kept apart from the tool's own code, so that the fuzz checks judge the
// tool by the wire and not by restating it.
#pragma once

#include "platform/platform.h"

#include <cstddef>

namespace fuzz {

enum class Cmd { EWU, GD0, VM, A69C, A67C, A60E, A66E, Reboot, Unknown };
// The known commands: those before Unknown.
constexpr int kCmdCount = static_cast<int>(Cmd::Unknown);

const char* CmdName(Cmd cmd);

struct Request {
    Cmd cmd = Cmd::Unknown;
    int vmMode = -1;          // vM: the mode byte
    WORD values[4] = {};      // a60E: the four values, low byte first on the wire
};

Request Recognise(const BYTE* data, DWORD length);

// Length of the command's reply; 0 for a command without one.
DWORD ReplyLength(Cmd cmd);

constexpr DWORD kStatusLength = 72;
constexpr DWORD kLongestReply = 72;

// The GD0 reply, on its raw bytes.
bool HasStatusSignature(const BYTE* reply);
bool StatusBusy(const BYTE* reply);           // byte 7 not 0
bool StatusFitForAdjustment(const BYTE* reply);

// Makes a status reply fit for adjustment, keeping the bytes that no rule
// looks at; `status2800` picks 28 00 over 21 00 in bytes 4 and 5.
void MakeStatusFit(BYTE* reply, bool status2800);
// The seven rules of the fit state; BreakStatusRule breaks rule `rule`
// (0..6) of a fit reply and nothing else.
constexpr int kStatusRules = 7;
void BreakStatusRule(BYTE* reply, int rule);

// a67C reply: value i (0..2), high byte first from byte 6.
WORD SensorValue(const BYTE* reply, int i);
void SetSensorValue(BYTE* reply, int i, WORD value);
// a66E reply: value i (0..3), low byte first from byte 14.
WORD StoredValue(const BYTE* reply, int i);
void SetStoredValue(BYTE* reply, int i, WORD value);

// The targets the tool writes, and its time-outs.
constexpr WORD kTargets[4] = {1230, 922, 1254, 1338};
constexpr DWORD kReadyTimeoutMs = 20000;
constexpr DWORD kStatusPauseMs = 50;
constexpr DWORD kPollPauseMs = 500;
constexpr DWORD kReadBackPauseMs = 1000;

// A wait that began at tick `start` is over at tick `now`: the limit has
// passed, or the 32-bit tick counter has wrapped since.
bool WaitOver(DWORD start, DWORD now, DWORD limit);

}  // namespace fuzz
