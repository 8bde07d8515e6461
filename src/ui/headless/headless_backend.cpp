/*
 * Runs dialogs without a screen: queued script actions stand in for the user, and a text log shows
 * what happened. RunModal builds records for a dialog and its controls, feeds script actions to
 * the dialog until it ends, then removes the records. DialogEmulation holds each dialog's focus,
 * default button, menu and result, while this class keeps the records, the script position and the
 * log. Handles are made from pointers to the records and are looked up again on use, so a handle
 * works only while its record is in m_windows. Nested dialogs share one script and one log.
 */
#include "ui/headless/headless_backend.h"

#include "ui/dialog_emulation.h"
#include "ui/framework.h"

#include <algorithm>
#include <cstdio>

namespace ui {

// Serves for dialogs and controls alike: a dialog has `dialog` set and no parent, a control has
// `parent` and `control` set and no emulation. Code that tells the two apart relies on this.
struct HeadlessBackend::Window {
    Window* parent = nullptr;                   // the dialog of a control
    // Points into the template passed to RunModal, so that table must stay alive for the whole
    // run.
    const ControlTemplate* control = nullptr;   // controls only
    int id = 0;
    bool enabled = true;
    std::string text;                           // controls: as set by SetText
    // Tells text set to empty from text never set; ControlText falls back to the template only in
    // the second case.
    bool textSet = false;
    std::unique_ptr<DialogEmulation> dialog;    // dialogs only
};

// One record per icon id, so loading an id twice gives the same handle. The name is a copy and
// does not depend on the resource table staying alive.
struct HeadlessBackend::Icon {
    UINT id;
    std::string name;
};

namespace {

// Pads to at least four digits: 1 becomes 0x0001 and 0xF060 stays 0xF060. The cast keeps only the
// bits that fit an unsigned int, which also keeps the text within the buffer.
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

// The control is looked up when the action runs, not when it is queued, so clicks can be queued
// before the dialog exists. A missing or disabled target is logged and the script goes on.
void HeadlessBackend::QueueClick(int controlId) {
    Queue([controlId](HeadlessBackend& backend, HWND dialog) {
        Window* window = backend.Find(dialog);
        Window* control = backend.ControlOf(window, controlId);
        if (control == nullptr) {
            backend.Record("click " + backend.NameOf(window) + "/" + std::to_string(controlId) +
                           " ignored: no control");
            return;
        }
        // A control also takes no click while its dialog is disabled, as it is when it owns an
        // open dialog or message box.
        if (!control->enabled || !window->enabled) {
            backend.Record("click " + backend.NameOf(control) + " ignored: disabled");
            return;
        }
        // Focus moves before the command is delivered, so the handler already finds it on the
        // clicked control.
        window->dialog->focusId = controlId;
        window->dialog->Command(controlId, HandleOf<HWND>(control));
    });
}

void HeadlessBackend::QueueEnter() {
    Queue([](HeadlessBackend& backend, HWND dialog) {
        Window* window = backend.Find(dialog);
        // Uses the default button at the time the action runs, which NextDialogControl may have
        // changed. Unlike a click, Enter leaves the focus where it is.
        Window* control = backend.ControlOf(window, window->dialog->defaultId);
        if (control == nullptr || !control->enabled) {
            backend.Record("enter " + backend.NameOf(window) + " ignored: no default button");
            return;
        }
        window->dialog->Command(control->id, HandleOf<HWND>(control));
    });
}

void HeadlessBackend::QueueEscape() {
    Queue([](HeadlessBackend& backend, HWND dialog) {
        // Sends the cancel command directly, so the dialog needs no control with that id.
        backend.EmulationOf(dialog)->Command(IDCANCEL);
    });
}

void HeadlessBackend::QueueSysCommand(UINT command) {
    Queue([command](HeadlessBackend& backend, HWND dialog) {
        backend.EmulationOf(dialog)->SystemCommand(command);
    });
}

void HeadlessBackend::QueuePaint() {
    Queue([](HeadlessBackend& backend, HWND dialog) {
        // BeginPaint hands out a device context only while this is above 0. It is a count and not
        // a flag because a paint handler could open a dialog whose own script actions paint again.
        ++backend.m_paintDepth;
        backend.EmulationOf(dialog)->Deliver(WM_PAINT, 0, 0);
        --backend.m_paintDepth;
    });
}

// From here on this size is reported for every window, controls included, in place of the one
// worked out from the template.
void HeadlessBackend::SetClientSize(LONG cx, LONG cy) {
    m_haveClientSize = true;
    m_clientCx = cx;
    m_clientCy = cy;
}

// ---- Queries ----

HeadlessBackend::Window* HeadlessBackend::Find(HWND handle) const {
    // The handle is compared, never dereferenced, so nullptr and handles of removed windows simply
    // find nothing.
    for (const std::unique_ptr<Window>& window : m_windows) {
        if (HandleOf<HWND>(window.get()) == handle) {
            return window.get();
        }
    }
    return nullptr;
}

DialogEmulation* HeadlessBackend::EmulationOf(HWND dialog) const {
    Window* window = Find(dialog);
    // Also nullptr for the handle of a control, since only dialog records have an emulation.
    return window != nullptr ? window->dialog.get() : nullptr;
}

HeadlessBackend::Window* HeadlessBackend::ControlOf(Window* dialog, int id) const {
    if (dialog == nullptr || dialog->dialog == nullptr) {
        return nullptr;
    }
    return Find(dialog->dialog->ControlWindow(id));
}

std::string HeadlessBackend::NameOf(const Window* window) const {
    if (window == nullptr) {
        return "none";
    }
    if (window->parent != nullptr) {
        // A control is named after its dialog: id 1 in a dialog named MAIN gives "MAIN/1". A
        // dialog without a name uses its template id, so 102 gives "102".
        return NameOf(window->parent) + "/" + std::to_string(window->id);
    }
    const DialogTemplate& tmpl = window->dialog->Template();
    return tmpl.name != nullptr ? tmpl.name : std::to_string(tmpl.id);
}

// The line is in the log before the sink runs, so a sink that looks at the log already finds it
// there.
void HeadlessBackend::Record(std::string line) {
    m_log.push_back(line);
    if (m_sink) {
        m_sink(m_log.back());
    }
}

// Reports the control's own flag only: a disabled dialog does not make its controls count as
// disabled. An unknown dialog or control gives false.
bool HeadlessBackend::IsControlEnabled(HWND dialog, int id) const {
    const Window* control = ControlOf(Find(dialog), id);
    return control != nullptr && control->enabled;
}

int HeadlessBackend::FocusedControlId(HWND dialog) const {
    const DialogEmulation* emulation = EmulationOf(dialog);
    return emulation != nullptr ? emulation->focusId : 0;
}

int HeadlessBackend::DefaultButtonId(HWND dialog) const {
    const DialogEmulation* emulation = EmulationOf(dialog);
    return emulation != nullptr ? emulation->defaultId : 0;
}

std::vector<MenuItem> HeadlessBackend::SystemMenuItems(HWND dialog) const {
    const DialogEmulation* emulation = EmulationOf(dialog);
    return emulation != nullptr ? emulation->Menu() : std::vector<MenuItem>{};
}

HICON HeadlessBackend::WindowIcon(HWND dialog, int which) const {
    const DialogEmulation* emulation = EmulationOf(dialog);
    return emulation != nullptr ? emulation->Icon(static_cast<WPARAM>(which)) : nullptr;
}

bool HeadlessBackend::IsWindowEnabled(HWND handle) const {
    const Window* window = Find(handle);
    return window != nullptr && window->enabled;
}

HWND HeadlessBackend::OwnerOf(HWND dialog) const {
    const DialogEmulation* emulation = EmulationOf(dialog);
    return emulation != nullptr ? emulation->Owner() : nullptr;
}

// The returned text belongs to the icon record. Records are allocated separately, so loading more
// icons does not move it. Unknown and null icons give "none".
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
    // Gives the same -1 that CDialog::DoModal returns for a missing template, before any record is
    // made or owner disabled.
    if (m_failCreation) {
        Record(std::string("dialog ") + (tmpl.name != nullptr ? tmpl.name : "?") + " failed");
        return -1;
    }
    m_windows.push_back(std::make_unique<Window>());
    // This pointer stays good while m_windows grows, for the controls below or for nested dialogs,
    // because the vector holds owning pointers and not the records themselves.
    Window* window = m_windows.back().get();
    window->dialog = std::make_unique<DialogEmulation>(dialog, tmpl, owner);
    DialogEmulation& emulation = *window->dialog;
    for (std::size_t i = 0; i < tmpl.controlCount; ++i) {
        const ControlTemplate& control = tmpl.controls[i];
        m_windows.push_back(std::make_unique<Window>());
        Window* child = m_windows.back().get();
        child->parent = window;
        child->control = &control;
        child->id = control.id;
        // Controls start enabled unless the template carries WS_DISABLED.
        child->enabled = (control.style & WS_DISABLED) == 0;
        emulation.AddControl(control, HandleOf<HWND>(child));
    }
    HWND handle = HandleOf<HWND>(window);
    Window* ownerWindow = Find(owner);
    // Remembered so that the end of the run restores the earlier state: an owner that was already
    // disabled stays disabled.
    const bool ownerWasEnabled = ownerWindow != nullptr && ownerWindow->enabled;
    if (ownerWindow != nullptr) {
        ownerWindow->enabled = false;
    }

