// The process-wide binding of the USB interface library.
#pragma once

#include "link/hostport_api.h"

#include <string>

class CUsbLibBinding {
public:
    CUsbLibBinding();
    virtual ~CUsbLibBinding();

    CUsbLibBinding(const CUsbLibBinding&) = delete;
    CUsbLibBinding& operator=(const CUsbLibBinding&) = delete;

    // Loads the library by its bare file name unless one is loaded already
    // (from the application folder only on Windows: library_search.h), then
    // looks up all five exports before testing any. TRUE when the
    // library is loaded and every export was found. A library that lacks an
    // export stays loaded until the binding is destroyed.
    BOOL Bind(LPCSTR fileName = HOSTPORT_LIBRARY_NAME);

    HMODULE m_hLib;
    PFN_SetVenderID m_pfnSetVenderID;
    PFN_SetProductID m_pfnSetProductID;
    PFN_UsbOpenCont m_pfnUsbOpenCont;
    PFN_UsbOpenBulk m_pfnUsbOpenBulk;
    PFN_UsbDeviceIoControl m_pfnUsbDeviceIoControl;
    // Optional (hostport_api.h); nullptr when the library lacks it.
    PFN_HostPortProblemText m_pfnProblemText;

    // The library's words for its last failure; "" when it has none or
    // cannot say.
    std::string ProblemText() const;
};

// Constructed before any other object of static storage that may use it.
extern CUsbLibBinding g_usbLib;
