// The last error of the thread, and handle I/O through the handle contract
// (platform/handle_object.h) outside Windows.
#include "platform/handle_object.h"
#include "platform/platform.h"

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

HostPortHandle* AsHandle(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    HostPortHandle* handle = static_cast<HostPortHandle*>(h);
    return handle->ops != nullptr ? handle : nullptr;
}

// The result of a handle's transfer as WriteFile and ReadFile give it. A
// count past the length asked is no count at all: a failed call.
BOOL TransferResult(int ok, DWORD count, DWORD length, LPDWORD moved) {
    if (count > length) {
        ok = 0;
        count = 0;
        SetLastError(ERROR_GEN_FAILURE);
    }
    if (moved != nullptr) *moved = count;
    if (!ok && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_GEN_FAILURE);
    return ok ? TRUE : FALSE;
}

}  // namespace

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD error) { t_lastError = error; }

BOOL WriteFile(HANDLE file, LPCVOID data, DWORD length, LPDWORD written, LPOVERLAPPED) {
    DWORD count = 0;
    HostPortHandle* handle = AsHandle(file);
    if (handle == nullptr || handle->ops->write == nullptr || (data == nullptr && length != 0)) {
        SetLastError(ERROR_INVALID_HANDLE);
        if (written != nullptr) *written = 0;
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);  // the operation's own code, or none
    const int ok = handle->ops->write(file, data, length, &count);
    return TransferResult(ok, count, length, written);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD length, LPDWORD read, LPOVERLAPPED) {
    DWORD count = 0;
    HostPortHandle* handle = AsHandle(file);
    if (handle == nullptr || handle->ops->read == nullptr || (buffer == nullptr && length != 0)) {
        SetLastError(ERROR_INVALID_HANDLE);
        if (read != nullptr) *read = 0;
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);  // the operation's own code, or none
    const int ok = handle->ops->read(file, buffer, length, &count);
    return TransferResult(ok, count, length, read);
}

BOOL CloseHandle(HANDLE object) {
    HostPortHandle* handle = AsHandle(object);
    if (handle == nullptr || handle->ops->close == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    handle->ops->close(object);
    return TRUE;
}
