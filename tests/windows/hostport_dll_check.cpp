// Checks the handles of the simulated HostPortLib.dll directly, where the
// tool never goes: device indices past the last printer, unknown pipe names,
// transfers in the wrong direction or on the control handle, and reads with
// no reply to give. Each of these must fail at once, never block.
//
// usage: hostport_dll_check <path of HostPortLib.dll>, with
// HOSTPORT_SIM=two-printers. Prints one line per check; exit status 1 if any
// failed.
#include "link/hostport_api.h"
#include "protocol/command_layouts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Counts the failed checks over the whole run; main turns it into the exit status.
int g_failures = 0;

// Only records a failure and returns, so one failed check does not keep the later ones from
// running.
void Check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) {
        ++g_failures;
    }
}

// The step through void (*)() lets GetProcAddress's generic function pointer become Fn without a
// compiler warning about mismatched function types. A missing export stays null, which main tests
// before it calls any of them.
template <typename Fn>
Fn Export(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

bool Valid(HANDLE handle) { return handle != INVALID_HANDLE_VALUE; }

// A write counts only when the call succeeds and takes all the bytes; a short write gives false.
bool Writes(HANDLE handle, const void* data, DWORD length) {
    DWORD written = 0;
    return WriteFile(handle, data, length, &written, nullptr) && written == length;
}

// Carries one read to ReadThread and its result back. It needs no lock: ReadReturnsAtOnce looks at
// the results only after the thread has ended.
struct ReadCall {
    HANDLE handle;
    DWORD length;
    std::vector<BYTE> buffer;
    DWORD read;
    BOOL ok;
};

DWORD WINAPI ReadThread(LPVOID param) {
    ReadCall* c = static_cast<ReadCall*>(param);
    c->ok = ReadFile(c->handle, c->buffer.data(), c->length, &c->read, nullptr);
    return 0;
}

// Reads are bounded: a read that blocks is a failure of its own.
bool ReadReturnsAtOnce(HANDLE handle, DWORD length, std::vector<BYTE>* got, bool* ok) {
    // The buffer gets its full length here because ReadFile writes straight into its storage.
    ReadCall call{handle, length, std::vector<BYTE>(length), 0, FALSE};
    HANDLE thread = CreateThread(nullptr, 0, ReadThread, &call, 0, nullptr);
    if (thread == nullptr) {
        return false;
    }
    // "At once" means within 2 seconds, which leaves room for a slow machine.
    const bool returned = WaitForSingleObject(thread, 2000) == WAIT_OBJECT_0;
    if (!returned) {
        // The thread holds a pointer to `call` on this stack, so the function may not return
        // before the thread has ended: the stuck read is cancelled, then the thread is waited for.
        CancelSynchronousIo(thread);
        WaitForSingleObject(thread, INFINITE);
    }
    CloseHandle(thread);
    call.buffer.resize(call.read);
    *got = call.buffer;
    *ok = call.ok != FALSE;
    // Tells only whether the read came back in time; whether it succeeded is in *ok. When no
    // thread could be made, neither output is touched.
    return returned;
}

// Needs both a timely return and a failed read; a read that fails only after being cancelled does
// not pass.
bool ReadFailsAtOnce(HANDLE handle, DWORD length) {
    std::vector<BYTE> got;
    bool ok = true;
    return ReadReturnsAtOnce(handle, length, &got, &ok) && !ok;
}

// Binary mode keeps any carriage return in the text, which main's check of the line ends depends
// on. A file that cannot be opened gives an empty text.
std::string ReadFileText(const char* path) {
    std::string text;
    if (std::FILE* file = std::fopen(path, "rb")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            text.append(buffer, got);
        }
        std::fclose(file);
    }
    return text;
}

