// The logind inhibitor: org.freedesktop.login1.Manager.Inhibit on the
// system bus, whose answer is a descriptor that holds the inhibitor while
// it is open. libsystemd is loaded when a run begins, not linked, so that
// a system without it runs as well; the few sd-bus calls are declared here
// with the types of their documented C interface.
#include "platform/sleep_inhibitor.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

struct SdBus;
struct SdBusMessage;
struct SdBusError {
    const char* name;
    const char* message;
    int needsFree;
};

using OpenSystem = int (*)(SdBus**);
using CallMethod = int (*)(SdBus*, const char*, const char*, const char*, const char*, SdBusError*,
                           SdBusMessage**, const char*, ...);
using ReadMessage = int (*)(SdBusMessage*, const char*, ...);
using UnrefMessage = SdBusMessage* (*)(SdBusMessage*);
using UnrefBus = SdBus* (*)(SdBus*);
using FreeError = void (*)(SdBusError*);
using SetCallTimeout = int (*)(SdBus*, unsigned long long);

// A logind that does not answer delays the run's start by this much at most.
constexpr unsigned long long kCallTimeoutUs = 1000000;

// The inhibitor's descriptor, or -1.
int TakeInhibitor() {
    void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return -1;
    const auto openSystem = reinterpret_cast<OpenSystem>(::dlsym(library, "sd_bus_open_system"));
    const auto callMethod = reinterpret_cast<CallMethod>(::dlsym(library, "sd_bus_call_method"));
    const auto readMessage = reinterpret_cast<ReadMessage>(::dlsym(library, "sd_bus_message_read"));
    const auto unrefMessage = reinterpret_cast<UnrefMessage>(::dlsym(library, "sd_bus_message_unref"));
    const auto unrefBus = reinterpret_cast<UnrefBus>(::dlsym(library, "sd_bus_flush_close_unref"));
    const auto freeError = reinterpret_cast<FreeError>(::dlsym(library, "sd_bus_error_free"));
    const auto setCallTimeout = reinterpret_cast<SetCallTimeout>(::dlsym(library, "sd_bus_set_method_call_timeout"));
    int fd = -1;
    SdBus* bus = nullptr;
    if (openSystem != nullptr && callMethod != nullptr && readMessage != nullptr && unrefMessage != nullptr &&
        unrefBus != nullptr && freeError != nullptr && openSystem(&bus) >= 0) {
        if (setCallTimeout != nullptr) setCallTimeout(bus, kCallTimeoutUs);
        SdBusError error{nullptr, nullptr, 0};
        SdBusMessage* reply = nullptr;
        if (callMethod(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                       "Inhibit", &error, &reply, "ssss", "sleep:shutdown", kInhibitorWho, kInhibitorWhy,
                       "delay") >= 0) {
            int replied = -1;
            // The reply owns its descriptor: ours is a copy.
            if (readMessage(reply, "h", &replied) >= 0 && replied >= 0) fd = ::fcntl(replied, F_DUPFD_CLOEXEC, 3);
        }
        unrefMessage(reply);
        freeError(&error);
        unrefBus(bus);
    }
    // libsystemd stays loaded: its threads' destructors may still run.
    return fd;
}

}  // namespace

SleepInhibitor::SleepInhibitor() : m_fd(TakeInhibitor()) { m_held = m_fd >= 0; }

SleepInhibitor::~SleepInhibitor() {
    if (m_fd >= 0) ::close(m_fd);
}

}  // namespace platform
