/*
 * Turns the rows of a service table into listeners on the event bus and takes them off again.
 * Initialize fills two maps from the table, then registers what they hold; Release walks the same
 * maps to remove it. The maps are therefore the record of what was put on the bus, and they have
 * to stay unchanged between the two steps. A row that cannot be turned into a delegate is logged
 * and the rest carry on.
 */
#include "frame/events/EventRegisterManager.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/core/Log.h"
#include "frame/events/EventDispatcher.h"
#include "frame/events/ServiceTable.h"
#include "frame/util/QVUtility.h"

namespace QVFramework {

namespace {

// Adds under the name unless it is taken; a taken name throws, as the first registration wins.
void AddUnique(EventRegisterManager::DelegateMap& map, std::string name, EventDelegate value) {
    // A linear search, because the map is a vector that keeps insertion order, and that order
    // becomes the order of registration.
    const bool taken =
        std::any_of(map.begin(), map.end(), [&](const auto& entry) { return entry.first == name; });
    if (taken) throw EventException("An item with the same key has already been added. Key: " + name);
    map.emplace_back(std::move(name), std::move(value));
}

}  // namespace

void EventRegisterManager::Initialize() {
    Initialize(ServiceTable::Program());
}

void EventRegisterManager::Initialize(const ServiceTable& table) {
    // A second start takes its first rows off the bus, so that each event keeps one listener per row.
    Release();
    // Clearing must follow Release, which reads these maps to know what to remove.
    m_CallbackDelegate.clear();
    m_Delegate.clear();
    _registedClass.clear();
    // A class is listed here even when all its rows fail below.
    for (const ServiceClass& serviceClass : table.Classes()) _registedClass.push_back(serviceClass.name);

    for (const ServiceClass& serviceClass : table.Classes()) {
        for (const ServiceRow& row : serviceClass.rows) {
            if (row.kind == ServiceKind::Provider) {
                try {
                    // Names are unique within one map only. A provider "initCallback" and a
                    // callback for service "init" are both accepted, and they share one bus name.
                    AddUnique(m_Delegate, row.ServiceName, row.function.CreateDelegate());
                } catch (const std::exception& e) {
                    engine::Log::Error(
                        QVUtility::Format("QVServiceProviderAttribute CreateDelegate Error->{0},ex->{1}",
                                          row.function.Signature(), e.what()));
                }
            } else {
                try {
                    // The service "init" is registered as "initCallback".
                    AddUnique(m_CallbackDelegate, row.ServiceName + "Callback",
                              row.function.CreateDelegate());
                } catch (const std::exception& e) {
                    engine::Log::Error(
                        QVUtility::Format("QVServiceCallbackAttribute CreateDelegate Error->{0},ex->{1}",
                                          row.function.Name(), e.what()));
                }
            }
        }
    }

    // Callbacks go first, so under a name found in both maps the callback runs before the
    // provider. A shape clash on the bus is not caught here and reaches the caller as
    // EventException.
    for (const auto& [key, value] : m_CallbackDelegate) AddListener(key, value);
    for (const auto& [key, value] : m_Delegate) AddListener(key, value);
}

// Names that have already left the bus are passed over, so a repeated call, such as the one at the
// start of Initialize, can walk the same maps.
void EventRegisterManager::Release() {
    for (const auto& [key, value] : m_CallbackDelegate) RemoveListener(key, value);
    for (const auto& [key, value] : m_Delegate) RemoveListener(key, value);
}

StageworkAction<> EventRegisterManager::GetAction(std::string_view /*eventKey*/,
                                                  const EventDelegate& eventValue,
                                                  const DelegateMap& /*callbackDic*/) const {
    const auto* listeners = eventValue.Listeners<>();
    // A delegate of several listeners gives an empty action, not its first listener, so a caller
    // never acts on just a part of it.
    return listeners != nullptr && listeners->size() == 1 ? listeners->front() : StageworkAction<>();
}

void EventRegisterManager::AddListener(const std::string& key, const EventDelegate& value) {
    // A single listener without arguments is handed over as a plain action; anything else goes as
    // the whole delegate. Both routes end in the same kind of bus entry, so removal need not know
    // which was taken.
    if (const auto* plain = value.Listeners<>(); plain != nullptr && plain->size() == 1) {
        EventDispatcher::RegEventListener(key, plain->front());
    } else {
        EventDispatcher::RegEventListener(key, value);
    }
}

void EventRegisterManager::RemoveListener(const std::string& key, const EventDelegate& value) const {
    // Listeners gives null for a shape other than the one asked for, so these tests pick the
    // branch by the delegate's signature.
    if (value.Listeners<>() != nullptr) {
        EventDispatcher::UnRegEventListener(key, GetAction(key, value, m_CallbackDelegate));
    } else if (value.Listeners<const std::string&>() != nullptr) {
        // Only std::string has a typed branch. A delegate of one const int&, for example, goes to
        // the last branch, where the bus reads the shape from the delegate.
        EventDispatcher::UnRegEventListener<std::string>(key, GetAction<std::string>(key, value));
    } else {
        // Two to four arguments: the bus has no typed removal for these shapes.
        EventDispatcher::UnRegEventListener(key, value);
    }
}

}  // namespace QVFramework
