// Outside Windows, every valid handle points to an object whose first member
// points to this table. WriteFile, ReadFile and CloseHandle call through it.
// Interface libraries built apart from the tool rely on this layout: never
// reorder it.
#pragma once

#ifndef _WIN32
#include "platform/platform.h"

extern "C" {

struct HostPortHandleOps {
    // Synchronous; one whole request or reply per call; nonzero on success.
    int (*write)(HANDLE self, const void* data, DWORD length, DWORD* written);
    int (*read)(HANDLE self, void* buffer, DWORD length, DWORD* read);
    void (*close)(HANDLE self);
};

struct HostPortHandle {
    const HostPortHandleOps* ops;
};

}  // extern "C"
#endif
