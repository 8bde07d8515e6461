#include "ui/headless/headless_backend.h"

#include "ui/framework.h"

#include <algorithm>
#include <cstdio>

namespace ui {

struct HeadlessBackend::Window {
    Window* parent = nullptr;           // the dialog of a control
    CDialog* dialog = nullptr;          // dialogs only
    const DialogTemplate* tmpl = nullptr;
    const ControlTemplate* control = nullptr;
    HWND owner = nullptr;
    int id = 0;
    bool enabled = true;
    bool ended = false;
    INT_PTR result = 0;
    int focusId = 0;
    int defaultId = 0;
    std::vector<Window*> controls;
    std::vector<MenuItem> menu;
    HICON icons[2] = {nullptr, nullptr};   // ICON_SMALL, ICON_BIG
};

struct HeadlessBackend::Icon {
    UINT id;
    std::string name;
};

namespace {

template <typename Handle, typename T>
Handle HandleOf(T* object) {
    return reinterpret_cast<Handle>(object);
}

std::string Hex4(UINT_PTR value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

std::string Hex2(UINT value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

bool IsPushButton(const ControlTemplate* control) {
    return control != nullptr && control->kind == ControlKind::PushButton;
}

}  // namespace

HeadlessBackend::HeadlessBackend() = default;

HeadlessBackend::~HeadlessBackend() = default;

// ---- Script ----

void HeadlessBackend::Queue(Action action) { m_script.push_back(std::move(action)); }

void HeadlessBackend::QueueClick(int controlId) {
    Queue([controlId](HeadlessBackend& backend, HWND dialog) {
        Window* window = backend.Find(dialog);
        Window* control = backend.ControlOf(window, controlId);
        if (control == nullptr) {
            backend.Record("click " + backend.NameOf(window) + "/" + std::to_string(controlId) +
                           " ignored: no control");
            return;
        }
        if (!control->enabled || !window->enabled) {
            backend.Record("click " + backend.NameOf(control) + " ignored: disabled");
            return;
        }
        window->focusId = controlId;
        backend.Deliver(window, WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED),
                        reinterpret_cast<LPARAM>(HandleOf<HWND>(control)));
    });
}

void HeadlessBackend::QueueEnter() {
    Queue([](HeadlessBackend& backend, HWND dialog) {
        Window* window = backend.Find(dialog);
        Window* control = backend.ControlOf(window, window->defaultId);
        if (control == nullptr || !control->enabled) {
            backend.Record("enter " + backend.NameOf(window) + " ignored: no default button");
            return;
        }
        backend.Deliver(window, WM_COMMAND, MAKEWPARAM(control->id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(HandleOf<HWND>(control)));
    });
}

void HeadlessBackend::QueueEscape() {
    Queue([](HeadlessBackend& backend, HWND dialog) {
        backend.Deliver(backend.Find(dialog), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
}

void HeadlessBackend::QueueSysCommand(UINT command) {
    Queue([command](HeadlessBackend& backend, HWND dialog) {
        backend.Deliver(backend.Find(dialog), WM_SYSCOMMAND, command, 0);
    });
}

void HeadlessBackend::QueuePaint() {
    Queue([](HeadlessBackend& backend, HWND dialog) {
        Window* window = backend.Find(dialog);
        ++backend.m_paintDepth;
        backend.Deliver(window, WM_PAINT, 0, 0);
        --backend.m_paintDepth;
    });
}

void HeadlessBackend::SetClientSize(LONG cx, LONG cy) {
    m_haveClientSize = true;
    m_clientCx = cx;
    m_clientCy = cy;
}

// ---- Queries ----

HeadlessBackend::Window* HeadlessBackend::Find(HWND handle) const {
    for (const std::unique_ptr<Window>& window : m_windows) {
        if (HandleOf<HWND>(window.get()) == handle) {
            return window.get();
        }
    }
    return nullptr;
}

HeadlessBackend::Window* HeadlessBackend::ControlOf(Window* dialog, int id) const {
    if (dialog == nullptr || id == 0) {
        return nullptr;
    }
    for (Window* control : dialog->controls) {
        if (control->id == id) {
            return control;
        }
    }
    return nullptr;
}

std::string HeadlessBackend::NameOf(const Window* window) const {
    if (window == nullptr) {
        return "none";
    }
    if (window->parent != nullptr) {
        return NameOf(window->parent) + "/" + std::to_string(window->id);
    }
    return window->tmpl->name != nullptr ? window->tmpl->name : std::to_string(window->tmpl->id);
}

void HeadlessBackend::Record(std::string line) {
    m_log.push_back(line);
    if (m_sink) {
        m_sink(m_log.back());
    }
}

void HeadlessBackend::Deliver(Window* dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (dialog != nullptr && dialog->dialog != nullptr) {
        dialog->dialog->WindowProc(message, wParam, lParam);
    }
}

bool HeadlessBackend::IsControlEnabled(HWND dialog, int id) const {
    const Window* control = ControlOf(Find(dialog), id);
    return control != nullptr && control->enabled;
}

int HeadlessBackend::FocusedControlId(HWND dialog) const {
    const Window* window = Find(dialog);
    return window != nullptr ? window->focusId : 0;
}

int HeadlessBackend::DefaultButtonId(HWND dialog) const {
    const Window* window = Find(dialog);
    return window != nullptr ? window->defaultId : 0;
}

std::vector<HeadlessBackend::MenuItem> HeadlessBackend::SystemMenuItems(HWND dialog) const {
    const Window* window = Find(dialog);
    return window != nullptr ? window->menu : std::vector<MenuItem>{};
}

HICON HeadlessBackend::WindowIcon(HWND dialog, int which) const {
    const Window* window = Find(dialog);
    if (window == nullptr || (which != ICON_BIG && which != ICON_SMALL)) {
        return nullptr;
    }
    return window->icons[which];
}

bool HeadlessBackend::IsWindowEnabled(HWND handle) const {
    const Window* window = Find(handle);
    return window != nullptr && window->enabled;
}

HWND HeadlessBackend::OwnerOf(HWND dialog) const {
    const Window* window = Find(dialog);
    return window != nullptr ? window->owner : nullptr;
}

const char* HeadlessBackend::IconName(HICON icon) const {
    for (const std::unique_ptr<Icon>& entry : m_icons) {
        if (HandleOf<HICON>(entry.get()) == icon) {
            return entry->name.c_str();
        }
    }
    return "none";
}

// ---- Backend ----

INT_PTR HeadlessBackend::RunModal(CDialog* dialog, const DialogTemplate& tmpl, HWND owner) {
    if (m_failCreation) {
        Record(std::string("dialog ") + (tmpl.name != nullptr ? tmpl.name : "?") + " failed");
        return -1;
    }
    m_windows.push_back(std::make_unique<Window>());
    Window* window = m_windows.back().get();
    window->dialog = dialog;
    window->tmpl = &tmpl;
    window->owner = owner;
    for (std::size_t i = 0; i < tmpl.controlCount; ++i) {
        const ControlTemplate& control = tmpl.controls[i];
        m_windows.push_back(std::make_unique<Window>());
        Window* child = m_windows.back().get();
        child->parent = window;
        child->control = &control;
        child->id = control.id;
        child->enabled = (control.style & WS_DISABLED) == 0;
        window->controls.push_back(child);
        if (IsPushButton(&control) && (control.style & BS_DEFPUSHBUTTON) != 0 &&
            window->defaultId == 0) {
            window->defaultId = control.id;
        }
    }
    HWND handle = HandleOf<HWND>(window);
    Window* ownerWindow = Find(owner);
    const bool ownerWasEnabled = ownerWindow != nullptr && ownerWindow->enabled;
    if (ownerWindow != nullptr) {
        ownerWindow->enabled = false;
    }

    dialog->m_hWnd = handle;
    m_dialogsRun.push_back(tmpl.id);
    Record("dialog " + NameOf(window) + " open" +
           (ownerWindow != nullptr ? " owner=" + NameOf(ownerWindow) : ""));
    if (dialog->WindowProc(WM_INITDIALOG, 0, 0) != 0) {
        for (Window* control : window->controls) {
            if ((control->control->style & WS_TABSTOP) != 0 && control->enabled) {
                window->focusId = control->id;
                break;
            }
        }
    }

    while (!window->ended) {
        if (m_next < m_script.size()) {
            Action action = m_script[m_next++];
            action(*this, handle);
            continue;
        }
        Record("script ended in " + NameOf(window));
        Deliver(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        if (!window->ended) {
            window->ended = true;
            window->result = -1;
        }
    }

    const INT_PTR result = window->result;
    Record("dialog " + NameOf(window) + " end " + std::to_string(result));
    dialog->m_hWnd = nullptr;
    if (ownerWindow != nullptr) {
        ownerWindow->enabled = ownerWasEnabled;
    }
    m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(),
                                   [window](const std::unique_ptr<Window>& w) {
                                       return w.get() == window || w->parent == window;
                                   }),
                    m_windows.end());
    return result;
}

void HeadlessBackend::EndModal(HWND dialog, INT_PTR result) {
    Window* window = Find(dialog);
    if (window != nullptr && window->parent == nullptr) {
        window->ended = true;
        window->result = result;
    }
}

int HeadlessBackend::ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    Window* ownerWindow = Find(owner);
    BoxRecord box{owner, NameOf(ownerWindow), text, "", caption, type};
    const StringResource* entry = Resources().FindStringByText(text);
    if (entry != nullptr && entry->name != nullptr) {
        box.textName = entry->name;
    }
    std::string line = "box ";
    line += box.textName.empty() ? "\"" + box.text + "\"" : box.textName;
    line += " \"" + box.caption + "\" " + Hex2(type) + " owner=" +
            box.ownerName;
    m_boxes.push_back(box);
    Record(line);
    // Open: the owner is disabled until the box is answered.
    const bool ownerWasEnabled = ownerWindow != nullptr && ownerWindow->enabled;
    if (ownerWindow != nullptr) {
        ownerWindow->enabled = false;
    }
    if (m_boxObserver) {
        m_boxObserver(box);
    }
    if (ownerWindow != nullptr) {
        ownerWindow->enabled = ownerWasEnabled;
    }
    return IDOK;
}

HWND HeadlessBackend::GetControl(HWND dialog, int id) {
    return HandleOf<HWND>(ControlOf(Find(dialog), id));
}

BOOL HeadlessBackend::Enable(HWND handle, BOOL enable) {
    Window* window = Find(handle);
    if (window == nullptr) {
        return FALSE;
    }
    const BOOL wasDisabled = window->enabled ? FALSE : TRUE;
    window->enabled = enable != FALSE;
    Record("enable " + NameOf(window) + (enable ? " 1" : " 0"));
    return wasDisabled;
}

BOOL HeadlessBackend::UpdateWindow(HWND handle) {
    Window* window = Find(handle);
    if (window == nullptr) {
        return FALSE;
    }
    Record("update " + NameOf(window) + (window->enabled ? " enabled" : " disabled"));
    return TRUE;
}

void HeadlessBackend::SetBusyCursor(BOOL busy) {
    m_busyCursor = busy != FALSE;
    Record(m_busyCursor ? "cursor busy" : "cursor normal");
}

LRESULT HeadlessBackend::Send(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = Find(handle);
    if (window == nullptr) {
        return 0;
    }
    switch (message) {
    case WM_NEXTDLGCTL: {
        if (window->parent != nullptr) {
            return 0;
        }
        Window* target = nullptr;
        if (lParam != 0) {
            target = Find(reinterpret_cast<HWND>(wParam));
            if (target == nullptr || target->parent != window) {
                return 0;
            }
        } else {
            // Next or previous enabled tab stop.
            const std::vector<Window*>& controls = window->controls;
            const std::size_t n = controls.size();
            std::size_t at = 0;
            while (at < n && controls[at]->id != window->focusId) ++at;
            for (std::size_t step = 1; step <= n; ++step) {
                const std::size_t i = wParam == 0 ? (at + step) % n : (at + n - step % n) % n;
                if ((controls[i]->control->style & WS_TABSTOP) != 0 && controls[i]->enabled) {
                    target = controls[i];
                    break;
                }
            }
            if (target == nullptr) {
                return 0;
            }
        }
        window->focusId = target->id;
        const bool makeDefault = IsPushButton(target->control);
        if (makeDefault) {
            window->defaultId = target->id;
        }
        Record("focus " + NameOf(target) + (makeDefault ? " default" : ""));
        return 0;
    }
    case WM_SETICON: {
        if (wParam != ICON_BIG && wParam != ICON_SMALL) {
            return 0;
        }
        HICON icon = reinterpret_cast<HICON>(lParam);
        HICON previous = window->icons[wParam];
        window->icons[wParam] = icon;
        Record("icon " + NameOf(window) + (wParam == ICON_BIG ? " big " : " small ") +
               IconName(icon));
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_ICONERASEBKGND:
        Record("erase " + NameOf(window));
        return 1;
    default:
        if (window->dialog != nullptr) {
            return window->dialog->WindowProc(message, wParam, lParam);
        }
        return 0;
    }
}

LRESULT HeadlessBackend::DefaultProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    Window* window = Find(handle);
    if (window == nullptr) {
        return 0;
    }
    switch (message) {
    case WM_SYSCOMMAND:
        Record("default " + NameOf(window) + " syscommand " + Hex4(wParam));
        if ((wParam & 0xFFF0u) == SC_CLOSE) {
            Deliver(window, WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_CLOSE:
        Deliver(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    case WM_PAINT:
        Record("default " + NameOf(window) + " paint");
        return 0;
    default:
        return 0;
    }
}

HMENU HeadlessBackend::GetSystemMenu(HWND handle, BOOL revert) {
    Window* window = Find(handle);
    if (!m_systemMenuAvailable || window == nullptr || window->parent != nullptr ||
        (window->tmpl->style & WS_SYSMENU) == 0) {
        return nullptr;
    }
    if (revert) {
        window->menu.clear();
    }
    return HandleOf<HMENU>(window);
}

BOOL HeadlessBackend::AppendMenuItem(HMENU menu, UINT flags, UINT_PTR id, const char* text) {
    Window* window = Find(reinterpret_cast<HWND>(menu));
    if (window == nullptr || window->parent != nullptr) {
        return FALSE;
    }
    const bool separator = (flags & MF_SEPARATOR) != 0;
    window->menu.push_back(MenuItem{flags, separator ? 0 : id, separator || text == nullptr ? "" : text});
    Record("menu " + NameOf(window) + (separator ? " separator" : " " + Hex4(id) + " " + window->menu.back().text));
    return TRUE;
}

void HeadlessBackend::AcceptActivationRequests(const char* title) {
    Record(std::string("activation accepted ") + title);
}

void HeadlessBackend::ActivateRunningCopy(const char* title) { Record(std::string("activate ") + title); }

HICON HeadlessBackend::LoadIconResource(UINT id) {
    for (const std::unique_ptr<Icon>& icon : m_icons) {
        if (icon->id == id) {
            return HandleOf<HICON>(icon.get());
        }
    }
    const IconResource* resource = Resources().FindIcon(id);
    if (resource == nullptr) {
        return nullptr;
    }
    m_icons.push_back(std::make_unique<Icon>(Icon{id, resource->name != nullptr ? resource->name : ""}));
    return HandleOf<HICON>(m_icons.back().get());
}

BOOL HeadlessBackend::IsIconic(HWND) { return m_iconic ? TRUE : FALSE; }

BOOL HeadlessBackend::GetClientRect(HWND handle, RECT* rect) {
    Window* window = Find(handle);
    if (window == nullptr || rect == nullptr) {
        return FALSE;
    }
    if (m_haveClientSize) {
        *rect = RECT{0, 0, m_clientCx, m_clientCy};
    } else if (window->parent == nullptr) {
        *rect = RECT{0, 0, window->tmpl->cx * 3 / 2, window->tmpl->cy * 13 / 8};
    } else {
        const ControlTemplate& c = *window->control;
        *rect = RECT{0, 0, c.cx * 3 / 2, c.cy * 13 / 8};
    }
    return TRUE;
}

int HeadlessBackend::SystemMetric(int index) {
    switch (index) {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CXSCREEN:
        return 1024;
    case SM_CYSCREEN:
        return 768;
    default:
        return 0;
    }
}

HDC HeadlessBackend::BeginPaint(HWND handle) {
    Window* window = Find(handle);
    return m_paintDepth > 0 && window != nullptr ? HandleOf<HDC>(window) : nullptr;
}

void HeadlessBackend::EndPaint(HWND, HDC) {}

BOOL HeadlessBackend::DrawIcon(HDC dc, int x, int y, HICON icon) {
    if (dc == nullptr || icon == nullptr) {
        return FALSE;
    }
    m_draws.push_back(DrawRecord{x, y, icon});
    Record(std::string("draw ") + IconName(icon) + " at " + std::to_string(x) + "," + std::to_string(y));
    return TRUE;
}

}  // namespace ui