// The closes reach the trace once the library's threads have noticed them.
bool TraceGetsLines(const char* path, const std::vector<std::string>& lines) {
    // Up to 60 tries with 50 ms between them, about 3 seconds in all; the file is read afresh each
    // time, since it may still be growing.
    for (int attempt = 0; attempt < 60; ++attempt) {
        const std::string text = ReadFileText(path);
        bool all = true;
        for (const std::string& line : lines) {
            // The newline makes the match run to the line's end, so "close cont 1" is not found in
            // "close cont 10". The order of the lines does not matter.
            all = all && text.find("  " + line + "\n") != std::string::npos;
        }
        if (all) {
            return true;
        }
        Sleep(50);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hostport_dll_check <path of HostPortLib.dll>\n");
        return 2;
    }
    const HMODULE library = LoadLibraryA(argv[1]);
    if (library == nullptr) {
        std::printf("FAIL cannot load %s\n", argv[1]);
        return 1;
    }
    const auto setVenderID = Export<PFN_SetVenderID>(library, HOSTPORT_EXPORT_SETVENDERID);
    const auto setProductID = Export<PFN_SetProductID>(library, HOSTPORT_EXPORT_SETPRODUCTID);
    const auto openCont = Export<PFN_UsbOpenCont>(library, HOSTPORT_EXPORT_USBOPENCONT);
    const auto openBulk = Export<PFN_UsbOpenBulk>(library, HOSTPORT_EXPORT_USBOPENBULK);
    if (setVenderID == nullptr || setProductID == nullptr || openCont == nullptr || openBulk == nullptr) {
        std::printf("FAIL exports missing\n");
        return 1;
    }

    // The IDs are chosen before the first open.
    WORD productId = PRINTER_PRODUCT_ID;
    Check(setVenderID(PRINTER_VENDOR_ID) != 0, "the vendor ID is accepted");
    setProductID(&productId, 1);

    HANDLE cont0 = openCont(0, 0);
    HANDLE cont1 = openCont(1, 0);
    HANDLE cont2 = openCont(2, 0);
    Check(Valid(cont0) && Valid(cont1), "two printers: control handles of devices 0 and 1 open");
    Check(!Valid(cont2), "no device 2");
    // The second name differs from a pipe's name only in case, and the third is a null pointer.
    Check(!Valid(openBulk("PIPE02", 0)) && !Valid(openBulk("pipe00", 0)) && !Valid(openBulk(nullptr, 0)),
          "unknown pipe names do not open");
    Check(!Valid(openBulk(HOSTPORT_PIPE_OUT, 2)), "no pipe of device 2");

    HANDLE out = openBulk(HOSTPORT_PIPE_OUT, 0);
    HANDLE in = openBulk(HOSTPORT_PIPE_IN, 0);
    Check(Valid(out) && Valid(in), "the pipe pair of device 0 opens");

    BYTE byte = 0;
    Check(!Writes(cont0, &byte, 1) && ReadFailsAtOnce(cont0, 1), "the control handle moves no data");
    Check(!Writes(in, kCmdEWU.request, kCmdEWU.requestLength), "PIPE01 takes no write");
    Check(ReadFailsAtOnce(out, kCmdGD0.replyLength), "PIPE00 gives no read");
    Check(ReadFailsAtOnce(in, kMaxReplyLength), "a read before any request fails at once");

    // One request, one whole reply.
    Check(Writes(out, kCmdGD0.request, kCmdGD0.requestLength), "GD0 is written whole");
    std::vector<BYTE> reply;
    bool ok = false;
    // The size is compared before the memory, so a short reply fails the check without memcmp
    // reading past its end.
    Check(ReadReturnsAtOnce(in, kCmdGD0.replyLength, &reply, &ok) && ok &&
              reply.size() == kCmdGD0.replyLength &&
              std::memcmp(reply.data(), GD0_REPLY_SIGNATURE, sizeof GD0_REPLY_SIGNATURE) == 0,
          "GD0 gives one reply of 72 bytes with the signature");
    // The first read used up the only reply, so this one must fail rather than wait or repeat it.
    Check(ReadFailsAtOnce(in, kCmdGD0.replyLength), "a second read of the one reply fails at once");

    // A command without a reply, and a request the printer does not know.
    Check(Writes(out, kCmdEWU.request, kCmdEWU.requestLength), "EWU is written whole");
    Check(ReadFailsAtOnce(in, kMaxReplyLength), "no reply to EWU: the read fails at once");
    // The write itself must succeed; only the failing read after it shows that the request was not
    // known.
    const BYTE unknown[4] = {0x1B, 0x3F, 0x3F, 0x3F};
    Check(Writes(out, unknown, sizeof unknown), "an unknown request is taken");
    Check(ReadFailsAtOnce(in, kMaxReplyLength), "no reply to an unknown request: the read fails at once");

    // A short reply buffer: the reply does not fit and the read fails.
    Check(Writes(out, kCmdGD0.request, kCmdGD0.requestLength), "GD0 again");
    // One byte short: 71 for a reply of 72. This is the last transfer, so whatever becomes of the
    // reply cannot disturb another check.
    Check(ReadReturnsAtOnce(in, kCmdGD0.replyLength - 1, &reply, &ok) && !ok,
          "a reply longer than the buffer fails the read");

    // Closed before the trace is read, since the lines looked for come from these closes. The
    // library stays loaded, as its threads have yet to notice them.
    for (HANDLE handle : {out, in, cont0, cont1}) {
        CloseHandle(handle);
    }
    // Without this variable the trace checks are skipped and do not count as failures.
    if (const char* trace = std::getenv("HOSTPORT_SIM_TRACE")) {
        Check(TraceGetsLines(trace, {"close PIPE00 0", "close PIPE01 0", "close cont 0", "close cont 1"}),
              "every close reaches the trace");
        Check(ReadFileText(trace).find('\r') == std::string::npos, "the trace has bare line ends");
    }
    std::printf("%d failed\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
