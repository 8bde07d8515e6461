// HostPortLib.dll with the printer model behind it. Every handle it returns
// is the client end of a message-mode named pipe, so that the tool's
// WriteFile, ReadFile and CloseHandle work on it unchanged and each request
// and each reply stays one message. A server thread per handle serves the
// other end:
//   PIPE00  has no inbound buffer, so the tool's WriteFile waits until the
//           request has been looked at. The thread hands the request to the
//           model. If the model refuses it (a failed or a short write; the
//           latter fails whole here), the waiting write is cancelled and
//           fails. Otherwise the model's reply, for a command that has one,
//           is put on the device's PIPE01 as one message, and only then is
//           the request consumed, which completes the write;
//   PIPE01  is read in non-blocking mode: a read finds the reply already
//           there, or fails at once when there is none, as when the model
//           has nothing to send. Its thread, like that of the control
//           handle, only notices the close.
// The client ends carry only the access of their direction: a write on
// PIPE01, a read on PIPE00 and any transfer on the control handle fail.
// When the model reports the printer unplugged, every pipe is disconnected,
// and each transfer on it fails from then on. Closes reach the trace when
// the serving thread notices them, which may be a little later than the
// tool's CloseHandle.
//
// The settings, the trace file and the read time-out of a reply that never
// comes are those of the simulated library on Linux, set up by the same code
// (hostport/sim/sim_session.h).
#include "sim_session.h"

#include "link/hostport_api.h"
#include "sim/printer_model.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr DWORD kPipeBufferSize = 4096;
// A reply that the tool does not take in this time is dropped, so that a
// full pipe cannot hold the library.
constexpr DWORD kReplyWriteTimeoutMs = 5000;

class Lock {
public:
    explicit Lock(SRWLOCK& lock) : m_lock(lock) { AcquireSRWLockExclusive(&m_lock); }
    ~Lock() { ReleaseSRWLockExclusive(&m_lock); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    SRWLOCK& m_lock;
};

struct PipeEnd {
    HANDLE server;
    sim::OpenKind kind;
    DWORD index;
    HANDLE writer;   // PIPE00: the thread that opened it, whose waiting write can be cancelled
};

const char* KindName(sim::OpenKind kind) {
    switch (kind) {
    case sim::OpenKind::Pipe00:
        return HOSTPORT_PIPE_OUT;
    case sim::OpenKind::Pipe01:
        return HOSTPORT_PIPE_IN;
    case sim::OpenKind::Cont:
        break;
    }
    return "cont";
}

bool WaitOverlapped(HANDLE handle, OVERLAPPED* overlapped, DWORD* transferred, DWORD timeoutMs) {
    if (WaitForSingleObject(overlapped->hEvent, timeoutMs) != WAIT_OBJECT_0) {
        CancelIoEx(handle, overlapped);
    }
    return GetOverlappedResult(handle, overlapped, transferred, TRUE) != FALSE;
}

bool CompleteOverlapped(HANDLE handle, OVERLAPPED* overlapped, BOOL started, DWORD* transferred,
                        DWORD* error) {
    BOOL ok = started;
    *error = ok ? ERROR_SUCCESS : GetLastError();
    if (ok || *error == ERROR_IO_PENDING || *error == ERROR_MORE_DATA) {
        ok = GetOverlappedResult(handle, overlapped, transferred, TRUE);
        *error = ok ? ERROR_SUCCESS : GetLastError();
    }
    return ok != FALSE;
}

struct Request {
    std::vector<BYTE> bytes;
    bool taken;   // already consumed (an empty message)
};

// Waits for the next message on the server end without consuming it; false
// once the client has closed its end or the pipe was disconnected.
bool WaitRequest(HANDLE server, HANDLE event, Request* request) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    BYTE none = 0;
    DWORD got = 0;
    DWORD error = ERROR_SUCCESS;
    const BOOL started = ReadFile(server, &none, 0, nullptr, &overlapped);
    if (CompleteOverlapped(server, &overlapped, started, &got, &error)) {
        *request = Request{{}, true};
        return true;
    }
    if (error != ERROR_MORE_DATA) {
        return false;
    }
    DWORD available = 0;
    if (!PeekNamedPipe(server, nullptr, 0, nullptr, &available, nullptr)) {
        return false;
    }
    request->bytes.assign(available, 0);
    DWORD peeked = 0;
    if (!PeekNamedPipe(server, request->bytes.data(), available, &peeked, nullptr, nullptr)) {
        return false;
    }
    request->bytes.resize(peeked);
    request->taken = false;
    return true;
}

