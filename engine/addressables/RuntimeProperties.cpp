/*
 * Keeps a process-wide table of property values and expands "{name}" in strings from it.
 * EvaluateString scans the text once from left to right and asks GetPropertyValue for each name,
 * which looks in the table first and then at the two predefined folders.
 */
#include "engine/addressables/RuntimeProperties.h"

#include <map>

#include "engine/content/Application.h"

namespace engine {

namespace {

std::map<std::string, std::string, std::less<>>& Values() {
    // Allocated once and never deleted, so the table can still be used while other statics are
    // being destroyed.
    static auto* values = new std::map<std::string, std::string, std::less<>>();
    return *values;
}

}  // namespace

void RuntimeProperties::SetPropertyValue(std::string name, std::string value) {
    Values()[std::move(name)] = std::move(value);
}

void RuntimeProperties::ClearCachedPropertyValues() {
    Values().clear();
}

std::optional<std::string> RuntimeProperties::GetPropertyValue(std::string_view name) {
    const auto& values = Values();
    if (auto it = values.find(name); it != values.end()) return it->second;
    if (name == "persistentDataPath") return Application::PersistentDataPath();
    if (name == "streamingAssetsPath") return Application::StreamingAssetsPath();
    return std::nullopt;
}

std::string RuntimeProperties::EvaluateString(std::string_view text) {
    size_t open = text.find('{');
    if (open == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size() + 32);
    size_t at = 0;
    while (open != std::string_view::npos) {
        const size_t close = text.find('}', open + 1);
        if (close == std::string_view::npos) break;
        const std::string_view name = text.substr(open + 1, close - open - 1);
        // With a = "b{c}", "x/{a}/y" has open 2 and close 4: "x/" and "b{c}" are appended, at
        // becomes 5, and the tail "/y" gives "x/b{c}/y". The search goes on in text, not in out,
        // so the inserted braces are not looked at.
        out.append(text.substr(at, open - at));
        if (std::optional<std::string> value = GetPropertyValue(name))
            out.append(*value);
        else
            out.append(text.substr(open, close - open + 1));
        at = close + 1;
        open = text.find('{', at);
    }
    out.append(text.substr(at));
    return out;
}

}  // namespace engine
