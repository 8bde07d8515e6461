/*
 * Answers the usbfs ioctls that libusb sends to fake device nodes, turning bulk OUT transfers into
 * writes to a printer model and bulk IN transfers into reads of its queued replies. Plug creates
 * the node and its sysfs entry and connects the node's ioctl signal to HandleIoctl, which picks
 * the handler for a request under the bus lock. An OUT URB finishes while it is submitted; an IN
 * URB may wait in the parked list until the model has a reply. Both then go to the reapable list,
 * from which a later reap ioctl hands them back to the client.
 */
#include "emulated_usb_bus.h"

#include <umockdev.h>

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>

namespace usbtest {

// HandleIoctl gets the address of this object as its user data, so it must not move. The bus
// therefore holds each one by unique_ptr, and its vector can grow freely.
struct EmulatedUsbBus::Device {
    EmulatedUsbBus* bus = nullptr;
    // Not owned; this is the address of the model that the caller gave to Plug.
    sim::PrinterModel* model = nullptr;
    std::string sysPath;
    std::string devNode;
    UMockdevIoctlBase* handler = nullptr;

    bool claimed = false;
    std::string driver;          // bound kernel driver, "" for none
    // Stays empty for a device plugged without a driver; a CONNECT then succeeds and binds
    // nothing.
    std::string detachedDriver;  // the driver that a CONNECT binds again
    bool gone = false;           // pulled out: ioctls fail with ENODEV
    // Apart from gone, because a model that disconnects during a write sets only gone. Unplug must
    // still send the remove event for such a device.
    bool removed = false;        // gone from sysfs too
    bool holdReplies = false;    // replies wait in the device
    bool inHalted = false;       // IN URBs stall until CLEAR_HALT