    m_dialogsRun.push_back(tmpl.id);
    // Logged before Open, so anything the dialog logs while opening comes after its own open line.
    Record("dialog " + NameOf(window) + " open" +
           (ownerWindow != nullptr ? " owner=" + NameOf(ownerWindow) : ""));
    const auto enabled = [this](HWND control) { return IsWindowEnabled(control); };
    // A null result means there is no control to focus, and focusId keeps the value it has.
    if (const DialogEmulation::Control* first = emulation.Open(handle, enabled)) {
        emulation.focusId = first->id;
    }

    while (!emulation.Ended()) {
        if (m_next < m_script.size()) {
            // The position advances and the action is copied before it runs, because an action may
            // open a nested dialog that reads on in the same script, or may queue more and make
            // the vector reallocate. With three actions where the first opens a dialog and the
            // second closes it, the second runs in the inner loop and the third back in the outer
            // one.
            Action action = m_script[m_next++];
            action(*this, handle);
            continue;
        }
        Record("script ended in " + NameOf(window));
        // With no actions left the dialog is cancelled as a user would do it. If its handler
        // refuses to close, it is ended with -1, so a script that is too short cannot hang the
        // run. Outer dialogs then end the same way, each in its own loop.
        emulation.Command(IDCANCEL);
        if (!emulation.Ended()) {
            emulation.End(-1);
        }
    }

