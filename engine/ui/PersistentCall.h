#pragma once
// Listeners an interface event keeps in its template: a node of the same template, a component type on it
// and a method of that type, called with the event's arguments (or none). Templates write them as
//   {"target": {"node": "a/b"}, "component": "<registered name>", "method": "<name>"}
// so a copy calls the method on its own node. Methods are registered by name at start-up, beside the
// component types (engine/content/ComponentRegistry.h). Main thread only.

#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>

#include "engine/content/ComponentRegistry.h"
#include "engine/content/JsonSerializer.h"
#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"

namespace engine {

struct PersistentCall {
    Ref<Node> target;
    std::string component;  // the registered name of the component type
    std::string method;
};

class PersistentMethods {
  public:
    // A method of a component type for persistent calls; its result is dropped. Registering a name again
    // replaces it.
    template <typename T, typename R, typename... Args>
    static void Register(std::string name, R (T::*method)(Args...)) {
        static_assert(std::is_base_of_v<Component, T>, "persistent calls go to components");
        std::function<void(Component&, Args...)> call = [method](Component& c, Args... args) {
            (static_cast<T&>(c).*method)(args...);
        };
        Add(std::type_index(typeid(T)), std::move(name), std::any(std::move(call)));
    }

    // The method as a std::function<void(Component&, Args...)>, in a std::any; null when the component
    // type or the method is not registered.
    static const std::any* Find(std::string_view component, std::string_view method);

    // Whether the call names a registered method taking the arguments Args (or none).
    template <typename... Args>
    static bool Accepts(const PersistentCall& call) {
        const std::any* method = Find(call.component, call.method);
        return method != nullptr && (std::any_cast<std::function<void(Component&, Args...)>>(method) ||
                                     std::any_cast<std::function<void(Component&)>>(method));
    }

    // Calls the method on the first component of that type on the target; nothing when the target is
    // none or destroyed or carries no such component.
    template <typename... Args>
    static void Run(const PersistentCall& call, Args... args) {
        const std::any* method = Find(call.component, call.method);
        Node* node = call.target.Get();
        if (method == nullptr || node == nullptr) return;
        for (const auto& c : node->Components()) {
            const ComponentRegistry::Entry* entry = ComponentRegistry::FindFor(*c);
            if (entry == nullptr || entry->name != call.component) continue;
            if (const auto* f = std::any_cast<std::function<void(Component&, Args...)>>(method))
                (*f)(*c, args...);
            else if (const auto* g = std::any_cast<std::function<void(Component&)>>(method))
                (*g)(*c);
            return;
        }
    }

  private:
    static void Add(std::type_index type, std::string name, std::any method);
};

namespace json {

template <>
struct Converter<PersistentCall> {
    static Value Write(const PersistentCall& call, Allocator& allocator) {
        Value object(rapidjson::kObjectType);
        object.AddMember("target", Converter<Ref<Node>>::Write(call.target, allocator), allocator);
        object.AddMember("component", Converter<std::string>::Write(call.component, allocator), allocator);
        object.AddMember("method", Converter<std::string>::Write(call.method, allocator), allocator);
        return object;
    }
    static bool Read(const Value& json, PersistentCall& out, std::string* error) {
        if (!json.IsObject()) return detail::Fail(error, "expected an object");
        PersistentCall call;
        const Value* target = Find(json, "target");
        const Value* component = Find(json, "component");
        const Value* method = Find(json, "method");
        if (target != nullptr && !Converter<Ref<Node>>::Read(*target, call.target, error)) {
            detail::PrependPath(error, "target");
            return false;
        }
        if (component == nullptr || !Converter<std::string>::Read(*component, call.component, nullptr))
            return detail::Fail(error, "expected \"component\": a registered component name");
        if (method == nullptr || !Converter<std::string>::Read(*method, call.method, nullptr))
            return detail::Fail(error, "expected \"method\": a method name");
        out = std::move(call);
        return true;
    }
};

}  // namespace json

}  // namespace engine
