#include "engine/content/Prefs.h"

#include <map>
#include <mutex>
#include <variant>
#include <vector>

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
using Values = std::map<std::string, PrefValue, std::less<>>;

struct PrefsState {
    std::mutex mutex;
    Values values;               // guarded by mutex
    std::filesystem::path path;  // guarded by mutex
};

PrefsState& State() {
    static PrefsState* state = new PrefsState();  // alive for statics that save while being destroyed
    return *state;
}

// Reads a group's entries; an entry of another type, or a group that is no object, is skipped and named in
// `skipped`, so one bad entry costs only itself.
template <typename T>
void ReadGroup(const rapidjson::Document& document, const char* group, Values& out,
               std::vector<std::string>& skipped) {
    const json::Value* member = json::Find(document, group);
    if (member == nullptr) return;
    if (!member->IsObject()) {
        skipped.push_back(std::string("\"") + group + "\" (not an object)");
        return;
    }
    for (auto it = member->MemberBegin(); it != member->MemberEnd(); ++it) {
        std::string key(it->name.GetString(), it->name.GetStringLength());
        T value{};
        std::string where;
        if (!json::Converter<T>::Read(it->value, value, &where)) {
            skipped.push_back("the entry \"" + key + "\" of \"" + group + "\" (" +
                              (where.starts_with(": ") ? where.substr(2) : where) + ")");
            continue;
        }
        out.insert_or_assign(std::move(key), PrefValue(std::move(value)));
    }
}

// False, error set, when the file as a whole cannot be read; entries that cannot be read are left out and
// named in `skipped`.
bool ParseFile(std::string_view text, Values& out, std::vector<std::string>& skipped, std::string* error) {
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
    ReadGroup<std::string>(document, kStrings, out, skipped);
    ReadGroup<int>(document, kInts, out, skipped);
    ReadGroup<float>(document, kFloats, out, skipped);
    return true;
}

// The next save drops what could not be read: the file as it was stays beside it.
std::filesystem::path KeptPath(const std::filesystem::path& path) {
    std::filesystem::path kept = path;
    kept += ".bad";
    return kept;
}

void KeepUnreadable(const std::filesystem::path& path, std::string_view text) {
    const std::filesystem::path kept = KeptPath(path);
    if (WriteFileAtomic(kept, text, nullptr, {}, kOwnerOnlyFileMode))
        Log::Warning("Prefs: the unreadable preferences file is kept as '" + kept.string() + "'");
}

std::string Serialize(const Values& values) {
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
    // No save of this file (or of its kept copy) is in flight at start: what a killed one left is garbage.
    RemoveStaleTemporaryFiles(path);
    RemoveStaleTemporaryFiles(KeptPath(path));
    Values values;
    bool ok = true;
    std::error_code ec;
    if (IsPresentButNoRegularFile(path)) {
        Log::Error("Prefs: the preferences file '" + path.string() +
                   "' is not a regular file; starting with no preferences");
        ok = false;
    } else if (const auto text = ReadFile(path)) {
        std::string error;
        std::vector<std::string> skipped;
        if (!ParseFile(*text, values, skipped, &error)) {
            Log::Error("Prefs: the preferences file '" + path.string() + "' is corrupt (" + error +
                       "); starting with no preferences");
            values.clear();
            ok = false;
        }
        for (const std::string& entry : skipped)
            Log::Warning("Prefs: skipped " + entry + " in the preferences file '" + path.string() + "'");
        if (!ok || !skipped.empty()) {
            KeepUnreadable(path, *text);
            ok = false;
        }
    } else if (std::filesystem::exists(path, ec)) {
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
            // Owner-only: the preferences hold the account's saved login.
            ok = WriteFileAtomic(state.path, Serialize(state.values), &error, {}, kOwnerOnlyFileMode);
    }
    if (!ok) Log::Error(error);
    return ok;
}

}  // namespace engine
