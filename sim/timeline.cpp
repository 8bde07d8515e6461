/*
 * Keeps events in the order they arrive and passes each to the sink, if one is set. The queries
 * copy text or bytes out, so later events do not change their results.
 */
#include "sim/timeline.h"

#include "trace/trace_format.h"

#include <algorithm>

namespace sim {

void Timeline::Add(Event event) {
    m_events.push_back(std::move(event));
    if (m_sink) {
        // `event` has been moved from, so the sink gets the stored one; it must not keep the
        // reference, as a later Add may reallocate the vector.
        m_sink(m_events.back());
    }
}

std::vector<std::string> Timeline::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(m_events.size());
    for (const Event& event : m_events) {
        lines.push_back(event.text);
    }
    return lines;
}

std::vector<std::string> Timeline::Lines(std::initializer_list<Event::Kind> kinds) const {
    std::vector<std::string> lines;
    for (const Event& event : m_events) {
        // An empty list of kinds matches no event.
        if (std::find(kinds.begin(), kinds.end(), event.kind) != kinds.end()) {
            lines.push_back(event.text);
        }
    }
    return lines;
}

std::vector<std::vector<BYTE>> Timeline::Writes() const {
    std::vector<std::vector<BYTE>> writes;
    for (const Event& event : m_events) {
        if (event.kind == Event::Kind::Write) {
            writes.push_back(event.bytes);
        }
    }
    return writes;
}

std::string Timeline::Hex(const std::vector<BYTE>& bytes) { return trace::HexBytes(bytes); }

}  // namespace sim
