#include "ui/win32/win32_live_region.h"

#include <oleacc.h>

namespace ui::win32 {

namespace {

// The documented identities: the property service's class and interface,
// and the LiveSetting property (its value Polite is 1).
const CLSID kAccPropServices = {0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
const IID kIAccPropServices = {0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
const GUID kLiveSettingProperty = {0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
const LONG kLivePolite = 1;

using CoInitializeExFn = HRESULT(WINAPI*)(LPVOID, DWORD);
using CoCreateInstanceFn = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);

template <typename Fn>
Fn Lookup(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

IAccPropServices* MakeServices() {
    // ole32 is a system library; the tool imports it only here, and only
    // when a status changes.
    HMODULE ole = ::LoadLibraryW(L"ole32.dll");
    if (ole == nullptr) {
        return nullptr;
    }
    const auto initialize = Lookup<CoInitializeExFn>(ole, "CoInitializeEx");
    const auto create = Lookup<CoCreateInstanceFn>(ole, "CoCreateInstance");
    if (initialize == nullptr || create == nullptr) {
        return nullptr;
    }
    // The user-interface thread is a single-threaded apartment (already one
    // when the call answers S_FALSE or RPC_E_CHANGED_MODE).
    initialize(nullptr, COINIT_APARTMENTTHREADED);
    void* services = nullptr;
    if (FAILED(create(kAccPropServices, nullptr, CLSCTX_INPROC_SERVER, kIAccPropServices, &services))) {
        return nullptr;
    }
    return static_cast<IAccPropServices*>(services);
}

}  // namespace

LiveRegions::~LiveRegions() {
    if (m_services != nullptr) {
        m_services->Release();
    }
}

bool LiveRegions::Mark(HWND control) {
    if (m_marked.count(control) != 0) {
        return true;
    }
    if (!m_looked) {
        m_looked = true;
        m_services = MakeServices();
    }
    if (m_services == nullptr) {
        return false;
    }
    VARIANT polite{};
    polite.vt = VT_I4;
    polite.lVal = kLivePolite;
    if (FAILED(m_services->SetHwndProp(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kLiveSettingProperty,
                                        polite))) {
        // A service that keeps no annotations (Wine's): not asked again.
        m_services->Release();
        m_services = nullptr;
        return false;
    }
    m_marked.insert(control);
    return true;
}

}  // namespace ui::win32
