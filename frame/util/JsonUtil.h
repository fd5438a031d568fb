#pragma once
// Records to and from JSON through the engine's JSON serializer, which only reads and writes objects: a list
// travels wrapped as {"data": [...]} and is unwrapped again.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/content/JsonSerializer.h"
#include "engine/core/Describe.h"

// The wrapper that lets the serializer carry a list.
template <typename T>
struct Pack {
    T data{};
};

template <typename T>
constexpr auto qvDescribeFields(Pack<T>*) {
    return std::make_tuple(engine::MakeField("data", &Pack<T>::data));
}
template <typename T>
constexpr const char* qvDescribeName(Pack<T>*) {
    return "Pack";
}

namespace QVFramework::detail {
template <typename T>
struct IsList : std::false_type {};
template <typename T, typename A>
struct IsList<std::vector<T, A>> : std::true_type {};
}  // namespace QVFramework::detail

class JsonUtil {
  public:
    // A described record as a JSON object, a list as a bare JSON array.
    template <typename T>
    requires(engine::IsDescribed<T> || QVFramework::detail::IsList<T>::value) static std::string
        ToJson(const T& obj) {
        if constexpr (QVFramework::detail::IsList<T>::value) {
            // The serializer writes compact text, so the wrapper is exactly {"data": and }.
            const std::string packed = engine::JsonSerializer::ToJson(Pack<T>{obj});
            return packed.substr(kPackPrefix.size(), packed.size() - kPackPrefix.size() - 1);
        } else {
            return engine::JsonSerializer::ToJson(obj);
        }
    }
    // "null" for no object.
    template <typename T>
    static std::string ToJson(const T* obj) {
        return obj == nullptr ? "null" : ToJson(*obj);
    }
    template <typename T>
    static std::string ToJson(const std::shared_ptr<T>& obj) {
        return ToJson(obj.get());
    }

    // The record or list the text holds. Empty for "null", and when the text does not fit T; error then
    // says why.
    template <typename T>
    requires(engine::IsDescribed<T> ||
             QVFramework::detail::IsList<T>::value) static std::optional<T> FromJson(std::string_view json,
                                                                                     std::string* error =
                                                                                         nullptr) {
        if (json == "null") return std::nullopt;
        if constexpr (QVFramework::detail::IsList<T>::value) {
            std::string packed(kPackPrefix);
            packed.append(json).push_back('}');
            Pack<T> pack;
            if (!engine::JsonSerializer::FromJson(packed, pack, error)) return std::nullopt;
            return std::move(pack.data);
        } else {
            T obj{};
            if (!engine::JsonSerializer::FromJson(json, obj, error)) return std::nullopt;
            return obj;
        }
    }

  private:
    static constexpr std::string_view kPackPrefix = "{\"data\":";
};
