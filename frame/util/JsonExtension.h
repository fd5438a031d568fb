#pragma once
// Typed reads of one entry of a parsed JSON dictionary.

#include <string>
#include <string_view>
#include <type_traits>

#include "frame/util/JsonValue.h"

namespace QVFramework::Json {

class JsonExtension {
  public:
    // The entry as T (bool, int64_t, double, std::string, JsonList, JsonDictionary or JsonValue); the default
    // of T when the key is missing or its value is null; InvalidCastException when it holds another type.
    template <typename T>
    static T ReadValue(const JsonDictionary& dic, std::string_view key) {
        static_assert(
            std::is_same_v<T, bool> || std::is_same_v<T, int64_t> || std::is_same_v<T, double> ||
                std::is_same_v<T, std::string> || std::is_same_v<T, JsonList> ||
                std::is_same_v<T, JsonDictionary> || std::is_same_v<T, JsonValue>,
            "a JSON dictionary holds bool, int64_t, double, std::string, JsonList or JsonDictionary");
        const JsonValue* value = dic.Find(key);
        if (value == nullptr || value->IsNull()) return T{};
        if constexpr (std::is_same_v<T, JsonValue>) {
            return *value;
        } else {
            return value->As<T>();
        }
    }
};

}  // namespace QVFramework::Json