// Consumes the message that WaitRequest saw, which completes the client's write.
void TakeRequest(HANDLE server, HANDLE event, const Request& request) {
    if (request.taken) {
        return;
    }
    std::vector<BYTE> buffer(request.bytes.size() + 1);
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    DWORD got = 0;
    DWORD error = ERROR_SUCCESS;
    const BOOL started =
        ReadFile(server, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &overlapped);
    CompleteOverlapped(server, &overlapped, started, &got, &error);
}

// Waits until the client closes its end (or the pipe is disconnected).
void WaitClose(HANDLE server, HANDLE event) {
    for (;;) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        BYTE buffer[16];
        DWORD got = 0;
        DWORD error = ERROR_SUCCESS;
        const BOOL started = ReadFile(server, buffer, sizeof buffer, nullptr, &overlapped);
        if (!CompleteOverlapped(server, &overlapped, started, &got, &error) && error != ERROR_MORE_DATA) {
            return;
        }
    }
}

bool WriteMessage(HANDLE server, const std::vector<BYTE>& message) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (overlapped.hEvent == nullptr) {
        return false;
    }
    DWORD written = 0;
    BOOL ok = WriteFile(server, message.data(), static_cast<DWORD>(message.size()), nullptr, &overlapped);
    if (ok || GetLastError() == ERROR_IO_PENDING) {
        ok = WaitOverlapped(server, &overlapped, &written, kReplyWriteTimeoutMs) ? TRUE : FALSE;
    }
    CloseHandle(overlapped.hEvent);
    return ok && written == message.size();
}

HMODULE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ThisModule), &module);
    return module;
}

class Library {
public:
    Library()
        : m_startTick(GetTickCount()),
          m_session([this] { return static_cast<double>(GetTickCount() - m_startTick); }) {
        InitializeSRWLock(&m_lock);
    }

    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    DWORD SetVenderID(WORD vendorId) {
        Lock lock(m_lock);
        // The trace file keeps what the timeline has recorded so far.
        m_session.ForgetEvents();
        sim::Device* model = m_session.Model();
        return model != nullptr ? model->SetVenderID(vendorId) : 1;
    }

    DWORD SetProductID(const WORD* productIds, DWORD count) {
        if (productIds == nullptr && count != 0) {
            return 0;
        }
        Lock lock(m_lock);
        sim::Device* model = m_session.Model();
        return model != nullptr ? model->SetProductID(productIds, count) : 1;
    }

    HANDLE OpenCont(DWORD index, DWORD reserved) {
        {
            Lock lock(m_lock);
            sim::Device* model = m_session.Model();
            if (model == nullptr || !model->OpenCont(index, reserved)) {
                return INVALID_HANDLE_VALUE;
            }
        }
        return OpenPipeOrUndo(sim::OpenKind::Cont, index);
    }

    HANDLE OpenBulk(const char* pipeName, DWORD index) {
        {
            Lock lock(m_lock);
            // The model refuses every name other than the two pipes'.
            sim::Device* model = m_session.Model();
            if (model == nullptr || !model->OpenBulk(pipeName, index)) {
                return INVALID_HANDLE_VALUE;
            }
        }
        const bool out = std::strcmp(pipeName, HOSTPORT_PIPE_OUT) == 0;
        return OpenPipeOrUndo(out ? sim::OpenKind::Pipe00 : sim::OpenKind::Pipe01, index);
    }

private:
    struct ServeStart {
        Library* library;
        PipeEnd* end;
        HMODULE module;
    };

    // A thread procedure is WINAPI: on i686 a lambda would have the wrong
    // calling convention.
    static DWORD WINAPI ServeThread(LPVOID param) {
        std::unique_ptr<ServeStart> s(static_cast<ServeStart*>(param));
        const HMODULE held = s->module;
        s->library->Serve(s->end);
        s.reset();
        FreeLibraryAndExitThread(held, 0);
    }

