// The header of a run's trace: which program ran which command, its
// version and build, the system, the USB IDs and the interface library.
#pragma once

#include "trace/trace_facts.h"

#include <string>

namespace record {

// "1.0.0"
std::string VersionText();
// "Release, GCC 12.2.0, 64-bit"
std::string BuildText();
// "Linux 6.1.0-18-amd64 x86_64 (Debian GNU/Linux 12 (bookworm))",
// "Windows 10.0 build 19045"
std::string SystemText();
// The time now in UTC, in strftime's `format`: "2025-01-02T13:45:01Z" by default.
std::string UtcNow(const char* format = "%Y-%m-%dT%H:%M:%SZ");

// program, command, version, build, os, usb ids, library (from g_usbLib),
// started.
trace::TraceFacts RunHeader(const std::string& program, const std::string& command);

}  // namespace record
