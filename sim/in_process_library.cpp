/*
 * Puts a Device behind the interface library's C functions and handles. The open functions ask the
 * attached device and wrap a success in a SimHandle, whose ops table leads reads, writes and
 * closes back to that device. The device, the attachment number and the handle list are plain
 * globals without a lock, so calls must not overlap. Attach a device before opening; handles from
 * an earlier attachment no longer reach any device.
 */
#include "sim/in_process_library.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace sim {

namespace {

struct SimHandle {
    HostPortHandle base;   // first: the platform layer calls through it
    OpenKind kind;
    DWORD index;
    unsigned attachment;   // the AttachModel call whose model opened it
};

Device* g_model = nullptr;
unsigned g_attachment = 0;
bool g_replyDelay = false;
int g_openHandles = 0;
// Closed handles stay allocated with no ops table, so that a stale or
// doubly closed handle is refused by the platform layer rather than
// touching freed memory.
std::vector<std::unique_ptr<SimHandle>> g_handles;

// The model behind a handle, or nullptr once that model is detached.
Device* ModelOf(const SimHandle* handle) {
    // Compares attachment numbers rather than device pointers, so attaching the same device again
    // also cuts off the older handles.
    return handle->attachment == g_attachment ? g_model : nullptr;
}

int HandleWrite(HANDLE self, const void* data, DWORD length, DWORD* written) {
    if (written != nullptr) *written = 0;
    SimHandle* handle = static_cast<SimHandle*>(self);
    // Tests ops before ModelOf, which refuses a closed handle even while its device is still
    // attached.
    Device* model = handle != nullptr && handle->base.ops != nullptr ? ModelOf(handle) : nullptr;
    if (model == nullptr || handle->kind != OpenKind::Pipe00) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const Device::WriteResult result = model->Write(handle->index, static_cast<const BYTE*>(data), length);
    // Passes on the device's count even when the write failed. A short write is a success with a
    // count below length, so callers must compare the two.
    if (written != nullptr) *written = result.written;
    SetLastError(result.ok ? ERROR_SUCCESS : ERROR_GEN_FAILURE);
    return result.ok ? 1 : 0;
}

int HandleRead(HANDLE self, void* buffer, DWORD length, DWORD* read) {
    if (read != nullptr) *read = 0;
    SimHandle* handle = static_cast<SimHandle*>(self);
    Device* model = handle != nullptr && handle->base.ops != nullptr ? ModelOf(handle) : nullptr;
    if (model == nullptr || handle->kind != OpenKind::Pipe01) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Comes after the handle test, so a refused read returns at once.
    if (g_replyDelay && model->ReplyDelayMs() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(model->ReplyDelayMs()));
    }
    const Device::ReadResult result = model->Read(handle->index, length);
    if (!result.ok) {
        SetLastError(ERROR_GEN_FAILURE);
        return 0;
    }
    // The caller's buffer holds `length` bytes, whatever the device gives.
    const DWORD moved = static_cast<DWORD>(std::min<std::size_t>(result.bytes.size(), length));
    if (moved != 0 && buffer != nullptr) {
        std::memcpy(buffer, result.bytes.data(), moved);
    }
    if (read != nullptr) *read = moved;
    SetLastError(ERROR_SUCCESS);
    return 1;
}

void HandleClose(HANDLE self) {
    SimHandle* handle = static_cast<SimHandle*>(self);
    if (handle == nullptr || handle->base.ops == nullptr) {
        return;
    }
    // Clearing ops first makes a second close return early, so the count drops once per handle. It
    // drops for a detached device too; that device is just not told.
    handle->base.ops = nullptr;
    --g_openHandles;
    if (Device* model = ModelOf(handle)) {
        model->Close(handle->kind, handle->index);
    }
}

const HostPortHandleOps kSimOps = {HandleWrite, HandleRead, HandleClose};

HANDLE NewHandle(OpenKind kind, DWORD index) {
    // The list owns each handle through a pointer, so the address given out stays the same when
    // the vector grows.
    g_handles.push_back(std::make_unique<SimHandle>(SimHandle{{&kSimOps}, kind, index, g_attachment}));
    ++g_openHandles;
    return g_handles.back().get();
}

}  // namespace

void AttachModel(Device* model) {
    g_model = model;
    ++g_attachment;
}

int OpenHandleCount() { return g_openHandles; }

void UseReplyDelay(bool enabled) { g_replyDelay = enabled; }

extern "C" {

// Without a device the ID calls still report success; it is the opens that fail.
DWORD WINAPI SimSetVenderID(WORD vendorId) { return g_model != nullptr ? g_model->SetVenderID(vendorId) : 1; }

DWORD WINAPI SimSetProductID(WORD* productIds, DWORD count) {
    return g_model != nullptr ? g_model->SetProductID(productIds, count) : 1;
}

HANDLE WINAPI SimUsbOpenCont(DWORD deviceIndex, DWORD reserved) {
    if (g_model == nullptr || !g_model->OpenCont(deviceIndex, reserved)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return NewHandle(OpenKind::Cont, deviceIndex);
}

HANDLE WINAPI SimUsbOpenBulk(LPCSTR pipeName, DWORD deviceIndex) {
    if (g_model == nullptr || !g_model->OpenBulk(pipeName, deviceIndex)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // strcmp needs a non-null name, so it must stay behind the device's OpenBulk; PrinterModel
    // refuses a null name there.
    const bool out = std::strcmp(pipeName, HOSTPORT_PIPE_OUT) == 0;
    return NewHandle(out ? OpenKind::Pipe00 : OpenKind::Pipe01, deviceIndex);
}

BOOL WINAPI SimUsbDeviceIoControl(HANDLE, DWORD ioControlCode, LPVOID, DWORD, LPVOID, DWORD, LPDWORD returned,
                                  LPVOID) {
    if (returned != nullptr) *returned = 0;
    if (g_model != nullptr && g_model->GetTimeline() != nullptr) {
        g_model->GetTimeline()->AddCall("UsbDeviceIoControl(" + std::to_string(ioControlCode) + ") -> fail");
    }
    // Fails for every control code, whatever the handle; the attempt is noted on the timeline, if
    // there is one.
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

}  // extern "C"

}  // namespace sim