    // After the model has opened: the pipe of the handle, or, when the pipe
    // cannot be made, the model's open undone.
    HANDLE OpenPipeOrUndo(sim::OpenKind kind, DWORD index) {
        const HANDLE client = OpenPipe(kind, index);
        if (client == INVALID_HANDLE_VALUE) {
            Lock lock(m_lock);
            m_session.Note(std::string("no pipe for ") + KindName(kind) + " " + std::to_string(index));
            m_session.Model()->Close(kind, index);
        }
        return client;
    }

    // The pipe of one handle and the thread that serves it; the client end
    // for the caller, INVALID_HANDLE_VALUE on failure.
    HANDLE OpenPipe(sim::OpenKind kind, DWORD index) {
        const std::string name = "\\\\.\\pipe\\hostport-sim-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(InterlockedIncrement(&m_pipeCounter));
        // No inbound buffer: a write of the client waits until the request is taken.
        const HANDLE server = CreateNamedPipeA(
            name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
            kPipeBufferSize, 0, 0, nullptr);
        if (server == INVALID_HANDLE_VALUE) {
            return INVALID_HANDLE_VALUE;
        }
        DWORD access = FILE_READ_ATTRIBUTES;
        if (kind == sim::OpenKind::Pipe00) {
            access = GENERIC_WRITE;
        } else if (kind == sim::OpenKind::Pipe01) {
            access = GENERIC_READ | FILE_WRITE_ATTRIBUTES;
        }
        const HANDLE client = CreateFileA(name.c_str(), access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (client == INVALID_HANDLE_VALUE) {
            CloseHandle(server);
            return INVALID_HANDLE_VALUE;
        }
        DWORD readMode = PIPE_READMODE_MESSAGE | PIPE_NOWAIT;
        if (kind == sim::OpenKind::Pipe01 && !SetNamedPipeHandleState(client, &readMode, nullptr, nullptr)) {
            CloseHandle(client);
            CloseHandle(server);
            return INVALID_HANDLE_VALUE;
        }

        HANDLE writer = nullptr;
        if (kind == sim::OpenKind::Pipe00) {
            DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &writer,
                            THREAD_TERMINATE, FALSE, 0);
        }
        auto* end = new PipeEnd{server, kind, index, writer};
        {
            Lock lock(m_lock);
            m_ends.push_back(end);
        }
        // The thread holds the library loaded until it ends.
        HMODULE module = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&ThisModule),
                           &module);
        auto* start = new ServeStart{this, end, module};
        const HANDLE thread = CreateThread(nullptr, 0, ServeThread, start, 0, nullptr);
        if (thread == nullptr) {
            delete start;
            FreeLibrary(module);
            {
                Lock lock(m_lock);
                m_ends.erase(std::remove(m_ends.begin(), m_ends.end(), end), m_ends.end());
            }
            if (writer != nullptr) {
                CloseHandle(writer);
            }
            delete end;
            CloseHandle(client);
            CloseHandle(server);
            return INVALID_HANDLE_VALUE;
        }
        CloseHandle(thread);
        return client;
    }

    void Serve(PipeEnd* end) {
        const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (event != nullptr && end->kind == sim::OpenKind::Pipe00) {
            Request request;
            while (WaitRequest(end->server, event, &request)) {
                HandleRequest(*end, event, request);
            }
        } else if (event != nullptr) {
            WaitClose(end->server, event);
        }
        {
            Lock lock(m_lock);
            if (sim::Device* model = m_session.Model()) {
                model->Close(end->kind, end->index);
            }
            m_ends.erase(std::remove(m_ends.begin(), m_ends.end(), end), m_ends.end());
        }
        if (event != nullptr) {
            CloseHandle(event);
        }
        if (end->writer != nullptr) {
            CloseHandle(end->writer);
        }
        CloseHandle(end->server);
        delete end;
    }

    void HandleRequest(const PipeEnd& end, HANDLE event, const Request& request) {
        const DWORD length = static_cast<DWORD>(request.bytes.size());
        const hostport_sim::Settings& settings = m_session.GetSettings();
        sim::Device& model = *m_session.Model();
        DWORD replyLength = 0;
        {
            Lock lock(m_lock);
            const sim::Device::WriteResult result = model.Write(end.index, request.bytes.data(), length);
            if (!model.Connected()) {
                // The waiting write fails with the rest.
                DisconnectAll();
                return;
            }
            if (!(result.ok && result.written == length) && !request.taken) {
                if (end.writer == nullptr || !CancelSynchronousIo(end.writer)) {
                    // No waiting write of the opening thread to fail: let it complete.
                    TakeRequest(end.server, event, request);
                }
                // A client whose write failed reads no reply.
                return;
            }
            replyLength = result.replyLength;
        }
        if (replyLength != 0) {
            bool silent = false;
            {
                Lock lock(m_lock);
                silent = model.Present() && !model.ReplyQueued();
            }
            // A printer that is there but sends nothing makes the exchange
            // last the read time-out, as a real transfer would.
            Sleep(silent ? settings.readTimeoutMs : model.ReplyDelayMs());
            Lock lock(m_lock);
            if (silent) {
                m_session.Note("no reply within " + std::to_string(settings.readTimeoutMs) + " ms");
            }
            const sim::Device::ReadResult reply = model.Read(end.index, replyLength);
            if (!model.Connected()) {
                DisconnectAll();
                return;
            }
            if (reply.ok) {
                for (auto it = m_ends.rbegin(); it != m_ends.rend(); ++it) {
                    if ((*it)->kind == sim::OpenKind::Pipe01 && (*it)->index == end.index) {
                        WriteMessage((*it)->server, reply.bytes);
                        break;
                    }
                }
            }
        }
        TakeRequest(end.server, event, request);
    }

    // The printer is gone: every transfer on every handle fails from now on.
    // The serving threads notice and end; the caller of the lock holds it.
    void DisconnectAll() {
        for (PipeEnd* end : m_ends) {
            DisconnectNamedPipe(end->server);
        }
    }

    DWORD m_startTick;
    hostport_sim::SimSession m_session;
    SRWLOCK m_lock{};
    std::vector<PipeEnd*> m_ends;
    LONG m_pipeCounter = 0;
};

