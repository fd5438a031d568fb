/*
 * Keeps one combined delegate for each event name and holds its listeners to a single shape.
 * Additions meet in OnListenerAdding and removals in RemoveListener; both check the shape before
 * they touch the map, so a refused call leaves it as it was. The dispatch templates use the
 * throwing helpers to turn a failure into an EventException.
 */
#include "frame/events/EventInternal.h"

#include <exception>
#include <string>

#include "frame/util/QVUtility.h"

namespace QVFramework {

namespace detail {

namespace {
// Rethrows the exception being handled to learn its text. Outside a catch handler the bare throw
// would end the process through std::terminate.
std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}
}  // namespace

// A listener that throws std::runtime_error("bad") on the argument "x" gives "TriggerEvent<T>
// ex->bad,T->x".
void ThrowListenerFailed(std::string_view first) {
    throw EventException(QVUtility::Format("TriggerEvent<T> ex->{0},T->{1}", CurrentExceptionText(), first));
}

void ThrowListenerFailed(std::string_view first, std::string_view second) {
    throw EventException(
        QVUtility::Format("TriggerEvent<T> ex->{0},T->{1},U->{2}", CurrentExceptionText(), first, second));
}

void ThrowParametersNotMatch(std::string_view eventType) {
    throw EventException(
        QVUtility::Format("TriggerEvent {0} error: types of parameters are not match.", eventType));
}

}  // namespace detail

void EventInternal::RegEventListener(std::string_view eventType, const EventDelegate& handler) {
    OnListenerAdding(eventType, handler);
}

void EventInternal::RegEventListener(std::string_view eventType, StageworkAction<> handler) {
    OnListenerAdding(eventType, EventDelegate(std::move(handler)));
}

void EventInternal::UnRegEventListener(std::string_view eventType, StageworkAction<> handler) {
    // The shape is passed separately, so the check does not depend on what the handler reports
    // about itself.
    RemoveListener(eventType, DelegateTypeOf<>(), EventDelegate(std::move(handler)));
}

void EventInternal::UnRegEventListener(std::string_view eventType, const EventDelegate& handler) {
    // The test comes first because Type() is dereferenced to get the shape.
    if (handler) RemoveListener(eventType, *handler.Type(), handler);
}

bool EventInternal::ContainsEvent(std::string_view eventType) const {
    return Find(eventType) != nullptr;
}

void EventInternal::OnListenerAdding(std::string_view eventType, const EventDelegate& listener) {
    // An empty handler would leave an entry without listeners, which ContainsEvent would then report.
    if (!listener) return;
    auto it = _eventRouter.find(eventType);
    // Shapes are compared by the address of their DelegateType, which relies on one object per
    // shape.
    if (it != _eventRouter.end() && it->second.Type() != listener.Type()) {
        throw EventException(
            QVUtility::Format("Try to add not correct event {0}. Current type is {1}, adding type is {2}",
                              eventType, it->second.Type()->Name(), listener.Type()->Name()));
    }
    if (it == _eventRouter.end()) {
        // The lookup above works on the string_view; only a new name pays for a std::string.
        _eventRouter.emplace(std::string(eventType), listener);
    } else {
        // Replacing the entry during a dispatch is allowed, as the dispatch walks its own
        // snapshot; the new listener is first called by the next trigger.
        it->second = EventDelegate::Combine(it->second, listener);
    }
}

void EventInternal::RemoveListener(std::string_view eventType, const DelegateType& listenerType,
                                   const EventDelegate& listener) {
    auto it = _eventRouter.find(eventType);
    if (it == _eventRouter.end()) return;
    if (it->second.Type() != &listenerType) {
        throw EventException(
            QVUtility::Format("Remove listener {0}\" failed, Current type is {1}, adding type is {2}.",
                              eventType, it->second.Type()->FullName(), listenerType.FullName()));
    }
    it->second = EventDelegate::Remove(it->second, listener);
    // Erasing the emptied entry makes ContainsEvent false and frees the name for listeners of
    // another shape.
    if (!it->second) _eventRouter.erase(it);
}

}  // namespace QVFramework
