/*
 * Gathers the facts that identify a run, as name and value pairs in a fixed order. RunHeader joins
 * the caller's program and command with texts that the other functions take from build macros, the
 * operating system and the clock. When a system source gives nothing, the text becomes shorter or
 * empty and no error is raised. The printer ids and the library are read from shared state, so the
 * header shows them as they are at the time of the call.
 */
#include "record/run_facts.h"

#include "link/binding_failure.h"
#include "link/printer_ids.h"
#include "link/usb_lib_binding.h"
#include "rx_version.h"

#include <cstdio>
#include <ctime>
#include <fstream>

#ifndef _WIN32
#include <sys/utsname.h>
#endif

#ifndef RX_BUILD_TYPE
// Must be a string literal when the build defines it.
#define RX_BUILD_TYPE "unknown"
#endif

namespace record {

std::string VersionText() {
    return std::to_string(RX_VERSION_MAJOR) + "." + std::to_string(RX_VERSION_MINOR) + "." +
           std::to_string(RX_VERSION_PATCH);
}

std::string BuildText() {
#if defined(__clang__)
    // Clang defines __GNUC__ as well, so it has to be tested first.
    const std::string compiler = "Clang " __clang_version__;
#elif defined(__GNUC__)
    const std::string compiler = "GCC " __VERSION__;
#else
    const std::string compiler = "another compiler";
#endif
    // The width is that of this program, not of the system: 8-byte pointers give "64-bit".
    return std::string(RX_BUILD_TYPE) + ", " + compiler + ", " + std::to_string(sizeof(void*) * 8) + "-bit";
}

std::string SystemText() {
#ifdef _WIN32
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    // RtlGetVersion expects the structure's size to be set before the call.
    info.dwOSVersionInfoSize = sizeof info;
    // GetModuleHandle adds no reference, so there is nothing to release.
    HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    auto getVersion = ntdll != nullptr ? reinterpret_cast<RtlGetVersionFn>(
                                             reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
                                       : nullptr;
    std::string text = "Windows";
    if (getVersion != nullptr && getVersion(&info) == 0) {
        text += " " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + " build " +
                std::to_string(info.dwBuildNumber);
    }
    // Wine's ntdll exports this function and that of Windows does not.
    if (ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr) {
        text += " (Wine)";
    }
    return text;
#else
    std::string text = "Linux";
    utsname names{};
    if (::uname(&names) == 0) {
        text = std::string(names.sysname) + " " + names.release + " " + names.machine;
    }
    std::ifstream release("/etc/os-release");
    std::string line;
    while (std::getline(release, line)) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            // 12 is the length of "PRETTY_NAME=". A value of "Name 1" in double quotes loses them
            // below; the size test keeps a lone quote from counting as a pair.
            std::string name = line.substr(12);
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
            text += " (" + name + ")";
            break;
        }
    }
    return text;
#endif
}

std::string UtcNow(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    // The Microsoft function takes the result first, the reverse of gmtime_r.
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[64];
    // strftime returns 0 when the text does not fit in 64 bytes, and the buffer's contents are
    // then unspecified.
    return std::strftime(text, sizeof text, format, &utc) != 0 ? text : "";
}

trace::TraceFacts RunHeader(const std::string& program, const std::string& command) {
    trace::TraceFacts facts;
    facts.emplace_back("program", program);
    if (!command.empty()) facts.emplace_back("command", command);
    facts.emplace_back("version", VersionText());
    facts.emplace_back("build", BuildText());
    facts.emplace_back("os", SystemText());
    facts.emplace_back("usb ids", DescribePrinterIds(ActivePrinterIds()));
    facts.emplace_back("library", DescribeLoadedLibrary(g_usbLib));
    facts.emplace_back("started", UtcNow());
    return facts;
}

}  // namespace record
