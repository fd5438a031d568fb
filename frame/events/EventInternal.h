#pragma once
// The event bus itself: string-named events, one multicast delegate per name, dispatched synchronously on the
// caller's stack in registration order. Main thread only; no locks.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "frame/events/EventDelegate.h"
#include "frame/events/EventException.h"
#include "frame/foundation/StageworkAction.h"
#include "frame/util/FormatArg.h"
#include "frame/util/QVUtility.h"

namespace QVFramework {

namespace detail {
// Both are called from inside a catch handler and describe the exception being handled.
[[noreturn]] void ThrowListenerFailed(std::string_view first);
[[noreturn]] void ThrowListenerFailed(std::string_view first, std::string_view second);
[[noreturn]] void ThrowParametersNotMatch(std::string_view eventType);

// An argument as text in the failure message; types without a text form give their type name.
template <typename T>
std::string EventArgText(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || HasMemberToString<T> ||
                         HasFreeToString<T>) {
        return QVUtility::Format("{0}", value);
    } else {
        return EventTypeName<T>::FullName();
    }
}
}  // namespace detail

class EventInternal {
  public:
    // Adds a listener of any shape, invoked after those already under the name. Throws EventException, and
    // changes nothing, when the name holds listeners of another shape. An empty handler adds nothing.
    void RegEventListener(std::string_view eventType, const EventDelegate& handler);
    void RegEventListener(std::string_view eventType, StageworkAction<> handler);
    template <typename T>
    void RegEventListener(std::string_view eventType, StageworkAction<const T&> handler) {
        RegEventListener(eventType, EventDelegate(std::move(handler)));
    }

    // Takes out the last occurrence of the handler; a name without an entry, or a handler that is not there,
    // changes nothing. Throws EventException, and changes nothing, when the name holds another shape.
    void UnRegEventListener(std::string_view eventType, StageworkAction<> handler);
    template <typename T>
    void UnRegEventListener(std::string_view eventType, StageworkAction<const T&> handler) {
        RemoveListener(eventType, DelegateTypeOf<const T&>(), EventDelegate(std::move(handler)));
    }
    // Any shape; the service registry uses it to take off delegates of two to four arguments. A null
    // handler does nothing.
    void UnRegEventListener(std::string_view eventType, const EventDelegate& handler);

    // Calls the listeners registered under the name when the dispatch began, in order. Throws EventException
    // before any listener runs when their shape is not (const T&), and when a listener throws; the
    // listeners behind it then do not run.
    template <typename T>
    void TriggerEvent(std::string_view eventType, const std::type_identity_t<T>& arg) {
        const EventDelegate* entry = Find(eventType);
        if (entry == nullptr) return;
        const EventDelegate snapshot = *entry;  // listeners may add or remove while we walk
        const auto* listeners = snapshot.Listeners<const T&>();
        if (listeners == nullptr) detail::ThrowParametersNotMatch(eventType);
        for (const auto& listener : *listeners) {
            try {
                listener(arg);
            } catch (...) {
                detail::ThrowListenerFailed(detail::EventArgText(arg));
            }
        }
    }
    template <typename T, typename U>
    void TriggerEvent(std::string_view eventType, const std::type_identity_t<T>& first,
                      const std::type_identity_t<U>& second) {
        const EventDelegate* entry = Find(eventType);
        if (entry == nullptr) return;
        const EventDelegate snapshot = *entry;
        const auto* listeners = snapshot.Listeners<const T&, const U&>();
        if (listeners == nullptr) detail::ThrowParametersNotMatch(eventType);
        for (const auto& listener : *listeners) {
            try {
                listener(first, second);
            } catch (...) {
                detail::ThrowListenerFailed(detail::EventArgText(first), detail::EventArgText(second));
            }
        }
    }

    // True while the name has at least one listener.
    bool ContainsEvent(std::string_view eventType) const;

  private:
    // Dispatch hashes its name every time, so the hash reads eight bytes at a step. Names are few and come
    // from our own code and our own SDK's replies.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const noexcept {
            const char* p = name.data();
            size_t n = name.size();
            uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
            auto mix = [&h](uint64_t word) {
                h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
                h ^= h >> 31;
            };
            for (; n >= 8; p += 8, n -= 8) mix(Load8(p));
            if (n > 0) {
                uint64_t tail = 0;
                // With eight bytes or more, the last eight overlap the words already mixed; that is fine.
                if (name.size() >= 8) {
                    tail = Load8(name.data() + name.size() - 8);
                } else {
                    for (size_t i = 0; i < n; ++i)
                        tail |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
                }
                mix(tail);
            }
            return static_cast<size_t>(h);
        }
        static uint64_t Load8(const char* p) {
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            return word;
        }
    };

    // Null when the name has no entry; an entry always holds at least one listener.
    const EventDelegate* Find(std::string_view eventType) const {
        const auto it = _eventRouter.find(eventType);
        return it == _eventRouter.end() ? nullptr : &it->second;
    }
    void OnListenerAdding(std::string_view eventType, const EventDelegate& listener);
    void RemoveListener(std::string_view eventType, const DelegateType& listenerType,
                        const EventDelegate& listener);

    // Names compare byte by byte. An entry whose last listener is removed is erased, so none is ever null.
    std::unordered_map<std::string, EventDelegate, NameHash, std::equal_to<>> _eventRouter;
};

}  // namespace QVFramework
