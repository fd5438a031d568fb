#pragma once
// What the log client's tests share: the test application they run in, and reading the JSON of stored rows.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/content/Application.h"
#include "engine/content/Prefs.h"
#include "frame/util/JsonDictionaryParser.h"
#include "frame/util/JsonValue.h"

namespace qvtest {

// The application "net.qv.test" 1.2.3 with its package in `dir`, its data in dir/data and its preferences
// open.
inline bool ConfigureTestApplication(const std::filesystem::path& dir) {
    engine::PackageSettings package;
    package.identifier = "net.qv.test";
    package.version = "1.2.3";
    return engine::Application::Configure(dir, dir / "data", package) &&
           engine::Prefs::Open(dir / "data" / "prefs.json");
}

inline QVFramework::JsonValue Parse(const std::string& text) {
    return QVFramework::JsonDictionaryParser::Parse(text);
}

// The value at a path of keys; null when a step is missing.
inline const QVFramework::JsonValue* At(const QVFramework::JsonValue& root,
                                        std::initializer_list<std::string_view> path) {
    const QVFramework::JsonValue* at = &root;
    for (std::string_view key : path) {
        const auto* object = at->Get<QVFramework::JsonDictionary>();
        at = object != nullptr ? object->Find(key) : nullptr;
        if (at == nullptr) return nullptr;
    }
    return at;
}

// The text at a path of keys; empty when a step is missing or the value is no text.
inline std::string TextAt(const QVFramework::JsonValue& root, std::initializer_list<std::string_view> path) {
    const QVFramework::JsonValue* at = At(root, path);
    const auto* text = at != nullptr ? at->Get<std::string>() : nullptr;
    return text != nullptr ? *text : std::string();
}

}  // namespace qvtest
