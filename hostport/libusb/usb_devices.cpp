#include "usb_devices.h"

#include "link/printer_id_setting.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <tuple>

#ifndef HOSTPORT_UDEV_HINT
#error "HOSTPORT_UDEV_HINT must be set by the build"
#endif
#if !defined(PRINTER_VENDOR_ID) || !defined(PRINTER_PRODUCT_ID)
#error "PRINTER_VENDOR_ID and PRINTER_PRODUCT_ID must be set by the build"
#endif

namespace hostport_usb {
namespace {

constexpr unsigned kDefaultTimeoutMs = 3000;
constexpr unsigned kMaxTimeoutMs = 600000;
constexpr int kMaxPortDepth = 7;  // USB allows at most 7 tiers

void CloseDevice(OpenDevice* device);

// The library's state. Its destructor runs when the library is unloaded:
// nothing of libusb may outlive the library (its event thread would run on
// unmapped code).
struct State {
    std::mutex mutex;
    libusb_context* context = nullptr;
    unsigned timeoutMs = kDefaultTimeoutMs;
    bool vendorSelected = false;
    std::uint16_t vendorId = 0;
    std::vector<std::uint16_t> productIds;  // empty: every product of the vendor
    bool productsSelected = false;
    bool settingRead = false;
    std::vector<OpenDevice*> openDevices;
    bool permissionNoted = false;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        for (OpenDevice* device : openDevices) {
            CloseDevice(device);
        }
        if (context != nullptr) {
            libusb_exit(context);
        }
    }
};

State g_state;

// HOSTPORT_USB_TIMEOUT_MS overrides the time-out (tests use it to keep
// waits short); anything but a number from 1 to 600000 is ignored.
unsigned TimeoutFromEnvironment() {
    const char* text = std::getenv("HOSTPORT_USB_TIMEOUT_MS");
    if (text == nullptr || *text == '\0') {
        return kDefaultTimeoutMs;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || value == 0 || value > kMaxTimeoutMs || text[0] == '-') {
        return kDefaultTimeoutMs;
    }
    return static_cast<unsigned>(value);
}

// The IDs that the programs read too: RX8140KT_PRINTER_IDS, else the
// setting file, else the build's. False for a malformed value, which the
// programs refuse themselves before they load the library.
bool SettingIds(std::uint16_t* vendor, std::uint16_t* product) {
    const char* variable = std::getenv(printer_ids::kEnvironmentVariable);
    if (variable != nullptr) {
        return printer_ids::Parse(variable, vendor, product);
    }
    std::string value;
    switch (printer_ids::ReadFile(printer_ids::kSettingFile, &value)) {
    case printer_ids::FileResult::Read:
        return printer_ids::Parse(value, vendor, product);
    case printer_ids::FileResult::Malformed:
        return false;
    case printer_ids::FileResult::Absent:
        break;
    }
    *vendor = PRINTER_VENDOR_ID;
    *product = PRINTER_PRODUCT_ID;
    return true;
}

// Called with g_state.mutex held. Until SetVenderID, the printer is the one
// of the setting; a malformed setting leaves none chosen. A failed start is
// retried at the next call.
libusb_context* Context() {
    if (!g_state.vendorSelected && !g_state.settingRead) {
        g_state.settingRead = true;
        std::uint16_t vendor = 0;
        std::uint16_t product = 0;
        if (SettingIds(&vendor, &product)) {
            g_state.vendorId = vendor;
            g_state.vendorSelected = true;
            if (!g_state.productsSelected) {
                g_state.productIds.assign(1, product);
            }
        }
    }
    if (g_state.context == nullptr) {
        libusb_context* context = nullptr;
        if (libusb_init(&context) != LIBUSB_SUCCESS) {
            return nullptr;
        }
        g_state.context = context;
        g_state.timeoutMs = TimeoutFromEnvironment();
    }
    return g_state.context;
}

bool Matches(const libusb_device_descriptor& descriptor) {
    if (!g_state.vendorSelected || descriptor.idVendor != g_state.vendorId) {
        return false;
    }
    return g_state.productIds.empty() || std::find(g_state.productIds.begin(), g_state.productIds.end(),
                                             descriptor.idProduct) != g_state.productIds.end();
}

struct Candidate {
    libusb_device* device;
    std::uint8_t bus;
    std::vector<std::uint8_t> ports;
    std::uint8_t address;

