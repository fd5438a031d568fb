#pragma once
// The service registry: puts the static functions of the declaring classes (ServiceTable.h) on the event bus,
// providers under their service name and callbacks under the service name followed by "Callback". Main
// thread only.

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "frame/events/EventDelegate.h"
#include "frame/foundation/Singleton.h"
#include "frame/foundation/StageworkAction.h"

namespace QVFramework {

class ServiceTable;

class EventRegisterManager : public Singleton<EventRegisterManager> {
  public:
    // Bus name to delegate, in insertion order.
    using DelegateMap = std::vector<std::pair<std::string, EventDelegate>>;

    // Builds the maps anew from ServiceTable::Program() (or the given table) and adds every callback, then
    // every provider, to the bus. A function that has no shape or whose name is taken is logged and skipped.
    // Run it once per process: a second run adds every listener again.
    void Initialize();
    void Initialize(const ServiceTable& table);

    // Takes every registered delegate off the bus; the maps stay as they are.
    void Release() override;

    // eventValue as a plain action: its only listener, or empty when it has another shape or several.
    StageworkAction<> GetAction(std::string_view eventKey, const EventDelegate& eventValue,
                                const DelegateMap& callbackDic) const;
    // eventValue as an action of one argument T, the same way.
    template <typename T>
    StageworkAction<const T&> GetAction(std::string_view /*eventKey*/, const EventDelegate& eventValue,
                                        const DelegateMap& /*callbackDic*/ = {}) const {
        const auto* listeners = eventValue.Listeners<const T&>();
        return listeners != nullptr && listeners->size() == 1 ? listeners->front()
                                                              : StageworkAction<const T&>();
    }

    // The delegate type of a function with these parameters: null for more than four.
    template <typename... Params>
    static const DelegateType* GetActionType() {
        if constexpr (sizeof...(Params) <= 4) {
            return &DelegateTypeOf<const std::remove_cvref_t<Params>&...>();
        } else {
            return nullptr;
        }
    }

    // The maps, read only. Their members take m_: an underscore before a capital is reserved in C++.
    const DelegateMap& Delegate() const { return m_Delegate; }
    const DelegateMap& CallbackDelegate() const { return m_CallbackDelegate; }
    // Names of the declaring classes, in the order they were visited.
    const std::vector<std::string>& RegistedClass() const { return _registedClass; }

  private:
    friend class Singleton<EventRegisterManager>;
    EventRegisterManager() = default;

    static void AddListener(const std::string& key, const EventDelegate& value);
    void RemoveListener(const std::string& key, const EventDelegate& value) const;

    DelegateMap m_Delegate;          // providers: ServiceName
    DelegateMap m_CallbackDelegate;  // callbacks: ServiceName + "Callback"
    std::vector<std::string> _registedClass;
};

}  // namespace QVFramework
