// Handle objects, for the handle contract of handle_object.h, whose memory
// outlives their close. A closed handle keeps its slot with no ops table, so
// a second CloseHandle, or a transfer, on it fails cleanly
// (ERROR_INVALID_HANDLE) instead of touching freed memory. Closed slots are
// reused, oldest first, once more than kQuarantine of them wait: the memory
// stays bounded, and a stale handle can reach a newer object only after that
// many later closes (handle values come back on Windows too).
#pragma once

#ifndef _WIN32
#include "platform/handle_object.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace platform {

template <typename Payload>
class HandleSlots {
public:
    struct Slot {
        HostPortHandle base;  // first, as the contract requires
        Payload payload;
    };

    static constexpr std::size_t kQuarantine = 64;

    // A new open handle with `ops`, or nullptr when memory runs out.
    Slot* Open(const HostPortHandleOps* ops, Payload payload) {
        std::lock_guard<std::mutex> guard(m_mutex);
        Slot* slot = nullptr;
        if (m_retired.size() > kQuarantine) {
            slot = m_retired.front();
            m_retired.pop_front();
        } else {
            try {
                m_slots.push_back(std::make_unique<Slot>());
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
            slot = m_slots.back().get();
        }
        slot->payload = std::move(payload);
        slot->base.ops = ops;
        return slot;
    }

    // Takes the payload out of an open handle and retires it; false when
    // the handle was closed already (a second close).
    bool Retire(Slot* slot, Payload* payload) {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (slot->base.ops == nullptr) {
            return false;
        }
        slot->base.ops = nullptr;
        *payload = std::exchange(slot->payload, Payload{});
        try {
            m_retired.push_back(slot);
        } catch (const std::bad_alloc&) {
            // Never reused, which is still safe.
        }
        return true;
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::deque<Slot*> m_retired;
};

}  // namespace platform
#endif