    // Each entry owns one reference to its URB. Moving the entry to reapable hands that reference
    // on, and ReapUrb or the bus destructor drops it. Once gone is set the list stays empty:
    // MarkGone clears it and HandleIoctl refuses new URBs.
    std::vector<UMockdevIoctlData*> parked;   // IN URBs waiting for a reply
    std::deque<UMockdevIoctlData*> reapable;  // completed URBs, oldest first
};

namespace {

constexpr BYTE kEndpointOut = 0x01;
// Bit 7 of an endpoint address marks the IN direction, so this is endpoint 2 towards the host.
constexpr BYTE kEndpointIn = 0x82;
constexpr int kInterfaceNumber = 0;

// Two digits and the terminator just fill pair; the bytes 0x12 and 0x01 give "1201".
std::string Hex(const std::vector<BYTE>& bytes) {
    std::string text;
    char pair[3];
    for (BYTE b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    return text;
}

usbdevfs_urb* Urb(UMockdevIoctlData* data) { return reinterpret_cast<usbdevfs_urb*>(data->data); }

// The error is a positive errno and goes with the result -1, unlike the status of a URB, which is
// a negative errno.
void Complete(UMockdevIoctlClient* client, long result, int error) {
    umockdev_ioctl_client_complete(client, result, error);
}

// Follows the client pointer stored at offset and returns a reference that the caller has to drop.
UMockdevIoctlData* Resolve(UMockdevIoctlData* data, std::size_t offset, std::size_t length) {
    return umockdev_ioctl_data_resolve(data, offset, length, nullptr);
}

// Finishes an URB: it can be reaped from now on.
void Finish(EmulatedUsbBus::Device& device, UMockdevIoctlData* urbData, int status, int actualLength) {
    usbdevfs_urb* urb = Urb(urbData);
    urb->status = status;
    urb->actual_length = actualLength;
    // The reference of the caller passes to this list, so the caller must not drop it.
    device.reapable.push_back(urbData);
}

// Called with the bus lock held, from Unplug and from a write during which the model disconnects.
// Parked reads can get no reply any more, so they finish with an error that the client can reap
// instead of waiting on.
void MarkGone(EmulatedUsbBus::Device& device) {
    if (device.gone) {
        return;
    }
    device.gone = true;
    for (UMockdevIoctlData* urbData : device.parked) {
        Finish(device, urbData, -ESHUTDOWN, 0);
    }
    device.parked.clear();
}

// Answers the oldest parked IN URB from the model's queued reply, if any.
void AnswerParked(EmulatedUsbBus::Device& device) {
    // Matches the oldest read with the oldest reply until one side runs out or replies are held.
    // It has to run after anything that can change either side: a write, a new read, or the end of
    // a hold.
    while (!device.holdReplies && !device.parked.empty() && device.model->ReplyQueued()) {
        UMockdevIoctlData* urbData = device.parked.front();
        device.parked.erase(device.parked.begin());
        usbdevfs_urb* urb = Urb(urbData);
        const DWORD capacity = static_cast<DWORD>(urb->buffer_length);
        // Taken before Read, which is given only the capacity and so could not tell that the reply
        // was longer. A reply of 64 bytes for a buffer of 32 finishes with -EOVERFLOW and an
        // actual length of 32, and no data is copied.
        const DWORD length = device.model->QueuedReplyLength();
        const sim::PrinterModel::ReadResult reply = device.model->Read(0, capacity);
        if (length > capacity) {
            // The printer sent more than the host asked for: babble.
            Finish(device, urbData, -EOVERFLOW, urb->buffer_length);
        } else if (!reply.ok) {
            Finish(device, urbData, -EPROTO, 0);
        } else {
            std::memcpy(urb->buffer, reply.bytes.data(), reply.bytes.size());
            Finish(device, urbData, 0, static_cast<int>(reply.bytes.size()));
        }
    }
}

void SubmitUrb(EmulatedUsbBus::Device& device, UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    UMockdevIoctlData* urbData = Resolve(arg, 0, sizeof(usbdevfs_urb));
    usbdevfs_urb* urb = Urb(urbData);
    const bool bulk = urb->type == USBDEVFS_URB_TYPE_BULK;
    const bool out = urb->endpoint == kEndpointOut;
    if (!bulk || (urb->endpoint != kEndpointOut && urb->endpoint != kEndpointIn) || urb->buffer_length < 0) {
        // A refused URB enters neither list, so its reference ends here.
        umockdev_ioctl_data_unref(urbData);
        Complete(client, -1, EINVAL);
        return;
    }
    // The reference returned by Resolve can be dropped at once, as the URB data keeps the resolved
    // buffer alive. A zero-length URB has no buffer to fetch.
    if (urb->buffer_length > 0) {
        // Makes urb->buffer point at our copy of the client's buffer.
        umockdev_ioctl_data_unref(
            Resolve(urbData, offsetof(usbdevfs_urb, buffer), static_cast<std::size_t>(urb->buffer_length)));
    }
    if (out) {
        const auto result = device.model->Write(0, static_cast<const BYTE*>(urb->buffer),
                                                static_cast<DWORD>(urb->buffer_length));
        // Asked before the result, since the model may vanish during this very write. The written
        // URB finishes first, so it is reaped ahead of the parked reads that MarkGone then fails.
        if (!device.model->Connected()) {
            Finish(device, urbData, -ESHUTDOWN, 0);
            MarkGone(device);
        } else if (!result.ok) {
            Finish(device, urbData, -EPROTO, 0);
        } else {
            // Fewer bytes than asked for still give status 0; only the actual length tells the
            // client that the write was short.
            Finish(device, urbData, 0, static_cast<int>(result.written));
        }
        // The write may have queued a reply for which a read is already waiting. After MarkGone no
        // read is parked and this does nothing.
        AnswerParked(device);
    } else if (device.inHalted) {
        // The model is not read, so a queued reply is still there once the halt has been cleared.
        Finish(device, urbData, -EPIPE, 0);
    } else {
        // Joins behind older reads before replies are dealt out, which keeps the order; if a reply
        // is already queued, the read can finish within this call.
        device.parked.push_back(urbData);
        AnswerParked(device);
    }
    // Reports that the URB was accepted, even if its transfer failed. The fate of the transfer
    // travels in the URB's status and is seen on reaping.
    Complete(client, 0, 0);
}

void ReapUrb(EmulatedUsbBus::Device& device, UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    if (device.reapable.empty()) {
        // For a device pulled out, ENODEV comes only when the last finished URB has been
        // collected, so no failed transfer gets lost.
        Complete(client, -1, device.gone ? ENODEV : EAGAIN);
        return;
    }
    UMockdevIoctlData* urbData = device.reapable.front();
    device.reapable.pop_front();
    UMockdevIoctlData* pointer = Resolve(arg, 0, sizeof(void*));
    // Stores the client's own address of the URB, by which the client recognises it. The reference
    // held by the list is dropped only after that.
    umockdev_ioctl_data_set_ptr(pointer, 0, urbData);
    umockdev_ioctl_data_unref(pointer);
    umockdev_ioctl_data_unref(urbData);
    Complete(client, 0, 0);
}

// The argument is the client's URB address; it is not resolved.
void DiscardUrb(EmulatedUsbBus::Device& device, UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    gulong address = 0;
    // The bytes of the argument are the address itself, which is compared with the client address
    // that each parked URB carries.
    std::memcpy(&address, arg->data, sizeof address);
    auto parked = std::find_if(device.parked.begin(), device.parked.end(),
                               [address](UMockdevIoctlData* d) { return d->client_addr == address; });
    // Such a URB has already finished or was never submitted. A finished one stays in reapable and
    // is collected from there.
    if (parked == device.parked.end()) {
        Complete(client, -1, EINVAL);
        return;
    }
    UMockdevIoctlData* urbData = *parked;
    device.parked.erase(parked);
    // A cancelled read must still be reaped; -ENOENT is the status that marks it as cancelled.
    Finish(device, urbData, -ENOENT, 0);
    Complete(client, 0, 0);
}

void GetDriver(EmulatedUsbBus::Device& device, UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    UMockdevIoctlData* data = Resolve(arg, 0, sizeof(usbdevfs_getdriver));
    auto* request = reinterpret_cast<usbdevfs_getdriver*>(data->data);
    // A claimed interface belongs to usbfs in the eyes of the kernel; an empty name means that
    // nothing holds it.
    const std::string name = device.claimed ? "usbfs" : device.driver;
    if (request->interface != kInterfaceNumber || name.empty()) {
        Complete(client, -1, ENODATA);
    } else {
        std::snprintf(request->driver, sizeof request->driver, "%s", name.c_str());
        Complete(client, 0, 0);
    }
    umockdev_ioctl_data_unref(data);
}

// USBDEVFS_IOCTL with DISCONNECT (detach the kernel driver) or CONNECT.
void DriverIoctl(EmulatedUsbBus::Device& device, UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    UMockdevIoctlData* data = Resolve(arg, 0, sizeof(usbdevfs_ioctl));
    const auto* request = reinterpret_cast<const usbdevfs_ioctl*>(data->data);
    // Both values are copied out because request points into data, which is released before they
    // are used.
    const int code = request->ioctl_code;
    const int ifno = request->ifno;
    umockdev_ioctl_data_unref(data);
    if (ifno != kInterfaceNumber) {
        Complete(client, -1, EINVAL);
    } else if (code == static_cast<int>(USBDEVFS_DISCONNECT)) {
        if (device.driver.empty()) {
            Complete(client, -1, ENODATA);
        } else {
            // Remembered before it is cleared, so that a CONNECT can bind the same driver again.
            device.detachedDriver = device.driver;
            device.driver.clear();
            Complete(client, 0, 0);
        }
    } else if (code == static_cast<int>(USBDEVFS_CONNECT)) {
        // A driver cannot bind while the client holds the interface, so the release must come
        // before the CONNECT. For "usblp" the full round is DISCONNECT, claim, release, CONNECT.
        if (device.claimed) {
            Complete(client, -1, EBUSY);
        } else {
            if (!device.detachedDriver.empty()) {
                device.driver = device.detachedDriver;
            }
            Complete(client, 0, 0);
        }
    } else {
        Complete(client, -1, ENOTTY);
    }
}

// Completes the client once on every path and returns TRUE, which tells umockdev that the ioctl
// has been dealt with. The lock keeps ioctls apart from the calls that a test makes on the bus.
gboolean HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer userData) {
    auto* device = static_cast<EmulatedUsbBus::Device*>(userData);
    std::lock_guard<std::mutex> lock(device->bus->ModelLock());
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);

