// The five exports of the interface library and the handles they return.
#include "link/hostport_api.h"
#include "platform/handle_slots.h"
#include "usb_devices.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

using hostport_usb::OpenDevice;

enum class PipeKind { Control, Out, In };

struct Pipe {
    OpenDevice* device = nullptr;
    PipeKind kind = PipeKind::Control;
};

// Closed handles fail a second close or a transfer cleanly; their slots are
// reused only after many later closes (platform/handle_slots.h).
platform::HandleSlots<Pipe> g_pipes;

using PipeHandle = platform::HandleSlots<Pipe>::Slot;

Pipe* AsPipe(HANDLE self) { return &static_cast<PipeHandle*>(self)->payload; }

// Waits this long for a stale reply on the IN endpoint: a reply that waits
// in the device comes within a frame.
constexpr unsigned kDrainTimeoutMs = 10;
constexpr int kMaxDrainedTransfers = 16;

// Reads and drops what waits on the IN endpoint, clearing a halt, until
// nothing more comes.
void DrainIn(OpenDevice* device) {
    unsigned char scrap[4096];
    for (int i = 0; i < kMaxDrainedTransfers && !device->gone; ++i) {
        int transferred = 0;
        const int result = libusb_bulk_transfer(device->handle, device->endpointIn, scrap, sizeof scrap,
                                                &transferred, kDrainTimeoutMs);
        if (result == LIBUSB_ERROR_PIPE) {
            libusb_clear_halt(device->handle, device->endpointIn);
        } else if (result == LIBUSB_ERROR_NO_DEVICE) {
            device->gone = true;
        } else if (result != LIBUSB_SUCCESS && result != LIBUSB_ERROR_OVERFLOW) {
            break;  // time-out: nothing waits
        }
    }
    device->inStale = false;
}

// One synchronous bulk transfer; false on any failure. An unplugged device
// fails this and every later transfer.
bool Transfer(OpenDevice* device, unsigned char endpoint, unsigned char* data, DWORD length,
              DWORD* moved) {
    *moved = 0;
    if (device->gone) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    if (length > static_cast<DWORD>(INT_MAX)) {
        return false;
    }
    int transferred = 0;
    const int result = libusb_bulk_transfer(device->handle, endpoint, data, static_cast<int>(length),
                                            &transferred, hostport_usb::TransferTimeoutMs());
    *moved = transferred > 0 ? static_cast<DWORD>(transferred) : 0;
    switch (result) {
        case LIBUSB_SUCCESS:
            return true;
        case LIBUSB_ERROR_NO_DEVICE:
            device->gone = true;
            return false;
        case LIBUSB_ERROR_PIPE:
            libusb_clear_halt(device->handle, endpoint);
            return false;
        default:  // time-out, overflow (a reply longer than asked), I/O error
            return false;
    }
}

int PipeWrite(HANDLE self, const void* data, DWORD length, DWORD* written) {
    Pipe* pipe = AsPipe(self);
    DWORD moved = 0;
    bool ok = false;
    if (pipe->kind == PipeKind::Out && (data != nullptr || length == 0)) {
        // libusb takes a non-const buffer but only reads an OUT one.
        unsigned char* bytes = const_cast<unsigned char*>(static_cast<const unsigned char*>(data));
        // A reply left from an earlier exchange must not answer this request.
        if (pipe->device->inStale) {
            DrainIn(pipe->device);
        }
        ok = Transfer(pipe->device, pipe->device->endpointOut, bytes, length, &moved);
    }
    if (written != nullptr) {
        *written = moved;
    }
    return ok ? 1 : 0;
}

int PipeRead(HANDLE self, void* buffer, DWORD length, DWORD* read) {
    Pipe* pipe = AsPipe(self);
    DWORD moved = 0;
    bool ok = false;
    if (pipe->kind == PipeKind::In && (buffer != nullptr || length == 0)) {
        ok = Transfer(pipe->device, pipe->device->endpointIn, static_cast<unsigned char*>(buffer), length,
                      &moved);
        if (!ok) {
            pipe->device->inStale = true;  // its reply may still come
        }
    }
    if (read != nullptr) {
        *read = moved;
    }
    return ok ? 1 : 0;
}

void PipeClose(HANDLE self) {
    Pipe pipe;
    if (g_pipes.Retire(static_cast<PipeHandle*>(self), &pipe)) {
        hostport_usb::ReleaseDevice(pipe.device);
    }
}

const HostPortHandleOps kPipeOps = {PipeWrite, PipeRead, PipeClose};

HANDLE OpenHandle(DWORD deviceIndex, PipeKind kind) {
    OpenDevice* device = hostport_usb::AcquireDevice(deviceIndex);
    if (device == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    PipeHandle* pipe = g_pipes.Open(&kPipeOps, Pipe{device, kind});
    if (pipe == nullptr) {
        hostport_usb::ReleaseDevice(device);
        return INVALID_HANDLE_VALUE;
    }
    return pipe;
}

}  // namespace

HOSTPORT_EXPORT DWORD WINAPI SetVenderID(WORD vendorId) {
    hostport_usb::SelectVendor(vendorId);
    return 1;
}

// A list of up to 256 product IDs; an empty or missing list is refused and
// leaves the choice as it was.
HOSTPORT_EXPORT DWORD WINAPI SetProductID(WORD* productIds, DWORD count) {
    constexpr DWORD kMaxProducts = 256;
    if (productIds == nullptr || count == 0 || count > kMaxProducts) {
        return 0;
    }
    hostport_usb::SelectProducts(std::vector<std::uint16_t>(productIds, productIds + count));
    return 1;
}

// The control handle holds the device open; it moves no data.
HOSTPORT_EXPORT HANDLE WINAPI UsbOpenCont(DWORD deviceIndex, DWORD) {
    return OpenHandle(deviceIndex, PipeKind::Control);
}

HOSTPORT_EXPORT HANDLE WINAPI UsbOpenBulk(LPCSTR pipeName, DWORD deviceIndex) {
    if (pipeName == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    if (std::strcmp(pipeName, HOSTPORT_PIPE_OUT) == 0) {
        return OpenHandle(deviceIndex, PipeKind::Out);
    }
    if (std::strcmp(pipeName, HOSTPORT_PIPE_IN) == 0) {
        return OpenHandle(deviceIndex, PipeKind::In);
    }
    return INVALID_HANDLE_VALUE;
}

// No device controls are offered.
HOSTPORT_EXPORT BOOL WINAPI UsbDeviceIoControl(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD,
                                               LPDWORD returned, LPVOID) {
    if (returned != nullptr) {
        *returned = 0;
    }
    return FALSE;
}