Library g_library;

}  // namespace

#ifndef HOSTPORT_SIM_NO_SETVENDERID
HOSTPORT_EXPORT DWORD WINAPI SetVenderID(WORD vendorId) {
    return g_library.SetVenderID(vendorId);
}
#endif

HOSTPORT_EXPORT DWORD WINAPI SetProductID(WORD* productIds, DWORD count) {
    return g_library.SetProductID(productIds, count);
}

HOSTPORT_EXPORT HANDLE WINAPI UsbOpenCont(DWORD deviceIndex, DWORD reserved) {
    return g_library.OpenCont(deviceIndex, reserved);
}

HOSTPORT_EXPORT HANDLE WINAPI UsbOpenBulk(LPCSTR pipeName, DWORD deviceIndex) {
    return pipeName != nullptr ? g_library.OpenBulk(pipeName, deviceIndex) : INVALID_HANDLE_VALUE;
}

#ifndef HOSTPORT_SIM_NO_IOCTL
HOSTPORT_EXPORT BOOL WINAPI UsbDeviceIoControl(HANDLE /*device*/, DWORD /*ioControlCode*/, LPVOID /*inBuffer*/,
                                               DWORD /*inLength*/, LPVOID /*outBuffer*/, DWORD /*outLength*/,
                                               LPDWORD returned, LPVOID /*overlapped*/) {
    if (returned != nullptr) {
        *returned = 0;
    }
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}
#endif

// Each export has the exact type the tool's binding calls it through, calling
// convention included (on i686 a mismatch would corrupt the stack).
#ifndef HOSTPORT_SIM_NO_SETVENDERID
static_assert(std::is_same_v<decltype(&SetVenderID), PFN_SetVenderID>);
#endif
static_assert(std::is_same_v<decltype(&SetProductID), PFN_SetProductID>);
static_assert(std::is_same_v<decltype(&UsbOpenCont), PFN_UsbOpenCont>);
static_assert(std::is_same_v<decltype(&UsbOpenBulk), PFN_UsbOpenBulk>);
#ifndef HOSTPORT_SIM_NO_IOCTL
static_assert(std::is_same_v<decltype(&UsbDeviceIoControl), PFN_UsbDeviceIoControl>);
#endif
