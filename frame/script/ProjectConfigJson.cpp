/*
 * Converts the configuration to and from a JSON object with one known key. FromJson ignores other
 * keys and ToJson writes only "ProjectPath", so a read followed by a write drops them.
 */
#include "frame/script/ProjectConfigJson.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace QV {

std::optional<ProjectConfigJson> ProjectConfigJson::FromJson(std::string_view json, std::string* error) {
    rapidjson::Document document;
    // The length is passed because a string_view need not end in a null character.
    document.Parse(json.data(), json.size());
    if (document.HasParseError() || !document.IsObject()) {
        if (error != nullptr) *error = "ProjectConfig.json: malformed JSON object";
        return std::nullopt;
    }
    ProjectConfigJson config;
    const auto it = document.FindMember("ProjectPath");
    if (it != document.MemberEnd()) {
        if (!it->value.IsString()) {
            if (error != nullptr) *error = "ProjectConfig.json: ProjectPath is not a text";
            return std::nullopt;
        }
        // Copying by length keeps a path whole even if it holds an escaped null character.
        config.projectPath_.assign(it->value.GetString(), it->value.GetStringLength());
    }
    return config;
}

std::string ProjectConfigJson::ToJson() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("ProjectPath");
    writer.String(projectPath_.data(), static_cast<rapidjson::SizeType>(projectPath_.size()));
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace QV
