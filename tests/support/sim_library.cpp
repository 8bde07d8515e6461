/*
 * Binds the five library entry points to the in-process functions and, on destruction, clears them
 * and detaches the model. The binding is global, so only one instance may live at a time, and the
 * model must outlive it.
 */
#include "support/sim_library.h"

namespace testing_support {

SimLibrary::SimLibrary(sim::Device& model) {
    sim::AttachModel(&model);
    g_usbLib.m_pfnSetVenderID = sim::SimSetVenderID;
    g_usbLib.m_pfnSetProductID = sim::SimSetProductID;
    g_usbLib.m_pfnUsbOpenCont = sim::SimUsbOpenCont;
    g_usbLib.m_pfnUsbOpenBulk = sim::SimUsbOpenBulk;
    g_usbLib.m_pfnUsbDeviceIoControl = sim::SimUsbDeviceIoControl;
}

SimLibrary::~SimLibrary() {
    g_usbLib.m_pfnSetVenderID = nullptr;
    g_usbLib.m_pfnSetProductID = nullptr;
    g_usbLib.m_pfnUsbOpenCont = nullptr;
    g_usbLib.m_pfnUsbOpenBulk = nullptr;
    g_usbLib.m_pfnUsbDeviceIoControl = nullptr;
    sim::AttachModel(nullptr);
}

}  // namespace testing_support