    // Read before the record is erased below, since the emulation belongs to it.
    const INT_PTR result = emulation.Result();
    Record("dialog " + NameOf(window) + " end " + std::to_string(result));
    emulation.Close();
    if (ownerWindow != nullptr) {
        ownerWindow->enabled = ownerWasEnabled;
    }
    // Removes the dialog together with its controls; their handles find nothing from then on.
    m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(),
                                   [window](const std::unique_ptr<Window>& w) {
                                       return w.get() == window || w->parent == window;
                                   }),
                    m_windows.end());
    return result;
}

// The loop in RunModal sees the end only after the current action returns, so the handler that
// called this still runs to its finish with its window present.
void HeadlessBackend::EndModal(HWND dialog, INT_PTR result) {
    if (DialogEmulation* emulation = EmulationOf(dialog)) {
        emulation->End(result);
    }
}

// Text and caption are used as plain strings and must not be null; ui::MessageBox replaces null
// ones before calling. The box is logged and answered at once, with no script action consumed.
int HeadlessBackend::ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    Window* ownerWindow = Find(owner);
    BoxRecord box{owner, NameOf(ownerWindow), text, "", caption, type};
    // When the text is found in the current table, the log shows the resource name in place of the
    // quoted text, so the line does not depend on the language in use.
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
    // Runs while the owner is still disabled, so an observer can check the state that holds during
    // an open box.
    if (m_boxObserver) {
        m_boxObserver(box);
    }
    if (ownerWindow != nullptr) {
        ownerWindow->enabled = ownerWasEnabled;
    }
    // The answer is IDOK whatever buttons `type` asks for.
    return IDOK;
}