    bool operator<(const Candidate& other) const {
        return std::tie(bus, ports, address) < std::tie(other.bus, other.ports, other.address);
    }
};

// The matching devices in bus and port order. The list owns a reference
// to each device until it is freed.
class MatchingDevices {
public:
    explicit MatchingDevices(libusb_context* context) {
        const ssize_t count = libusb_get_device_list(context, &m_list);
        for (ssize_t i = 0; i < count; ++i) {
            libusb_device* device = m_list[i];
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS ||
                !Matches(descriptor)) {
                continue;
            }
            std::uint8_t ports[kMaxPortDepth] = {};
            const int depth = libusb_get_port_numbers(device, ports, kMaxPortDepth);
            Candidate candidate{device, libusb_get_bus_number(device), {},
                                libusb_get_device_address(device)};
            if (depth > 0) {
                candidate.ports.assign(ports, ports + depth);
            }
            m_matching.push_back(std::move(candidate));
        }
        std::sort(m_matching.begin(), m_matching.end());
    }
    ~MatchingDevices() {
        if (m_list != nullptr) {
            libusb_free_device_list(m_list, 1);
        }
    }
    MatchingDevices(const MatchingDevices&) = delete;
    MatchingDevices& operator=(const MatchingDevices&) = delete;

    const std::vector<Candidate>& Devices() const { return m_matching; }

private:
    libusb_device** m_list = nullptr;
    std::vector<Candidate> m_matching;
};

struct PrinterInterface {
    int number = -1;
    int alternate = 0;
    unsigned char out = 0;
    unsigned char in = 0;
};

