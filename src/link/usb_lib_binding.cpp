/*
 * Loads the USB interface library at run time and keeps its entry points as function pointers in
 * the one global g_usbLib, through which the printer link makes its calls. Bind has to succeed
 * first; until then the pointers are null. The binding owns the module, so the pointers are good
 * only while it lives.
 */
#include "link/usb_lib_binding.h"

#include "link/library_search.h"

namespace {

// Nothing checks Fn against the library: a wrong type shows only when the pointer is called. A
// missing export gives nullptr.
template <typename Fn>
Fn LookUp(HMODULE module, LPCSTR name) {
    // Through void(*)() so that no cast-function-type warning fires.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

// The binding must exist before the application object and go after it,
// whatever order the linker gives the translation units.
#if defined(__GNUC__)
__attribute__((init_priority(101)))
#endif
CUsbLibBinding g_usbLib;

CUsbLibBinding::CUsbLibBinding()
    : m_hLib(nullptr),
      m_pfnSetVenderID(nullptr),
      m_pfnSetProductID(nullptr),
      m_pfnUsbOpenCont(nullptr),
      m_pfnUsbOpenBulk(nullptr),
      m_pfnUsbDeviceIoControl(nullptr),
      m_pfnProblemText(nullptr) {}

CUsbLibBinding::~CUsbLibBinding() {
    if (m_hLib != nullptr) {
        FreeLibrary(m_hLib);
    }
}

BOOL CUsbLibBinding::Bind(LPCSTR fileName) {
    // A library already loaded is kept even if fileName differs. After a failed load the handle is
    // still null, so the next call tries again.
    if (m_hLib == nullptr) {
        m_hLib = LoadInterfaceLibrary(fileName);
    }
    if (m_hLib == nullptr) {
        return FALSE;
    }
    m_pfnSetVenderID = LookUp<PFN_SetVenderID>(m_hLib, HOSTPORT_EXPORT_SETVENDERID);
    m_pfnSetProductID = LookUp<PFN_SetProductID>(m_hLib, HOSTPORT_EXPORT_SETPRODUCTID);
    m_pfnUsbOpenCont = LookUp<PFN_UsbOpenCont>(m_hLib, HOSTPORT_EXPORT_USBOPENCONT);
    m_pfnUsbOpenBulk = LookUp<PFN_UsbOpenBulk>(m_hLib, HOSTPORT_EXPORT_USBOPENBULK);
    m_pfnUsbDeviceIoControl =
        LookUp<PFN_UsbDeviceIoControl>(m_hLib, HOSTPORT_EXPORT_USBDEVICEIOCONTROL);
    m_pfnProblemText = LookUp<PFN_HostPortProblemText>(m_hLib, HOSTPORT_EXPORT_PROBLEMTEXT);
    return m_pfnSetVenderID != nullptr && m_pfnSetProductID != nullptr &&
                   m_pfnUsbOpenCont != nullptr && m_pfnUsbOpenBulk != nullptr &&
                   m_pfnUsbDeviceIoControl != nullptr
               ? TRUE
               : FALSE;
}

std::string CUsbLibBinding::ProblemText() const {
    if (m_pfnProblemText == nullptr) {
        return {};
    }
    char buffer[512] = {};
    const DWORD length = m_pfnProblemText(buffer, sizeof buffer);
    if (length == 0) {
        return {};
    }
    // Ends the text after at most 511 characters, so the loop below stops inside the buffer even
    // if the library filled all 512 bytes.
    buffer[sizeof buffer - 1] = '\0';
    // Only printable ASCII of it: the text comes from outside.
    std::string text;
    for (const char* c = buffer; *c != '\0'; ++c) {
        // Bytes from 0x80 up fail one of the two tests whether char is signed or not; they become
        // spaces, as line ends do.
        text += *c >= 0x20 && *c < 0x7F ? *c : ' ';
    }
    return text;
}
