/*
 * Static front to the process's event bus: whatever is registered through it anywhere is reached
 * by a trigger anywhere else, matched by event name. The type arguments given at registration,
 * trigger and removal must agree for one name, since a listener of another shape leads to
 * EventException. A trigger returns only after the listeners have run.
 */
#pragma once
// The process's event bus: every operation forwards to one EventInternal that lives until the process ends.
// Main thread only.
//
//   EventDispatcher::RegEventListener<std::string>("initCallback", &OnInit);   // void OnInit(const
//   std::string&) EventDispatcher::TriggerEvent<std::string>("initCallback", json);

#include <string_view>
#include <type_traits>

#include "frame/events/EventDelegate.h"
#include "frame/events/EventInternal.h"
#include "frame/foundation/StageworkAction.h"

namespace QVFramework {

class EventDispatcher {
  public:
    EventDispatcher() = delete;

    // Any shape; the service registry adds its delegates through this one.
    static void RegEventListener(std::string_view eventType, const EventDelegate& handler) {
        Internal().RegEventListener(eventType, handler);
    }
    static void RegEventListener(std::string_view eventType, StageworkAction<> handler) {
        Internal().RegEventListener(eventType, std::move(handler));
    }
    // T has to be named when a function or lambda is passed, because it cannot be deduced through
    // the conversion to StageworkAction.
    template <typename T>
    static void RegEventListener(std::string_view eventType, StageworkAction<const T&> handler) {
        Internal().RegEventListener<T>(eventType, std::move(handler));
    }

    static void UnRegEventListener(std::string_view eventType, StageworkAction<> handler) {
        Internal().UnRegEventListener(eventType, std::move(handler));
    }
    // T must be the one used at registration: while the name holds another shape, this throws.
    template <typename T>
    static void UnRegEventListener(std::string_view eventType, StageworkAction<const T&> handler) {
        Internal().UnRegEventListener<T>(eventType, std::move(handler));
    }
    static void UnRegEventListener(std::string_view eventType, const EventDelegate& handler) {
        Internal().UnRegEventListener(eventType, handler);
    }

    // type_identity_t keeps the argument out of deduction, so TriggerEvent<std::string>(name,
    // "{}") converts the literal to std::string and matches listeners of const std::string&.
    template <typename T>
    static void TriggerEvent(std::string_view eventType, const std::type_identity_t<T>& arg) {
        Internal().TriggerEvent<T>(eventType, arg);
    }
    // The order of T and U is part of the shape: listeners of (int, std::string) do not match a
    // trigger of <std::string, int>.
    template <typename T, typename U>
    static void TriggerEvent(std::string_view eventType, const std::type_identity_t<T>& first,
                             const std::type_identity_t<U>& second) {
        Internal().TriggerEvent<T, U>(eventType, first, second);
    }

    static bool ContainsEvent(std::string_view eventType) { return Internal().ContainsEvent(eventType); }

  private:
    static EventInternal& Internal();
};

}  // namespace QVFramework
