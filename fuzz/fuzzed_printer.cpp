/*
 * Answers the USB library's calls from the fuzz input. The constructor points g_usbLib at free
 * functions; these and the handle operations forward to the one live FuzzedPrinter through
 * g_printer. A write on PIPE00 recognises the request, draws a behaviour from the input and
 * appends an exchange; the read on PIPE01 that must follow, if a reply is due, answers from that
 * last exchange. Delays advance the virtual clock instead of waiting. Input bytes are consumed in
 * call order, so changing when or how many are read changes the meaning of existing inputs.
 */
#include "fuzzed_printer.h"

#include "fuzz_check.h"
#include "link/usb_lib_binding.h"
#include "platform/handle_object.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

namespace fuzz {

namespace {

// Far more exchanges than any bounded run makes.
constexpr std::size_t kMaxExchanges = 400;
constexpr DWORD kNoReplyMs = 2000;

// Only one printer can be live at a time: the destructor resets this and the library pointers to
// null and does not restore earlier values.
FuzzedPrinter* g_printer = nullptr;

FuzzedPrinter& Current() {
    FUZZ_REQUIRE(g_printer != nullptr, "the library was called with no printer set up");
    return *g_printer;
}

int HandleWrite(HANDLE self, const void* data, DWORD length, DWORD* written) {
    return Current().Write(self, data, length, written);
}
int HandleRead(HANDLE self, void* buffer, DWORD length, DWORD* read) {
    return Current().Read(self, buffer, length, read);
}
void HandleClose(HANDLE self) { Current().Close(self); }

const HostPortHandleOps kOps = {HandleWrite, HandleRead, HandleClose};

DWORD WINAPI FuzzSetVenderID(WORD vendorId) { return Current().SetVenderID(vendorId); }
DWORD WINAPI FuzzSetProductID(WORD* ids, DWORD count) { return Current().SetProductID(ids, count); }
HANDLE WINAPI FuzzUsbOpenCont(DWORD index, DWORD) { return Current().Open(Role::Control, index); }
HANDLE WINAPI FuzzUsbOpenBulk(LPCSTR pipe, DWORD index) {
    FUZZ_REQUIRE(pipe != nullptr && (std::strcmp(pipe, "PIPE00") == 0 || std::strcmp(pipe, "PIPE01") == 0),
            std::string("UsbOpenBulk of an unknown pipe ") + (pipe != nullptr ? pipe : "(null)"));
    return Current().Open(std::strcmp(pipe, "PIPE00") == 0 ? Role::Out : Role::In, index);
}
BOOL WINAPI FuzzUsbDeviceIoControl(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPVOID) {
    // Fail does not return, so no result is needed.
    Fail("UsbDeviceIoControl called; the tool never needs it");
}

const char* RoleName(Role role) {
    switch (role) {
    case Role::Control: return "control";
    case Role::Out: return "PIPE00";
    default: return "PIPE01";
    }
}

std::string Hex(const BYTE* data, DWORD length) {
    std::string text;
    // Two digits, a space and the terminating zero.
    char byte[4];
    for (DWORD i = 0; i < length; ++i) {
        std::snprintf(byte, sizeof byte, "%02X ", data[i]);
        text += byte;
    }
    return text;
}

// Bytes that no rule looks at, from a seed.
void Fill(BYTE* out, DWORD length, BYTE seed) {
    // A linear congruential generator, so equal seeds give equal bytes. Bits 16-23 are taken
    // because the low bits of such a sequence repeat after short periods. Seed 1 gives x =
    // 1103527590 and the first byte C6.
    DWORD x = seed;
    for (DWORD i = 0; i < length; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<BYTE>(x >> 16);
    }
}

}  // namespace

struct FuzzedPrinter::Handle {
    HostPortHandle base;
    Role role;
    DWORD index;
    // -1: the open failed and no handle was given out; 0: open; 1: closed.
    int closes;
};

// ---- The plan of the library ----

bool LibraryPlan::VendorAccepted(int call) const {
    if (call == 1) return (faults & 0x01) == 0;
    if (call == 2) return (faults & 0x02) == 0;
    return true;
}

bool LibraryPlan::Opens(Role role, DWORD index, int occurrence) const {
    if (index >= static_cast<DWORD>(printers)) {
        return false;
    }
    // Each fault bit covers one particular open; opens that match none of these cases succeed,
    // such as a third open of PIPE00 on an attached device.
    if (index == 0 && occurrence == 1) {
        const BYTE bit = role == Role::Control ? 0x04 : role == Role::Out ? 0x08 : 0x10;
        return (faults & bit) == 0;
    }
    if (index == 0 && occurrence == 2 && role != Role::Control) {
        return (faults & (role == Role::Out ? 0x20 : 0x40)) == 0;
    }
    if (index == 1 && occurrence == 1 && role == Role::In) {
        return (faults & 0x80) == 0;
    }
    return true;
}

// Counting stops at the first device that does not open fully. With 3 printers and fault byte
// 0x80, device 1's PIPE01 fails, so the result is 1 although device 2 would open. The loop ends
// because Opens refuses every index from `printers` up.
int LibraryPlan::PrinterCount() const {
    if (!VendorAccepted(1)) {
        return 0;
    }
    int count = 0;
    while (Opens(Role::Control, static_cast<DWORD>(count), 1) &&
           Opens(Role::Out, static_cast<DWORD>(count), 1) && Opens(Role::In, static_cast<DWORD>(count), 1)) {
        ++count;
    }
    return count;
}

// Holds for a run whose count has already used up the first SetVenderID call and the first open of
// each of device 0's pipes. With no printer attached it is false.
bool LibraryPlan::PipesOpen() const {
    return VendorAccepted(2) && Opens(Role::Out, 0, 2) && Opens(Role::In, 0, 2);
}

// ---- The printer ----

FuzzedPrinter::FuzzedPrinter(ByteReader& input, FuzzClock& clock, std::function<bool()> startEnabled)
    : m_input(input), m_clock(clock), m_startEnabled(std::move(startEnabled)) {
    // Separate statements keep the order of the input: bus byte, then fault byte. The reader and
    // the clock are held by reference and must outlive this object.
    m_plan.printers = input.Byte() & 0x03;
    m_plan.faults = input.Byte();
    g_printer = this;
    g_usbLib.m_pfnSetVenderID = FuzzSetVenderID;
    g_usbLib.m_pfnSetProductID = FuzzSetProductID;
    g_usbLib.m_pfnUsbOpenCont = FuzzUsbOpenCont;
    g_usbLib.m_pfnUsbOpenBulk = FuzzUsbOpenBulk;
    g_usbLib.m_pfnUsbDeviceIoControl = FuzzUsbDeviceIoControl;
}

// Handles must be closed before this runs: a later close reaches Current() with no printer and
// fails the check there.
FuzzedPrinter::~FuzzedPrinter() {
    g_usbLib.m_pfnSetVenderID = nullptr;
    g_usbLib.m_pfnSetProductID = nullptr;
    g_usbLib.m_pfnUsbOpenCont = nullptr;
    g_usbLib.m_pfnUsbOpenBulk = nullptr;
    g_usbLib.m_pfnUsbDeviceIoControl = nullptr;
    g_printer = nullptr;
}

void FuzzedPrinter::CheckStartDisabled(const char* what) const {
    FUZZ_REQUIRE(!m_startEnabled(), std::string("START is enabled during the run, at ") + what);
}

DWORD FuzzedPrinter::SetVenderID(WORD vendorId) {
    CheckStartDisabled("SetVenderID");
    FUZZ_REQUIRE(vendorId == PRINTER_VENDOR_ID, "SetVenderID with a vendor other than the printer's");
    // Incremented first, so the plan sees the first call as 1.
    return m_plan.VendorAccepted(++m_vendorCalls) ? 1 : 0;
}

DWORD FuzzedPrinter::SetProductID(const WORD* ids, DWORD count) {
    CheckStartDisabled("SetProductID");
    FUZZ_REQUIRE(ids != nullptr && count == 1 && ids[0] == PRINTER_PRODUCT_ID,
            "SetProductID without exactly the printer's product");
    return 1;
}

HANDLE FuzzedPrinter::Open(Role role, DWORD index) {
    CheckStartDisabled("an open");
    int occurrence = 1;
    for (const std::unique_ptr<Handle>& h : m_handles) {
        // With fault byte 0x08 the first open of device 0's PIPE00 fails but stays in the list, so
        // the next one is occurrence 2, which bit 5 governs, and it succeeds.
        occurrence += h->role == role && h->index == index ? 1 : 0;
    }
    // Failed opens count too: remember them as handles that need no close.
    m_handles.push_back(std::make_unique<Handle>(Handle{{&kOps}, role, index, 0}));
    if (!m_plan.Opens(role, index, occurrence)) {
        // Use and Close skip negative entries, and CheckAllClosedOnce accepts them.
        m_handles.back()->closes = -1;
        return INVALID_HANDLE_VALUE;
    }
    // The HANDLE is the address of `base`. Each Handle has its own allocation, so the address
    // stays valid while the vector grows.
    return &m_handles.back()->base;
}

// Closed handles stay in the list, which lets this tell use after close from a handle never given
// out. Only device 0 may carry I/O, and only in the direction of its pipe.
FuzzedPrinter::Handle* FuzzedPrinter::Use(HANDLE handle, Role role, const char* what) {
    for (const std::unique_ptr<Handle>& h : m_handles) {
        if (&h->base == handle && h->closes >= 0) {
            FUZZ_REQUIRE(h->closes == 0, std::string(what) + " on a closed handle");
            FUZZ_REQUIRE(h->role == role && h->index == 0,
                    std::string(what) + " on the " + RoleName(h->role) + " handle of device " +
                        std::to_string(h->index));
            return h.get();
        }
    }
    Fail(std::string(what) + " on a handle the library never gave out");
}

void FuzzedPrinter::Close(HANDLE handle) {
    for (const std::unique_ptr<Handle>& h : m_handles) {
        if (&h->base == handle && h->closes >= 0) {
            ++h->closes;
            FUZZ_REQUIRE(h->closes == 1, std::string("the ") + RoleName(h->role) + " handle of device " +
                                        std::to_string(h->index) + " closed twice");
            return;
        }
    }
    Fail("close of a handle the library never gave out");
}

void FuzzedPrinter::CheckAllClosedOnce() const {
    for (const std::unique_ptr<Handle>& h : m_handles) {
        // Only 0 is wrong here: -1 is a failed open, and a second close has already failed in
        // Close.
        FUZZ_REQUIRE(h->closes != 0, std::string("the ") + RoleName(h->role) + " handle of device " +
                                    std::to_string(h->index) + " was never closed");
    }
}

// The untouched members mean a whole write and a whole read without delay. The reply to a66E stays
// zero here because Write fills in the stored values.
FuzzedPrinter::Behaviour FuzzedPrinter::DefaultBehaviour(Cmd cmd) const {
    Behaviour b;
    if (cmd == Cmd::GD0) {
        MakeStatusFit(b.reply, false);
    } else if (cmd == Cmd::A67C) {
        SetSensorValue(b.reply, 0, 300);
        SetSensorValue(b.reply, 1, 400);
        SetSensorValue(b.reply, 2, 500);
    }
    return b;
}

void FuzzedPrinter::ReadContent(Cmd cmd, Behaviour& b) {
    if (cmd != Cmd::GD0 && cmd != Cmd::A67C && cmd != Cmd::A66E) {
        return;   // no content that anyone looks at
    }
    // If the input ends before this byte, the kind reads as 0, and the bytes that kind asks for
    // are zeros too.
    const BYTE kind = m_input.Byte();
    switch (cmd) {
    case Cmd::GD0:
        if ((kind & 7) >= 5) {
            m_input.Bytes(b.reply, kStatusLength);
        } else if ((kind & 7) == 4) {
            MakeStatusFit(b.reply, false);
            // Bytes 0-3 keep what MakeStatusFit put there, so only the rest is up to the input.
            m_input.Bytes(b.reply + 4, kStatusLength - 4);
        } else {
            const BYTE seed = m_input.Byte();
            // The filler covers the whole reply, so it must come before MakeStatusFit, whose
            // values it would otherwise overwrite.
            Fill(b.reply, kStatusLength, seed);
            MakeStatusFit(b.reply, (seed & 1) != 0);
            if ((kind & 7) == 1) {
                // The | 1 keeps byte 7 nonzero, and so the printer busy, even for seed 0.
                b.reply[7] = static_cast<BYTE>(seed | 1);
            } else if ((kind & 7) == 2) {
                // Kind 0x1A has low bits 2 and 0x1A >> 3 = 3, so it selects rule 3, modulo
                // kStatusRules.
                BreakStatusRule(b.reply, (kind >> 3) % kStatusRules);
            } else if ((kind & 7) == 3) {
                // Kind 0x13 has low bits 3 and (0x13 >> 3) & 3 = 2, so it flips the lowest bit of
                // byte 2.
                b.reply[(kind >> 3) & 3] ^= 0x01;
            }
        }
        break;
    case Cmd::A67C:
        if (kind == 0) {
            m_input.Bytes(b.reply + 6, 6);
        } else if (kind == 1 || kind == 2) {
            for (int i = 0; i < 3; ++i) {
                SetSensorValue(b.reply, i, kind == 1 ? 0xFFFF : 0x8080);
            }
        }
        break;
    case Cmd::A66E:
        if (kind == 1) {
            // Without this, Write would replace the eight bytes read here with the stored values.
            b.echoStored = false;
            m_input.Bytes(b.reply + 14, 8);
        }
        break;
    default:
        break;
    }
}

FuzzedPrinter::Behaviour FuzzedPrinter::NextBehaviour(Cmd cmd) {
    std::unique_ptr<Behaviour>& last = m_last[static_cast<int>(cmd)];
    // Tested only at the start of a record: one that the input cuts short is completed with zeros
    // and becomes the command's last record.
    if (m_input.Empty()) {
        return last != nullptr ? *last : DefaultBehaviour(cmd);
    }
    Behaviour b = DefaultBehaviour(cmd);
    const BYTE control = m_input.Byte();
    // Control 0x3A gives write mode 2 and read mode 6 with bit 5 set, so a write count, a read
    // count and a delay byte follow, in that order.
    b.writeMode = control & 0x03;
    b.readMode = (control >> 2) & 0x07;
    if (b.writeMode >= 2) b.writeCount = m_input.Byte();
    if (b.readMode >= 6) b.readCount = m_input.Byte();
    if ((control & 0x20) != 0) {
        const BYTE delay = m_input.Byte();
        // Delay byte 0x23 gives 3 x 50 = 150 ms for the write and 2 x 150 = 300 ms for the read.
        b.writeDelay = (delay & 0x0Fu) * 50u;
        b.readDelay = (delay >> 4) * 150u;
    }
    if ((control & 0x40) != 0) {
        ReadContent(cmd, b);
    }
    last = std::make_unique<Behaviour>(b);
    return b;
}

int FuzzedPrinter::Write(HANDLE handle, const void* data, DWORD length, DWORD* written) {
    Use(handle, Role::Out, "a write");
    const BYTE* bytes = static_cast<const BYTE*>(data);
    if (!m_exchanges.empty()) {
        const Exchange& prev = m_exchanges.back();
        // Only a whole write makes a reply due; after a failed, short or over-long one the next
        // request may follow at once.
        FUZZ_REQUIRE(!(prev.writeWhole && ReplyLength(prev.request.cmd) > 0 && !prev.readAttempted),
                std::string("the reply to ") + CmdName(prev.request.cmd) + " was never read");
    }
    Exchange ex;
    ex.request = Recognise(bytes, length);
    FUZZ_REQUIRE(ex.request.cmd != Cmd::Unknown, "an unknown request: " + Hex(bytes, length));
    FUZZ_REQUIRE(ex.request.cmd != Cmd::VM || ex.request.vmMode == 0 || ex.request.vmMode == 1,
            "vM with mode " + std::to_string(ex.request.vmMode));
    FUZZ_REQUIRE(m_exchanges.size() < kMaxExchanges, "more than " + std::to_string(kMaxExchanges) + " exchanges");
    // A reboot may be written while START is enabled, so its state is recorded for later checks
    // instead of failing here.
    ex.startEnabled = m_startEnabled();
    if (ex.request.cmd != Cmd::Reboot) {
        CheckStartDisabled(CmdName(ex.request.cmd));
    }

    Behaviour b = NextBehaviour(ex.request.cmd);
    ex.writeBegin = m_clock.Tick();
    m_clock.Advance(b.writeDelay);
    ex.writeEnd = m_clock.Tick();
    int ok = 1;
    switch (b.writeMode) {
    case 0: *written = length; break;
    case 1: *written = 0; ok = 0; break;
    // Always below the length: count 10 for an 8-byte request reports 2. The next case reports 1
    // to 4 bytes more than asked.
    case 2: *written = b.writeCount % length; break;
    default: *written = length + 1 + b.writeCount % 4u; break;
    }
    // Short and over-long writes return success too, but do not count as whole, so no reply is due
    // and no values are stored.
    ex.writeWhole = b.writeMode == 0;
    if (ex.request.cmd == Cmd::A60E && ex.writeWhole) {
        std::memcpy(m_stored, ex.request.values, sizeof m_stored);
    }
    std::memcpy(ex.reply, b.reply, sizeof ex.reply);
    // Filled into the exchange, not the behaviour, so a repeated record answers with the values
    // stored by then.
    if (ex.request.cmd == Cmd::A66E && b.echoStored) {
        for (int i = 0; i < 4; ++i) SetStoredValue(ex.reply, i, m_stored[i]);
    }
    // Both vectors grow together, so their last elements belong to the same request when Read uses
    // them.
    m_exchanges.push_back(ex);
    m_current.push_back(b);
    return ok;
}

int FuzzedPrinter::Read(HANDLE handle, void* buffer, DWORD length, DWORD* read) {
    Use(handle, Role::In, "a read");
    CheckStartDisabled("a read");
    FUZZ_REQUIRE(!m_exchanges.empty() && m_exchanges.back().writeWhole &&
                ReplyLength(m_exchanges.back().request.cmd) > 0 && !m_exchanges.back().readAttempted,
            "a read with no reply due");
    Exchange& ex = m_exchanges.back();
    const Behaviour& b = m_current.back();
    FUZZ_REQUIRE(length == ReplyLength(ex.request.cmd),
            "a read of " + std::to_string(length) + " bytes for " + CmdName(ex.request.cmd));
    // Set whatever the result, so a failed read uses up the reply and a second attempt fails the
    // check above.
    ex.readAttempted = true;
    ex.readBegin = m_clock.Tick();
    // Mode 5 ignores the record's own read delay.
    m_clock.Advance(b.readMode == 5 ? kNoReplyMs : b.readDelay);
    ex.readEnd = m_clock.Tick();
    BYTE* out = static_cast<BYTE*>(buffer);
    switch (b.readMode) {
    case 4:
    case 5:
        *read = 0;
        return 0;
    case 6:
        *read = b.readCount % length;
        // The count is below the length, which is not 0 because a reply is due: 100 for a 72-byte
        // reply gives 28.
        std::memcpy(out, ex.reply, *read);
        return 1;
    case 7:
        // Only the reported count exceeds the buffer; the copy stops at its length. A 72-byte read
        // reports 73 to 80.
        std::memcpy(out, ex.reply, length);
        *read = length + 1 + b.readCount % 8u;
        return 1;
    default:
        std::memcpy(out, ex.reply, length);
        *read = length;
        // Modes 0-3 end here, the only place where a read counts as whole.
        ex.readWhole = true;
        return 1;
    }
}

std::string FuzzedPrinter::Describe() const {
    std::string text = "printers " + std::to_string(m_plan.printers) + ", library faults 0x" +
                       Hex(&m_plan.faults, 1) + "\n";
    for (const Exchange& ex : m_exchanges) {
        text += "  " + std::to_string(ex.writeBegin) + " " + CmdName(ex.request.cmd);
        if (ex.request.cmd == Cmd::VM) text += std::to_string(ex.request.vmMode);
        // "write failed" also covers short and over-long writes that returned success; "failed"
        // for a read works the same way.
        text += ex.writeWhole ? " written" : " write failed";
        if (ex.readAttempted) {
            text += ", read " + std::to_string(ex.readBegin) + "-" + std::to_string(ex.readEnd) +
                    (ex.readWhole ? " whole: " + Hex(ex.reply, ReplyLength(ex.request.cmd)) : " failed");
        }
        text += "\n";
    }
    return text;
}

}  // namespace fuzz