    // Must come before the test for gone: the URBs that an unplug failed are collected afterwards,
    // as the reported capability REAP_AFTER_DISCONNECT promises.
    if (request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB) {
        ReapUrb(*device, client, arg);
        return TRUE;
    }
    if (device->gone) {
        Complete(client, -1, ENODEV);
        return TRUE;
    }
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData* data = Resolve(arg, 0, sizeof(guint32));
        // Without a packet size limit libusb sends a bulk transfer as one URB instead of splitting
        // it, so one request reaches the model as one write.
        const guint32 capabilities = USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
        std::memcpy(data->data, &capabilities, sizeof capabilities);
        umockdev_ioctl_data_unref(data);
        Complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_CLAIMINTERFACE:
        // The client has to detach a bound kernel driver before it can claim.
        if (!device->driver.empty()) {
            Complete(client, -1, EBUSY);
        } else {
            device->claimed = true;
            Complete(client, 0, 0);
        }
        return TRUE;
    case USBDEVFS_RELEASEINTERFACE:
        device->claimed = false;
        Complete(client, 0, 0);
        return TRUE;
    case USBDEVFS_GETDRIVER:
        GetDriver(*device, client, arg);
        return TRUE;
    case USBDEVFS_IOCTL:
        DriverIoctl(*device, client, arg);
        return TRUE;
    case USBDEVFS_SUBMITURB:
        SubmitUrb(*device, client, arg);
        return TRUE;
    case USBDEVFS_DISCARDURB:
        DiscardUrb(*device, client, arg);
        return TRUE;
    case USBDEVFS_CLEAR_HALT: {
        UMockdevIoctlData* data = Resolve(arg, 0, sizeof(unsigned int));
        unsigned int endpoint = 0;
        std::memcpy(&endpoint, data->data, sizeof endpoint);
        umockdev_ioctl_data_unref(data);
        // Only the halt of the IN endpoint is modelled; for another endpoint the call succeeds
        // without effect. Reads that already failed with -EPIPE are not tried again.
        if (endpoint == kEndpointIn) device->inHalted = false;
        Complete(client, 0, 0);
        return TRUE;
    }
    // Accepted without changing any state kept here, so a halt outlasts a reset.
    case USBDEVFS_RESET:
    case USBDEVFS_RESETEP:
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_SETCONFIGURATION:
        Complete(client, 0, 0);
        return TRUE;
    default:
        std::fprintf(stderr, "emulated USB: unhandled ioctl 0x%lx on %s\n", request, device->devNode.c_str());
        Complete(client, -1, ENOTTY);
        return TRUE;
    }
}

}  // namespace

