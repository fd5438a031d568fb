#pragma once
// QVUtility::Json: the JSON front end over an IJsonHelper (the default JsonHelper, installed on first use).
// Every failure arrives as StageworkException: one from inside passes unchanged, any other is wrapped with
// "Can not convert to JSON with exception '{0}'." or "Can not convert to object with exception '{0}'." and
// kept as the inner exception.

#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "frame/foundation/StageworkException.h"
#include "frame/util/JsonMapper.h"
#include "frame/util/JsonValue.h"
#include "frame/util/QVUtility.h"

namespace QVFramework {

// A value handed to a JSON helper without its type, with the mapper's writer for it.
struct JsonSource {
    const void* object;
    void (*write)(JsonWriter& writer, const void* object);
};

// The object a read fills, with the mapper's reader for it. `dictionary` is set too when the target is
// exactly the map from string to any object, which takes the parsed tree as it is.
struct JsonTarget {
    void* object = nullptr;
    void (*read)(const JsonValue& json, void* object, JsonKeyMode mode) = nullptr;
    JsonDictionary* dictionary = nullptr;
};

class QVUtility::Json {
  public:
    class IJsonHelper {
      public:
        virtual ~IJsonHelper() = default;
        virtual std::string ToJson(const JsonSource& obj) = 0;
        virtual void ToObject(std::string_view json, const JsonTarget& target) = 0;
        virtual void ToObjectBeta(std::string_view json, const JsonTarget& target) = 0;
        // Reads the whole stream as text (a byte-order mark honoured) and releases it, which closes it.
        virtual void ToObject(std::unique_ptr<std::istream> stream, const JsonTarget& target) = 0;
    };

    template <typename T>
    static std::string ToJson(const T& obj) {
        std::string text;
        Guarded(kToJsonMessage, [&] { text = Helper().ToJson(SourceOf(obj)); });
        return text;
    }

    template <typename T>
    static T ToObject(std::string_view json) {
        T result{};
        Guarded(kToObjectMessage, [&] { Helper().ToObject(json, TargetOf(result)); });
        return result;
    }

    // Map keys are converted from their text to the map's key type (integers, enums, booleans).
    template <typename T>
    static T ToObjectBeta(std::string_view json) {
        T result{};
        Guarded(kToObjectMessage, [&] { Helper().ToObjectBeta(json, TargetOf(result)); });
        return result;
    }

    // Takes the stream and closes it, whether the read succeeds or not.
    template <typename T>
    static T ToObject(std::unique_ptr<std::istream> stream) {
        T result{};
        Guarded(kToObjectMessage, [&] { Helper().ToObject(std::move(stream), TargetOf(result)); });
        return result;
    }

  private:
    static constexpr const char* kToJsonMessage = "Can not convert to JSON with exception '{0}'.";
    static constexpr const char* kToObjectMessage = "Can not convert to object with exception '{0}'.";

    static IJsonHelper& Helper();
    // Rethrows the exception being handled, wrapped unless it is a StageworkException.
    [[noreturn]] static void Rethrow(const char* message);

    template <typename F>
    static void Guarded(const char* message, F&& work) {
        try {
            work();
        } catch (...) {
            Rethrow(message);
        }
    }

    template <typename T>
    static JsonSource SourceOf(const T& obj) {
        return {&obj, [](JsonWriter& writer, const void* object) {
                    JsonMapper::Write(writer, *static_cast<const T*>(object));
                }};
    }

    template <typename T>
    static JsonTarget TargetOf(T& result) {
        JsonTarget target;
        target.object = &result;
        target.read = [](const JsonValue& json, void* object, JsonKeyMode mode) {
            JsonMapper::Read(json, *static_cast<T*>(object), mode);
        };
        if constexpr (std::is_same_v<T, JsonDictionary>) target.dictionary = &result;
        return target;
    }
};

}  // namespace QVFramework
