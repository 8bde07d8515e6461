// Emulated USB printers for real libusb code: a umockdev testbed with fake
// sysfs entries and device nodes, whose usbfs ioctls are answered here from
// printer models. The process must run under umockdev-wrapper; a child
// process started from it reaches the same devices (it inherits LD_PRELOAD
// and UMOCKDEV_DIR).
#pragma once

#include "sim/printer_model.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct _UMockdevTestbed;

namespace usbtest {

struct PrinterPlug {
    WORD vendorId = PRINTER_VENDOR_ID;
    WORD productId = PRINTER_PRODUCT_ID;
    int port = 1;                    // port of the root hub of bus 1
    bool kernelDriverBound = false;  // the printer driver holds the interface
    bool accessDenied = false;       // the device node has mode 0000
    bool inHalted = false;           // the IN endpoint stalls until its halt is cleared
};

class EmulatedUsbBus {
public:
    // One per process. The testbed exists until the bus is destroyed.
    EmulatedUsbBus();
    ~EmulatedUsbBus();

    EmulatedUsbBus(const EmulatedUsbBus&) = delete;
    EmulatedUsbBus& operator=(const EmulatedUsbBus&) = delete;

    // Attaches a printer whose requests and replies `model` handles; the
    // model must outlive the device. Returns the device's id.
    int Plug(sim::PrinterModel& model, const PrinterPlug& plug = {});

    // Pulls the device out: transfers in flight fail, every later ioctl
    // fails, and the device leaves the bus. Unplugging twice does nothing.
    void Unplug(int id);
    void UnplugAll();

    // While held, the device answers no read: the replies of its model wait
    // in the device, and the first read after the release gets the oldest.
    void HoldReplies(int id, bool hold);

    // State of a device, as the kernel would see it.
    bool InterfaceClaimed(int id);
    std::string KernelDriver(int id);  // "" when no driver is bound
    // The device was seen gone by its model (FaultKind::Disconnect).
    bool ModelDisconnected(int id);

    // Guards the models: hold it to look at a model while it is served.
    std::mutex& ModelLock() { return m_lock; }

    struct Device;

private:
    _UMockdevTestbed* m_testbed;
    std::string m_rootDir;
    std::mutex m_lock;
    std::vector<std::unique_ptr<Device>> m_devices;
    int m_nextDeviceNumber = 2;  // 1 is the root hub
};

// The descriptors of an emulated printer: device and configuration with one
// printer-class interface with a bulk OUT and a bulk IN endpoint.
std::vector<BYTE> PrinterDescriptors(WORD vendorId, WORD productId);

}  // namespace usbtest
