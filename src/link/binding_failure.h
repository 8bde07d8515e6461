// Why the interface library did not bind, in one line, for standard error:
// the library box itself says only that it was not found.
#pragma once

#include "link/usb_lib_binding.h"

#include <string>

// To be called right after `binding.Bind(fileName)` has failed. A library
// that did not load: the file of the other architecture (from its own
// header: the PE machine on Windows, the ELF class and machine elsewhere),
// else the loader's own message. A loaded one: the exports it lacks.
std::string BindingFailure(const CUsbLibBinding& binding, LPCSTR fileName = HOSTPORT_LIBRARY_NAME);

// The file a loaded library came from and what its header says it was built
// for: "/usr/lib/x86_64-linux-gnu/libHostPortLib.so.1 (64-bit library for
// x86-64)".
std::string DescribeLoadedLibrary(const CUsbLibBinding& binding, LPCSTR fileName = HOSTPORT_LIBRARY_NAME);
