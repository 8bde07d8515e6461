// The USB side of the interface library: the libusb context, the choice of
// devices by vendor and product ID, and the opened devices that the handles
// of one device index share.
#pragma once

#include <libusb.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace hostport_usb {

// One opened device with its printer interface claimed. Every handle of the
// device holds a reference; the last release gives the interface back (and
// the kernel driver that we detached) and closes the device.
struct OpenDevice {
    libusb_device_handle* handle = nullptr;
    std::uint8_t bus = 0;
    std::uint8_t address = 0;
    int interfaceNumber = -1;
    unsigned char endpointOut = 0;
    unsigned char endpointIn = 0;
    bool driverDetached = false;
    std::atomic<bool> gone{false};  // unplugged: every later transfer fails at once
    // What waits on the IN endpoint is stale: set when the device is opened
    // and after a failed read, cleared by draining it before the next write.
    bool inStale = true;
    int references = 0;
};

// Device choice; thread-safe.
void SelectVendor(std::uint16_t vendorId);
void SelectProducts(const std::vector<std::uint16_t>& productIds);

// The device at `index` among the attached devices with the selected IDs,
// ordered by bus and port path; the same object for every handle of it.
// nullptr when there is no such device or it cannot be opened and claimed.
OpenDevice* AcquireDevice(unsigned index);
void ReleaseDevice(OpenDevice* device);

// Transfer time-out in milliseconds.
unsigned TransferTimeoutMs();

}  // namespace hostport_usb
