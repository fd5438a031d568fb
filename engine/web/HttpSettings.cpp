#include "engine/web/HttpSettings.h"

#include <mutex>
#include <utility>

#include <rapidjson/document.h>

namespace engine {

namespace {

struct Values {
    std::mutex mutex;
    std::string caFile;  // guarded by mutex
};

Values& State() {
    static Values* values = new Values();
    return *values;
}

bool Fail(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
}

}  // namespace

bool HttpSettings::Load(std::string_view settingsJson, std::string* error) {
    rapidjson::Document document;
    document.Parse(settingsJson.data(), settingsJson.size());
    if (document.HasParseError() || !document.IsObject()) {
        return Fail(error, "Package settings are not a JSON object.");
    }
    const auto key = rapidjson::StringRef(kCaFileSetting.data(), kCaFileSetting.size());
    const auto it = document.FindMember(key);
    if (it == document.MemberEnd()) return true;
    if (!it->value.IsString()) {
        return Fail(error, "Setting \"" + std::string(kCaFileSetting) + "\" must be a text.");
    }
    SetCaFile(std::string(it->value.GetString(), it->value.GetStringLength()));
    return true;
}

std::string HttpSettings::CaFile() {
    Values& values = State();
    std::lock_guard lock(values.mutex);
    return values.caFile;
}

void HttpSettings::SetCaFile(std::string path) {
    Values& values = State();
    std::lock_guard lock(values.mutex);
    values.caFile = std::move(path);
}

void HttpSettings::Clear() {
    SetCaFile({});
}

}  // namespace engine
