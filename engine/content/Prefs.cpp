#include "engine/content/Prefs.h"

#include <map>
#include <mutex>
#include <variant>

#include "engine/content/AtomicFile.h"
#include "engine/content/JsonSerializer.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

// File layout: {"version": 1, "strings": {...}, "ints": {...}, "floats": {...}}; one group per value type.
constexpr int kFormatVersion = 1;
constexpr const char* kStrings = "strings";
constexpr const char* kInts = "ints";
constexpr const char* kFloats = "floats";

using PrefValue = std::variant<std::string, int, float>;

struct PrefsState {
    std::mutex mutex;
    std::map<std::string, PrefValue, std::less<>> values;  // guarded by mutex
    std::filesystem::path path;                            // guarded by mutex
};

PrefsState& State() {
    static PrefsState* state = new PrefsState();  // alive for statics that save while being destroyed
    return *state;
}

template <typename T>
bool ReadGroup(const rapidjson::Document& document, const char* group,
               std::map<std::string, PrefValue, std::less<>>& out, std::string* error) {
    const json::Value* member = json::Find(document, group);
    if (member == nullptr) return true;
    if (!member->IsObject()) {
        *error = std::string("\"") + group + "\" is not an object";
        return false;
    }
    for (auto it = member->MemberBegin(); it != member->MemberEnd(); ++it) {
        std::string key(it->name.GetString(), it->name.GetStringLength());
        T value{};
        std::string where;
        if (!json::Converter<T>::Read(it->value, value, &where)) {
            *error = std::string("an entry of \"") + group + "\" has a value of the wrong type";
            return false;
        }
        out.insert_or_assign(std::move(key), PrefValue(std::move(value)));
    }
    return true;
}

bool ParseFile(std::string_view text, std::map<std::string, PrefValue, std::less<>>& out,
               std::string* error) {
    rapidjson::Document document;
    if (!json::Parse(text, document, error)) return false;
    if (!document.IsObject()) {
        *error = "the top level is not an object";
        return false;
    }
    const json::Value* version = json::Find(document, "version");
    if (version != nullptr && !(version->IsInt() && version->GetInt() == kFormatVersion)) {
        *error = "unknown format version";
        return false;
    }
    return ReadGroup<std::string>(document, kStrings, out, error) &&
           ReadGroup<int>(document, kInts, out, error) && ReadGroup<float>(document, kFloats, out, error);
}

std::string Serialize(const std::map<std::string, PrefValue, std::less<>>& values) {
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    json::Value strings(rapidjson::kObjectType), ints(rapidjson::kObjectType), floats(rapidjson::kObjectType);
    for (const auto& [key, value] : values) {
        json::Value name = json::Converter<std::string>::Write(key, allocator);
        if (const auto* s = std::get_if<std::string>(&value))
            strings.AddMember(name, json::Converter<std::string>::Write(*s, allocator), allocator);
        else if (const auto* i = std::get_if<int>(&value))
            ints.AddMember(name, json::Converter<int>::Write(*i, allocator), allocator);
        else
            floats.AddMember(name, json::Converter<float>::Write(std::get<float>(value), allocator),
                             allocator);
    }
    document.AddMember("version", kFormatVersion, allocator);
    document.AddMember(rapidjson::StringRef(kStrings), strings, allocator);
    document.AddMember(rapidjson::StringRef(kInts), ints, allocator);
    document.AddMember(rapidjson::StringRef(kFloats), floats, allocator);
    return json::Stringify(document);
}

template <typename T>
void Set(std::string_view key, T value) {
    PrefsState& state = State();
    std::lock_guard lock(state.mutex);
    auto it = state.values.find(key);
    if (it != state.values.end())
        it->second = PrefValue(std::move(value));
    else
        state.values.emplace(std::string(key), PrefValue(std::move(value)));
}

template <typename T, typename D>
T Get(std::string_view key, D defaultValue) {
    PrefsState& state = State();
    std::lock_guard lock(state.mutex);
    const auto it = state.values.find(key);
    if (it != state.values.end())
        if (const auto* value = std::get_if<T>(&it->second)) return *value;
    return T(defaultValue);
}

}  // namespace

bool Prefs::Open(const std::filesystem::path& path) {
    std::map<std::string, PrefValue, std::less<>> values;
    bool ok = true;
    if (const auto text = ReadFile(path)) {
        std::string error;
        if (!ParseFile(*text, values, &error)) {
            Log::Error("Prefs: the preferences file '" + path.string() + "' is corrupt (" + error +
                       "); starting with no preferences");
            values.clear();
            ok = false;
        }
    } else if (std::error_code ec; std::filesystem::exists(path, ec)) {
        Log::Error("Prefs: the preferences file '" + path.string() +
                   "' cannot be read; starting with no preferences");
        ok = false;
    }
    PrefsState& state = State();
    std::lock_guard lock(state.mutex);
    state.values = std::move(values);
    state.path = path;
    return ok;
}

std::filesystem::path Prefs::Path() {
    PrefsState& state = State();
    std::lock_guard lock(state.mutex);
    return state.path;
}

void Prefs::SetString(std::string_view key, std::string_view value) {
    Set(key, std::string(value));
}
std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    return Get<std::string>(key, defaultValue);
}
void Prefs::SetInt(std::string_view key, int value) {
    Set(key, value);
}
int Prefs::GetInt(std::string_view key, int defaultValue) {
    return Get<int>(key, defaultValue);
}
void Prefs::SetFloat(std::string_view key, float value) {
    Set(key, value);
}
float Prefs::GetFloat(std::string_view key, float defaultValue) {
    return Get<float>(key, defaultValue);
}

bool Prefs::HasKey(std::string_view key) {
    PrefsState& state = State();
    std::lock_guard lock(state.mutex);
    return state.values.find(key) != state.values.end();
}

void Prefs::DeleteKey(std::string_view key) {
    PrefsState& state = State();
    std::lock_guard lock(state.mutex);
    if (const auto it = state.values.find(key); it != state.values.end()) state.values.erase(it);
}

void Prefs::DeleteAll() {
    PrefsState& state = State();
    std::lock_guard lock(state.mutex);
    state.values.clear();
}

bool Prefs::Save() {
    PrefsState& state = State();
    std::string error;
    bool ok = false;
    {
        // Held across the write so two saves land in call order; nothing is logged under it, since a log hook
        // may itself touch the preferences.
        std::lock_guard lock(state.mutex);
        if (state.path.empty())
            error = "Prefs: Save called before a preferences file was opened";
        else
            ok = WriteFileAtomic(state.path, Serialize(state.values), &error);
    }
    if (!ok) Log::Error(error);
    return ok;
}

}  // namespace engine