HWND HeadlessBackend::GetControl(HWND dialog, int id) {
    DialogEmulation* emulation = EmulationOf(dialog);
    return emulation != nullptr ? emulation->ControlWindow(id) : nullptr;
}

BOOL HeadlessBackend::Enable(HWND handle, BOOL enable) {
    Window* window = Find(handle);
    if (window == nullptr) {
        return FALSE;
    }
    // The result describes the state before the call, nonzero if the window was disabled, and not
    // whether the call worked. The log line is written even when nothing changes.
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
    // Delivers no paint message. The logged state shows whether the window was enabled or disabled
    // at the moment of the update.
    Record("update " + NameOf(window) + (window->enabled ? " enabled" : " disabled"));
    return TRUE;
}

BOOL HeadlessBackend::SetText(HWND handle, const char* text) {
    Window* window = Find(handle);
    if (window == nullptr) {
        return FALSE;
    }
    window->text = text != nullptr ? text : "";
    window->textSet = true;
    Record("text " + NameOf(window) + " \"" + window->text + "\"");
    return TRUE;
}

std::string HeadlessBackend::ControlText(HWND dialog, int id) const {
    Window* window = Find(dialog);
    Window* control = window != nullptr ? ControlOf(window, id) : nullptr;
    if (control == nullptr) {
        return {};
    }
    // A control whose template says "Start" reads as "Start" until SetText is called; after
    // SetText with "" it reads as empty.
    if (!control->textSet && control->control != nullptr && control->control->text != nullptr) {
        return control->control->text;
    }
    return control->text;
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
    DialogEmulation* emulation = window->dialog.get();
    switch (message) {
    case WM_NEXTDLGCTL:
        if (emulation != nullptr) {
            NextDialogControl(window, wParam, lParam);
        }
        return 0;
    case WM_SETICON: {
        // Controls and unknown icon sizes are turned away before anything is stored or logged.
        if (emulation == nullptr || !DialogEmulation::IsIconSize(wParam)) {
            return 0;
        }
        HICON icon = reinterpret_cast<HICON>(lParam);
        HICON previous = emulation->SetIcon(wParam, icon);
        Record("icon " + NameOf(window) + (wParam == ICON_BIG ? " big " : " small ") +
               IconName(icon));
        // Hands back the icon that was replaced, which CWnd::SetIcon returns to its caller.
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_ICONERASEBKGND:
        Record("erase " + NameOf(window));
        return 1;
    default:
        // Other messages go through the dialog's emulation; a control has none and answers 0.
        return emulation != nullptr ? emulation->Deliver(message, wParam, lParam) : 0;
    }
}

// WM_NEXTDLGCTL: lParam nonzero, the control wParam; else the next (wParam
// 0) or previous enabled tab stop.
void HeadlessBackend::NextDialogControl(Window* dialog, WPARAM wParam, LPARAM lParam) {
    DialogEmulation& emulation = *dialog->dialog;
    Window* target = nullptr;
    if (lParam != 0) {
        target = Find(reinterpret_cast<HWND>(wParam));
        // Focus can only go to a control of this same dialog; a foreign or unknown handle changes
        // nothing.
        if (target == nullptr || target->parent != dialog) {
            return;
        }
    } else {
        const auto enabled = [this](HWND control) { return IsWindowEnabled(control); };
        const DialogEmulation::Control* next = emulation.NextTabStop(emulation.focusId, wParam == 0, enabled);
        if (next == nullptr) {
            return;
        }
        target = Find(next->window);
    }
    emulation.focusId = target->id;
    // Only a push button takes over as default. Focusing another kind of control leaves defaultId
    // alone, so a following Enter still presses the earlier default button.
    const bool makeDefault = IsPushButton(target->control);
    if (makeDefault) {
        emulation.defaultId = target->id;
    }
    Record("focus " + NameOf(target) + (makeDefault ? " default" : ""));
}

LRESULT HeadlessBackend::DefaultProc(HWND handle, UINT message, WPARAM wParam, LPARAM) {
    Window* window = Find(handle);
    if (window == nullptr) {
        return 0;
    }
    // Only these two messages leave a log line; others pass to the emulation silently.
    if (message == WM_SYSCOMMAND) {
        Record("default " + NameOf(window) + " syscommand " + Hex4(wParam));
    } else if (message == WM_PAINT) {
        Record("default " + NameOf(window) + " paint");
    }
    if (window->dialog != nullptr) {
        window->dialog->DefaultProc(message, wParam);
    }
    return 0;
}

HMENU HeadlessBackend::GetSystemMenu(HWND handle, BOOL revert) {
    DialogEmulation* emulation = EmulationOf(handle);
    if (!m_systemMenuAvailable || emulation == nullptr || !emulation->SystemMenu(revert)) {
        return nullptr;
    }
    // The menu handle is the dialog's own handle under another type, which lets AppendMenuItem
    // find the dialog again without a separate menu record.
    return reinterpret_cast<HMENU>(handle);
}

BOOL HeadlessBackend::AppendMenuItem(HMENU menu, UINT flags, UINT_PTR id, const char* text) {
    HWND handle = reinterpret_cast<HWND>(menu);
    DialogEmulation* emulation = EmulationOf(handle);
    if (emulation == nullptr) {
        return FALSE;
    }
    emulation->AppendMenuItem(flags, id, text);
    // Read back after the append, so the log shows the item as it was stored.
    const MenuItem& item = emulation->Menu().back();
    const bool separator = (flags & MF_SEPARATOR) != 0;
    Record("menu " + NameOf(Find(handle)) + (separator ? " separator" : " " + Hex4(item.id) + " " + item.text));
    return TRUE;
}

void HeadlessBackend::AcceptActivationRequests(const char* title) {
    Record(std::string("activation accepted ") + title);
}

void HeadlessBackend::ActivateRunningCopy(const char* title) { Record(std::string("activate ") + title); }

HICON HeadlessBackend::LoadIconResource(UINT id) {
    // An id that was loaded before returns its first record, even if the resource table has
    // changed since.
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
    } else if (window->dialog != nullptr) {
        // Template units are scaled by 3/2 across and 13/8 down, multiplying before dividing so
        // that little is lost: 200 by 80 becomes 300 by 130.
        const DialogTemplate& tmpl = window->dialog->Template();
        *rect = RECT{0, 0, tmpl.cx * 3 / 2, tmpl.cy * 13 / 8};
    } else {
        // A window that is not a dialog is a control, and RunModal sets `control` for each of
        // those, so this is not null.
        const ControlTemplate& c = *window->control;
        *rect = RECT{0, 0, c.cx * 3 / 2, c.cy * 13 / 8};
    }
    return TRUE;
}

int HeadlessBackend::SystemMetric(int index) { return EmulatedSystemMetric(index, 1024, 768); }

HDC HeadlessBackend::BeginPaint(HWND handle) {
    Window* window = Find(handle);
    // Outside a scripted paint there is no device context, and DrawIcon then returns FALSE without
    // logging. The context is just the window's record under another type, so EndPaint has nothing
    // to release.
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
