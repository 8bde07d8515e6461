// The five exports of the interface library over the printer model.
//
// Each handle wraps one of the in-process model's handles and adds what a
// real library's transfers take: every reply takes the scenario's reply time,
// and a read on PIPE01 for which the printer has no reply waits the library's
// read time-out before it fails. A read from a printer that is gone, or on
// another handle, fails at once.
// The settings, the trace and the model are set up at the first call
// (sim_session.h).
#include "link/hostport_api.h"
#include "sim/in_process_library.h"
#include "sim_session.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

struct PipeHandle {
    HostPortHandle base;   // first: the tool calls through it
    HANDLE inner;          // the model's handle
    bool readPipe;         // PIPE01: the only handle whose reads wait for a reply
};

class Library {
public:
    Library()
        : m_start(SteadyClock::now()),
          m_session([this] {
              return std::chrono::duration<double, std::milli>(SteadyClock::now() - m_start).count();
          }) {
        sim::UseReplyDelay(true);
        sim::AttachModel(m_session.Model());
    }

    ~Library() { sim::AttachModel(nullptr); }

    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    std::mutex& Mutex() { return m_mutex; }
    sim::Device* Model() { return m_session.Model(); }
    DWORD ReadTimeoutMs() const { return m_session.GetSettings().readTimeoutMs; }

    // The sink has written every event; only the file keeps them.
    void ForgetEvents() { m_session.ForgetEvents(); }

    void Note(const std::string& text) { m_session.Note(text); }

    HANDLE Wrap(HANDLE inner, bool readPipe);

private:
    SteadyClock::time_point m_start;
    hostport_sim::SimSession m_session;
    std::mutex m_mutex;
    // Closed handles stay allocated with no ops table, so that a stale or
    // doubly closed handle is refused rather than touching freed memory.
    std::vector<std::unique_ptr<PipeHandle>> m_handles;
};

Library& Lib() {
    static Library library;
    return library;
}

const HostPortHandleOps* InnerOps(HANDLE inner) { return static_cast<HostPortHandle*>(inner)->ops; }

int PipeWrite(HANDLE self, const void* data, DWORD length, DWORD* written) {
    PipeHandle* pipe = static_cast<PipeHandle*>(self);
    std::lock_guard<std::mutex> lock(Lib().Mutex());
    return InnerOps(pipe->inner)->write(pipe->inner, data, length, written);
}

int PipeRead(HANDLE self, void* buffer, DWORD length, DWORD* read) {
    PipeHandle* pipe = static_cast<PipeHandle*>(self);
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.Mutex());
    sim::Device* model = lib.Model();
    if (pipe->readPipe && model != nullptr && model->Present() && !model->ReplyQueued()) {
        // The printer is there but sends nothing: the transfer times out.
        std::this_thread::sleep_for(std::chrono::milliseconds(lib.ReadTimeoutMs()));
        lib.Note("no reply within " + std::to_string(lib.ReadTimeoutMs()) + " ms");
    }
    return InnerOps(pipe->inner)->read(pipe->inner, buffer, length, read);
}

void PipeClose(HANDLE self) {
    PipeHandle* pipe = static_cast<PipeHandle*>(self);
    std::lock_guard<std::mutex> lock(Lib().Mutex());
    pipe->base.ops = nullptr;
    InnerOps(pipe->inner)->close(pipe->inner);
}

const HostPortHandleOps kPipeOps = {PipeWrite, PipeRead, PipeClose};

HANDLE Library::Wrap(HANDLE inner, bool readPipe) {
    if (inner == INVALID_HANDLE_VALUE || inner == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    m_handles.push_back(std::make_unique<PipeHandle>(PipeHandle{{&kPipeOps}, inner, readPipe}));
    return m_handles.back().get();
}

}  // namespace

HOSTPORT_EXPORT DWORD WINAPI SetVenderID(WORD vendorId) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.Mutex());
    lib.ForgetEvents();
    return sim::SimSetVenderID(vendorId);
}

HOSTPORT_EXPORT DWORD WINAPI SetProductID(WORD* productIds, DWORD count) {
    if (productIds == nullptr && count != 0) {
        return 0;
    }
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.Mutex());
    return sim::SimSetProductID(productIds, count);
}

HOSTPORT_EXPORT HANDLE WINAPI UsbOpenCont(DWORD deviceIndex, DWORD reserved) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.Mutex());
    return lib.Wrap(sim::SimUsbOpenCont(deviceIndex, reserved), false);
}

HOSTPORT_EXPORT HANDLE WINAPI UsbOpenBulk(LPCSTR pipeName, DWORD deviceIndex) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.Mutex());
    if (pipeName == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    return lib.Wrap(sim::SimUsbOpenBulk(pipeName, deviceIndex), std::strcmp(pipeName, HOSTPORT_PIPE_IN) == 0);
}

HOSTPORT_EXPORT BOOL WINAPI UsbDeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inLength,
                                               LPVOID outBuffer, DWORD outLength, LPDWORD returned,
                                               LPVOID overlapped) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.Mutex());
    return sim::SimUsbDeviceIoControl(device, ioControlCode, inBuffer, inLength, outBuffer, outLength, returned,
                                      overlapped);
}