// Words go low byte first: vendor 0x1234 is stored as 0x34, 0x12. The total of 32 is 9 + 9 + 7 +
// 7, so it has to change along with any descriptor added to the configuration.
std::vector<BYTE> PrinterDescriptors(WORD vendorId, WORD productId) {
    const auto lo = [](WORD w) { return static_cast<BYTE>(w & 0xFF); };
    const auto hi = [](WORD w) { return static_cast<BYTE>(w >> 8); };
    return {
        // Device: USB 2.0, class per interface, 64-byte EP0, one configuration.
        18, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 64, lo(vendorId), hi(vendorId), lo(productId), hi(productId),
        0x00, 0x01, 0, 0, 0, 1,
        // Configuration 1: 32 bytes in all, one interface, self-powered.
        9, 0x02, 32, 0, 1, 1, 0, 0xC0, 1,
        // Interface 0: printer class, bidirectional.
        9, 0x04, kInterfaceNumber, 0, 2, 0x07, 0x01, 0x02, 0,
        // Bulk OUT 0x01 and bulk IN 0x82, 512 bytes.
        7, 0x05, kEndpointOut, 0x02, 0x00, 0x02, 0,
        7, 0x05, kEndpointIn, 0x02, 0x00, 0x02, 0,
    };
}

EmulatedUsbBus::EmulatedUsbBus() : m_testbed(umockdev_testbed_new()) {
    if (!umockdev_in_mock_environment()) {
        std::fprintf(stderr, "emulated USB: not running under umockdev-wrapper\n");
    }
    // The library returns an allocated string, which is copied and then freed.
    gchar* root = umockdev_testbed_get_root_dir(m_testbed);
    m_rootDir = root;
    g_free(root);
}

// The order matters: unplugging moves parked URBs to reapable, so the loop below releases whatever
// is left. The testbed goes last because detaching a handler still needs it.
EmulatedUsbBus::~EmulatedUsbBus() {
    UnplugAll();
    for (const auto& device : m_devices) {
        umockdev_testbed_detach_ioctl(m_testbed, device->devNode.c_str(), nullptr);
        g_object_unref(device->handler);
        for (UMockdevIoctlData* urbData : device->reapable) {
            umockdev_ioctl_data_unref(urbData);
        }
    }
    g_object_unref(m_testbed);
}

