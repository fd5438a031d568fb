#include "engine/content/Prefs.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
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

// The values of one save, taken when it was asked for. Saves are numbered in call order.
struct Snapshot {
    uint64_t number = 0;
    std::filesystem::path path;
    std::string text;
};

struct PrefsState {
    std::mutex mutex;
    Values values;               // guarded by mutex
    std::filesystem::path path;  // guarded by mutex

    uint64_t lastAsked = 0;           // guarded by mutex: the number of the latest save asked for
    uint64_t lastDone = 0;            // guarded by mutex: the latest save written (or failed), or replaced
    bool lastOk = true;               // guarded by mutex: how the latest write went
    std::optional<Snapshot> waiting;  // guarded by mutex: the background save the writer has not taken yet
    enum class Writer { NotStarted, Running, Stopped } writer = Writer::NotStarted;  // guarded by mutex
    std::condition_variable changed;  // waiting, writer or lastDone moved

    // Held from taking a snapshot to its rename, so files are written in the order saves were numbered: a
    // background save that waited is never written over a later Save's file.
    std::mutex writeMutex;
    std::thread* thread = nullptr;  // guarded by mutex; lives as long as the state, joined at a normal exit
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

// Under state.mutex: the values now, numbered as the next save.
Snapshot Take(PrefsState& state) {
    return Snapshot{++state.lastAsked, state.path, Serialize(state.values)};
}

bool Write(const Snapshot& snapshot, std::string* error) {
    // Owner-only: the preferences hold the account's saved login.
    return WriteFileAtomic(snapshot.path, snapshot.text, error, {}, kOwnerOnlyFileMode);
}

// Writes the snapshot taken under `write`, then lets it go. A failure is logged before anyone waiting for
// this save hears that it is done, and under no lock, since a log hook may itself touch the preferences.
bool WriteAndTell(PrefsState& state, const Snapshot& snapshot, std::unique_lock<std::mutex>& write) {
    std::string error;
    const bool ok = Write(snapshot, &error);
    write.unlock();
    if (!ok) Log::Error(error);
    std::lock_guard lock(state.mutex);
    if (snapshot.number >= state.lastDone) {  // a later save may have been told first
        state.lastDone = snapshot.number;
        state.lastOk = ok;
    }
    state.changed.notify_all();
    return ok;
}

// The writer thread: one waiting snapshot at a time; at exit it writes what still waits, then ends.
void RunWriter() {
    pthread_setname_np(pthread_self(), "PrefsWriter");
    PrefsState& state = State();
    for (;;) {
        std::unique_lock lock(state.mutex);
        state.changed.wait(lock,
                           [&] { return state.waiting || state.writer == PrefsState::Writer::Stopped; });
        if (!state.waiting) return;
        lock.unlock();
        std::unique_lock write(state.writeMutex);
        lock.lock();
        if (!state.waiting) continue;  // a Save came in between and wrote newer values
        const Snapshot snapshot = std::move(*state.waiting);
        state.waiting.reset();
        lock.unlock();
        WriteAndTell(state, snapshot, write);
    }
}

// A normal exit must not lose a background save: it is written before the process ends.
void StopWriterAtExit() {
    PrefsState& state = State();
    std::thread* thread = nullptr;
    {
        std::lock_guard lock(state.mutex);
        state.writer = PrefsState::Writer::Stopped;
        thread = state.thread;
    }
    state.changed.notify_all();
    if (thread != nullptr && thread->joinable()) thread->join();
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
    // The file read is the one the saves asked for so far have written.
    WaitForBackgroundSaves();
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
    std::unique_lock write(state.writeMutex);
    std::unique_lock lock(state.mutex);
    if (state.path.empty()) {
        lock.unlock();
        write.unlock();
        Log::Error("Prefs: Save called before a preferences file was opened");
        return false;
    }
    const Snapshot snapshot = Take(state);
    state.waiting.reset();  // older than this one, which is written instead
    lock.unlock();
    return WriteAndTell(state, snapshot, write);
}

void Prefs::SaveInBackground() {
    PrefsState& state = State();
    {
        std::lock_guard lock(state.mutex);
        if (state.writer == PrefsState::Writer::NotStarted && !state.path.empty()) {
            state.writer = PrefsState::Writer::Running;
            state.thread = new std::thread(RunWriter);
            std::atexit(StopWriterAtExit);
        }
        if (state.writer == PrefsState::Writer::Running) {
            state.waiting = Take(state);
            state.changed.notify_all();
            return;
        }
    }
    Save();  // no file opened yet (Save logs that), or the process is exiting and the writer has ended
}

bool Prefs::WaitForBackgroundSaves() {
    PrefsState& state = State();
    std::unique_lock lock(state.mutex);
    const uint64_t asked = state.lastAsked;
    state.changed.wait(lock, [&] { return state.lastDone >= asked; });
    return state.lastOk;
}

}  // namespace engine