// The interface with a bulk OUT and a bulk IN endpoint, a printer-class
// one before any other, from the active configuration.
PrinterInterface FindPrinterInterface(libusb_device* device) {
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS &&
        libusb_get_config_descriptor(device, 0, &config) != LIBUSB_SUCCESS) {
        return {};
    }
    PrinterInterface found;
    bool foundPrinterClass = false;
    for (int i = 0; i < config->bNumInterfaces && !foundPrinterClass; ++i) {
        const libusb_interface& iface = config->interface[i];
        for (int a = 0; a < iface.num_altsetting && !foundPrinterClass; ++a) {
            const libusb_interface_descriptor& setting = iface.altsetting[a];
            unsigned char out = 0;
            unsigned char in = 0;
            for (int e = 0; e < setting.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
                if ((endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) {
                    continue;
                }
                const bool isIn = (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
                unsigned char& slot = isIn ? in : out;
                if (slot == 0) {
                    slot = endpoint.bEndpointAddress;
                }
            }
            if (out == 0 || in == 0) {
                continue;
            }
            const bool printerClass = setting.bInterfaceClass == LIBUSB_CLASS_PRINTER;
            if (found.number < 0 || printerClass) {
                found = {setting.bInterfaceNumber, setting.bAlternateSetting, out, in};
                foundPrinterClass = printerClass;
            }
        }
    }
    libusb_free_config_descriptor(config);
    return found;
}

// The built-in udev rule covers the build's IDs only; a printer of other IDs
// gets its access from the rule that rx8140kt-printer-ids writes.
void NotePermissionDenied(const Candidate& candidate) {
    if (g_state.permissionNoted) {
        return;
    }
    g_state.permissionNoted = true;
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(candidate.device, &descriptor);
    const unsigned vendor = descriptor.idVendor;
    const unsigned product = descriptor.idProduct;
    if (vendor == PRINTER_VENDOR_ID && product == PRINTER_PRODUCT_ID) {
        std::fprintf(stderr,
                     "HostPortLib: no permission to open the printer %04x:%04x (USB bus %03u device %03u). %s\n",
                     vendor, product, static_cast<unsigned>(candidate.bus),
                     static_cast<unsigned>(candidate.address), HOSTPORT_UDEV_HINT);
        return;
    }
    std::fprintf(stderr,
                 "HostPortLib: no permission to open the printer %04x:%04x (USB bus %03u device %03u). "
                 "The built-in udev rule covers %04x:%04x only: run 'sudo rx8140kt-printer-ids %04x:%04x', "
                 "which sets these IDs and gives the user of the local desktop session access to them.\n",
                 vendor, product, static_cast<unsigned>(candidate.bus), static_cast<unsigned>(candidate.address),
                 static_cast<unsigned>(PRINTER_VENDOR_ID), static_cast<unsigned>(PRINTER_PRODUCT_ID), vendor,
                 product);
}

// Gives the interface back, returns the kernel driver and closes the device.
void CloseDevice(OpenDevice* device) {
    libusb_release_interface(device->handle, device->interfaceNumber);
    if (device->driverDetached) {
        libusb_attach_kernel_driver(device->handle, device->interfaceNumber);
    }
    libusb_close(device->handle);
    delete device;
}

OpenDevice* OpenAndClaim(const Candidate& candidate) {
    const PrinterInterface printer = FindPrinterInterface(candidate.device);
    if (printer.number < 0) {
        return nullptr;
    }
    libusb_device_handle* handle = nullptr;
    const int opened = libusb_open(candidate.device, &handle);
    if (opened != LIBUSB_SUCCESS) {
        if (opened == LIBUSB_ERROR_ACCESS) {
            NotePermissionDenied(candidate);
        }
        return nullptr;
    }
    OpenDevice* device = new OpenDevice;
    device->handle = handle;
    device->bus = candidate.bus;
    device->address = candidate.address;
    device->interfaceNumber = printer.number;
    device->endpointOut = printer.out;
    device->endpointIn = printer.in;

    if (libusb_kernel_driver_active(handle, printer.number) == 1) {
        if (libusb_detach_kernel_driver(handle, printer.number) != LIBUSB_SUCCESS) {
            libusb_close(handle);
            delete device;
            return nullptr;
        }
        device->driverDetached = true;
    }
    if (libusb_claim_interface(handle, printer.number) != LIBUSB_SUCCESS) {
        if (device->driverDetached) {
            libusb_attach_kernel_driver(handle, printer.number);
        }
        libusb_close(handle);
        delete device;
        return nullptr;
    }
    if (printer.alternate != 0 &&
        libusb_set_interface_alt_setting(handle, printer.number, printer.alternate) != LIBUSB_SUCCESS) {
        CloseDevice(device);
        return nullptr;
    }
    return device;
}

}  // namespace

void SelectVendor(std::uint16_t vendorId) {
    std::lock_guard<std::mutex> lock(g_state.mutex);
    g_state.vendorId = vendorId;
    g_state.vendorSelected = true;
}

void SelectProducts(const std::vector<std::uint16_t>& productIds) {
    std::lock_guard<std::mutex> lock(g_state.mutex);
    g_state.productIds = productIds;
    g_state.productsSelected = true;
}

OpenDevice* AcquireDevice(unsigned index) {
    std::lock_guard<std::mutex> lock(g_state.mutex);
    libusb_context* context = Context();
    if (context == nullptr) {
        return nullptr;
    }
    MatchingDevices matching(context);
    if (index >= matching.Devices().size()) {
        return nullptr;
    }
    const Candidate& candidate = matching.Devices()[index];
    for (OpenDevice* device : g_state.openDevices) {
        if (!device->gone && device->bus == candidate.bus && device->address == candidate.address) {
            ++device->references;
            return device;
        }
    }
    OpenDevice* device = OpenAndClaim(candidate);
    if (device != nullptr) {
        device->references = 1;
        g_state.openDevices.push_back(device);
    }
    return device;
}

void ReleaseDevice(OpenDevice* device) {
    std::lock_guard<std::mutex> lock(g_state.mutex);
    if (--device->references > 0) {
        return;
    }
    g_state.openDevices.erase(std::remove(g_state.openDevices.begin(), g_state.openDevices.end(), device),
                        g_state.openDevices.end());
    CloseDevice(device);
}

unsigned TransferTimeoutMs() {
    std::lock_guard<std::mutex> lock(g_state.mutex);
    return g_state.timeoutMs;
}

}  // namespace hostport_usb