int EmulatedUsbBus::Plug(sim::PrinterModel& model, const PrinterPlug& plug) {
    auto device = std::make_unique<Device>();
    device->bus = this;
    device->model = &model;
    // Numbers are not used again, so a device plugged in later gets a new node: 002 first, then
    // 003.
    const int number = m_nextDeviceNumber++;
    char node[64];
    std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", number);
    device->devNode = node;
    // Port 3 becomes "1-3". Devices on the same port share this path, so a port is free again only
    // after Unplug.
    const std::string name = "1-" + std::to_string(plug.port);
    const std::string devPath = "/devices/pci0000:00/0000:00:14.0/usb1/" + name;
    device->sysPath = "/sys" + devPath;
    if (plug.kernelDriverBound) {
        device->driver = "usblp";
    }
    device->inHalted = plug.inHalted;

    device->handler = umockdev_ioctl_base_new();
    g_signal_connect_data(device->handler, "handle-ioctl", reinterpret_cast<GCallback>(HandleIoctl),
                          device.get(), nullptr, G_CONNECT_AFTER);
    GError* error = nullptr;
    // Attached before the device is added, so that its node never appears without a handler for
    // its ioctls.
    if (!umockdev_testbed_attach_ioctl(m_testbed, node, device->handler, &error)) {
        const std::string message = error != nullptr ? error->message : "attach_ioctl failed";
        g_clear_error(&error);
        throw std::runtime_error(message);
    }

    char numberText[8];
    std::snprintf(numberText, sizeof numberText, "%03d", number);
    // P is the sysfs path, N the node, E a udev property, A a text attribute and H a binary one in
    // hex. A real line break ends an entry, so the one inside an attribute is written as a
    // backslash and an n. The number is padded in the node name and DEVNUM, as in 002, but plain
    // in devnum.
    const std::string description =
        "P: " + devPath + "\n" +
        "N: bus/usb/001/" + numberText + "\n" +
        "E: SUBSYSTEM=usb\n"
        "E: DEVTYPE=usb_device\n"
        "E: DRIVER=usb\n"
        "E: BUSNUM=001\n"
        "E: DEVNUM=" + numberText + "\n" +
        "E: DEVNAME=" + node + "\n" +
        "A: busnum=1\\n\n"
        "A: devnum=" + std::to_string(number) + "\\n\n" +
        "A: speed=480\\n\n"
        "A: bConfigurationValue=1\\n\n"
        "H: descriptors=" + Hex(PrinterDescriptors(plug.vendorId, plug.productId)) + "\n";
    if (!umockdev_testbed_add_from_string(m_testbed, description.c_str(), &error)) {
        const std::string message = error != nullptr ? error->message : "add_from_string failed";
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
    // Possible only now, since adding the device creates the node; its file lies below the root
    // folder of the testbed.
    if (plug.accessDenied) {
        ::chmod((m_rootDir + node).c_str(), 0);
    }
    // The id is the index in this vector. Entries are never erased, so an id stays valid after its
    // device is unplugged.
    m_devices.push_back(std::move(device));
    return static_cast<int>(m_devices.size()) - 1;
}

void EmulatedUsbBus::Unplug(int id) {
    // An unknown id throws std::out_of_range.
    Device& device = *m_devices.at(static_cast<std::size_t>(id));
    {
        // Covers the flags only. It is released before the testbed is called, so an ioctl that
        // arrives during the removal can be answered with ENODEV.
        std::lock_guard<std::mutex> lock(m_lock);
        MarkGone(device);
        if (device.removed) {
            return;
        }
        device.removed = true;
    }
    // The handler stays attached: the library may still hold the node open.
    umockdev_testbed_uevent(m_testbed, device.sysPath.c_str(), "remove");
    umockdev_testbed_remove_device(m_testbed, device.sysPath.c_str());
}

void EmulatedUsbBus::UnplugAll() {
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        Unplug(static_cast<int>(i));
    }
}

void EmulatedUsbBus::HoldReplies(int id, bool hold) {
    std::lock_guard<std::mutex> lock(m_lock);
    Device& device = *m_devices.at(static_cast<std::size_t>(id));
    device.holdReplies = hold;
    // After a release this hands waiting replies to parked reads at once; while replies are held
    // it does nothing.
    AnswerParked(device);
}

bool EmulatedUsbBus::InterfaceClaimed(int id) {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_devices.at(static_cast<std::size_t>(id))->claimed;
}

std::string EmulatedUsbBus::KernelDriver(int id) {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_devices.at(static_cast<std::size_t>(id))->driver;
}

bool EmulatedUsbBus::ModelDisconnected(int id) {
    std::lock_guard<std::mutex> lock(m_lock);
    return !m_devices.at(static_cast<std::size_t>(id))->model->Connected();
}

}  // namespace usbtest
