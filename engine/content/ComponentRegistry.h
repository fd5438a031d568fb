#pragma once
// Component types by name, so templates and scenes can create them and read and write their described fields.
//
//   class Spinner : public engine::Component { public: float speed = 1; ... };
//   QV_DESCRIBE(Spinner, speed)
//   engine::ComponentRegistry::Register<Spinner>("Spinner");
//
// Fields travel as the JSON object of engine::JsonSerializer. Register types on the main thread at start-up,
// before any template is loaded.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>

#include "engine/content/JsonSerializer.h"
#include "engine/core/Component.h"
#include "engine/core/Describe.h"

namespace engine {

class ComponentRegistry {
  public:
    struct Entry {
        std::string name;
        std::type_index type;
        std::function<std::unique_ptr<Component>()> create;
        // The component's fields as a JSON object text.
        std::function<std::string(const Component&)> writeFields;
        // Reads a JSON object text into the component's fields; false with error naming the field that
        // misfits.
        std::function<bool(std::string_view, Component&, std::string*)> readFields;
    };

    // Registering a type again under its name is a no-op; a name taken by another type is refused (logged).
    template <typename T>
    static bool Register(std::string name) {
        static_assert(std::is_base_of_v<Component, T>, "only components are registered");
        static_assert(std::is_default_constructible_v<T>, "registered components are made without arguments");
        static_assert(IsDescribed<T>,
                      "describe the component's fields with QV_DESCRIBE or QV_DESCRIBE_EMPTY");
        Entry entry{
            std::move(name),
            std::type_index(typeid(T)),
            [] { return std::unique_ptr<Component>(std::make_unique<T>()); },
            [](const Component& c) { return JsonSerializer::ToJson(static_cast<const T&>(c)); },
            [](std::string_view text, Component& c, std::string* error) {
                return JsonSerializer::FromJson(text, static_cast<T&>(c), error);
            },
        };
        return Add(std::move(entry));
    }

    // Null when no type is registered under that name.
    static const Entry* Find(std::string_view name);
    // The entry of the component's own (most derived) type; null when that type is not registered.
    static const Entry* FindFor(const Component& component);

  private:
    static bool Add(Entry entry);
};

}  // namespace engine
