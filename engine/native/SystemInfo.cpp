#include "engine/native/SystemInfo.h"

#include <string>
#include <type_traits>
#include <utility>

#include <rapidjson/document.h>

namespace engine {

namespace {

bool Fail(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
}

template <typename T>
bool Read(const rapidjson::Value& object, const char* key, T& out, std::string* error) {
    const auto it = object.FindMember(key);
    if (it == object.MemberEnd()) return true;
    const rapidjson::Value& v = it->value;
    if constexpr (std::is_same_v<T, bool>) {
        if (!v.IsBool()) return Fail(error, std::string("systemInfo.") + key + ": a boolean is expected");
        out = v.GetBool();
    } else if constexpr (std::is_same_v<T, int>) {
        if (!v.IsInt()) return Fail(error, std::string("systemInfo.") + key + ": an integer is expected");
        out = v.GetInt();
    } else {
        if (!v.IsString()) return Fail(error, std::string("systemInfo.") + key + ": a text is expected");
        out.assign(v.GetString(), v.GetStringLength());
    }
    return true;
}

}  // namespace

bool SystemInfo::Load(std::string_view settingsJson, std::string* error) {
    rapidjson::Document document;
    document.Parse(settingsJson.data(), settingsJson.size());
    if (document.HasParseError() || !document.IsObject())
        return Fail(error, "settings: malformed JSON object");
    const auto it = document.FindMember("systemInfo");
    if (it == document.MemberEnd()) return true;
    if (!it->value.IsObject()) return Fail(error, "systemInfo: an object is expected");
    const rapidjson::Value& o = it->value;
    SystemFacts f = facts_;
    const bool ok = Read(o, "systemMemorySize", f.systemMemorySize, error) &&
                    Read(o, "processorCount", f.processorCount, error) &&
                    Read(o, "processorType", f.processorType, error) &&
                    Read(o, "processorFrequency", f.processorFrequency, error) &&
                    Read(o, "graphicsDeviceVendorID", f.graphicsDeviceVendorID, error) &&
                    Read(o, "graphicsMemorySize", f.graphicsMemorySize, error) &&
                    Read(o, "graphicsDeviceName", f.graphicsDeviceName, error) &&
                    Read(o, "graphicsDeviceType", f.graphicsDeviceType, error) &&
                    Read(o, "graphicsDeviceVendor", f.graphicsDeviceVendor, error) &&
                    Read(o, "graphicsDeviceVersion", f.graphicsDeviceVersion, error) &&
                    Read(o, "graphicsMultiThreaded", f.graphicsMultiThreaded, error) &&
                    Read(o, "graphicsShaderLevel", f.graphicsShaderLevel, error) &&
                    Read(o, "graphicsDeviceID", f.graphicsDeviceID, error) &&
                    Read(o, "graphicsUVStartsAtTop", f.graphicsUVStartsAtTop, error) &&
                    Read(o, "supportsGraphicsFence", f.supportsGraphicsFence, error);
    if (!ok) return false;
    facts_ = std::move(f);
    return true;
}

}  // namespace engine
