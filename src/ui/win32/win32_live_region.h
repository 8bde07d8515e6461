// Static controls whose text changes, as live regions for screen readers:
// the control's LiveSetting property is annotated "polite" through the
// system's accessibility property service, which Windows 8 and later read
// when the control raises EVENT_OBJECT_LIVEREGIONCHANGED. The service is
// looked up at run time; where the system has none, or keeps no
// annotations (Wine 8's refuses them), nothing is marked.
#pragma once

#include "ui/user_types.h"

#include <set>

struct IAccPropServices;

namespace ui::win32 {

class LiveRegions {
public:
    LiveRegions() = default;
    ~LiveRegions();
    LiveRegions(const LiveRegions&) = delete;
    LiveRegions& operator=(const LiveRegions&) = delete;

    // Marks `control` once; true when it is (or was) marked.
    bool Mark(HWND control);

private:
    bool m_looked = false;
    IAccPropServices* m_services = nullptr;
    std::set<HWND> m_marked;
};

}  // namespace ui::win32
