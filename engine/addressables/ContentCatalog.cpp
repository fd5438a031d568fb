/*
 * Turns a JSON catalog into a locator, and a list of entries back into JSON. Reading checks size
 * and nesting before parsing, then the header, then copies the entries into plain records. Only
 * after that does Builder link them, because dependencies are keys and may name entries further
 * down the list. The load operation reads a file, passes its text through the same reader and
 * installs the resulting map. Reading reports failures as an error text, while writing throws.
 */
#include "engine/addressables/ContentCatalog.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/addressables/Addressables.h"
#include "engine/addressables/DependencyOrder.h"
#include "engine/addressables/RuntimeProperties.h"
#include "engine/addressables/detail/Operations.h"
#include "engine/content/JsonSerializer.h"
#include "engine/core/Hash128.h"
#include "engine/core/TypeRegistry.h"

namespace engine {

namespace {

using rapidjson::Value;

constexpr std::string_view kFormatName = "qv-content-catalog";

// The deepest nesting of arrays and objects, counted before parsing so that hostile text costs no more than
// one pass over it.
int NestingDepth(std::string_view text) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Brackets inside strings do not count, and a backslash skips the next character so
            // that an escaped quote does not end the string. The text {"a":"[\""} therefore has
            // depth 1, while [[1],{}] has depth 2.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
        } else if (c == ']' || c == '}') {
            // Unbalanced text can take this below zero; the parser rejects such text afterwards.
            --depth;
        }
    }
    return deepest;
}

// Answers false so that a reader can store its message and give up in one statement. A null error
// drops the message.
bool Fail(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

std::string Where(size_t entry) {
    return "entries[" + std::to_string(entry) + "]";
}

// A key as the format stores it: a JSON string is a text key, an object with one member of a typed kind.
bool ReadKey(const Value& json, ResourceKey& key, std::string* error, const std::string& where) {
    if (json.IsString()) {
        if (json.GetStringLength() == 0) return Fail(error, where + ": empty key");
        // Built with the explicit length, so a key holding an escaped zero character is not cut
        // short.
        key = ResourceKey(std::string(json.GetString(), json.GetStringLength()));
        return true;
    }
    // Requiring exactly one member also makes MemberBegin below valid to dereference. {"int32": 7}
    // passes; {} and an object with two kinds do not.
    if (!json.IsObject() || json.MemberCount() != 1)
        return Fail(error, where + ": a key is a string or an object with one typed member");
    const auto& member = *json.MemberBegin();
    const std::string_view kind(member.name.GetString(), member.name.GetStringLength());
    const Value& value = member.value;
    // IsInt and IsUint hold only for whole numbers that fit 32 bits. 3000000000 is thus read as
    // uint32, but under int32 it falls through to the error at the end.
    if (kind == "int32" && value.IsInt()) {
        key = ResourceKey::Int32(value.GetInt());
        return true;
    }
    if (kind == "uint32" && value.IsUint()) {
        key = ResourceKey::UInt32(value.GetUint());
        return true;
    }
    // The range is tested before the cast: 65535 is accepted, while 65536 is refused instead of
    // wrapping to 0.
    if (kind == "uint16" && value.IsUint() && value.GetUint() <= UINT16_MAX) {
        key = ResourceKey::UInt16(static_cast<uint16_t>(value.GetUint()));
        return true;
    }
    if (kind == "hash128" && value.IsString()) {
        if (const auto hash = Hash128::Parse(std::string_view(value.GetString(), value.GetStringLength()))) {
            key = ResourceKey::FromHash(*hash);
            return true;
        }
    }
    return Fail(error, where + ": unreadable key of kind '" + std::string(kind) + "'");
}

// With required set, a missing or empty list is an error; otherwise both mean no keys. An entry's
// keys are required because Make takes the first as the primary key.
bool ReadKeys(const Value& entry, const char* name, bool required, std::vector<ResourceKey>& keys,
              std::string* error, const std::string& where) {
    const Value* list = json::Find(entry, name);
    if (list == nullptr) {
        if (required) return Fail(error, where + ": missing \"" + name + "\"");
        return true;
    }
    if (!list->IsArray()) return Fail(error, where + "." + name + ": expected an array");
    if (required && list->Empty()) return Fail(error, where + "." + name + ": no keys");
    if (list->Size() > UINT16_MAX) return Fail(error, where + "." + name + ": too many keys");
    keys.reserve(list->Size());
    for (rapidjson::SizeType i = 0; i < list->Size(); ++i) {
        ResourceKey key;
        // The path grows with each level, so a bad key is reported as, for example,
        // "entries[3].keys[0]: empty key".
        if (!ReadKey((*list)[i], key, error, where + "." + name + "[" + std::to_string(i) + "]"))
            return false;
        keys.push_back(std::move(key));
    }
    return true;
}

bool ReadText(const Value& entry, const char* name, std::string& out, std::string* error,
              const std::string& where) {
    const Value* value = json::Find(entry, name);
    if (value == nullptr || !value->IsString()) return Fail(error, where + ": missing text \"" + name + "\"");
    out.assign(value->GetString(), value->GetStringLength());
    return true;
}

bool ReadType(const Value& entry, const Type*& type, std::string* error, const std::string& where) {
    const Value* json = json::Find(entry, "type");
    if (json == nullptr || !json->IsObject()) return Fail(error, where + ": missing \"type\"");
    std::string assembly;
    std::string name;
    if (!ReadText(*json, "assembly", assembly, error, where + ".type")) return false;
    if (!ReadText(*json, "name", name, error, where + ".type")) return false;
    // An unknown assembly fails the whole catalog, whereas an unknown name in a known one is
    // tolerated below.
    if (!TypeRegistry::HasAssembly(assembly))
        return Fail(error, where + ".type: unknown assembly '" + assembly + "'");
    type = TypeRegistry::Find(assembly, name);
    if (type == nullptr) type = EngineTypes::Object();  // a known library without the type: the generic type
    return true;
}

// An entry as read, before linking: its dependencies are still keys, and its position in the list
// is the index Builder uses for it.
struct Entry {
    std::string internalId;
    std::string providerId;
    const Type* type = nullptr;
    std::vector<ResourceKey> keys;
    std::vector<ResourceKey> dependencies;
};

// Links entries into locations. Call Build first, and Map only after it returned true: until then
// locations_ may hold null pointers, which Map would pass on. The entries are held by reference
// and must outlive the builder.
class Builder {
  public:
    explicit Builder(std::vector<Entry>& entries) : entries_(entries), locations_(entries.size()) {}

    bool Build(std::string* error) {
        for (size_t i = 0; i < entries_.size(); ++i)
            for (const ResourceKey& key : entries_[i].keys) {
                // The candidate index is the one the next list will get, so a new key is appended
                // exactly there and a known key keeps its old index. Entry 0 with keys A and B and
                // entry 1 with key B give A: 0 and B: 0, 1. A key repeated within one entry lists
                // that entry twice.
                auto [it, added] = keyIndex_.try_emplace(key, lists_.size());
                if (added) lists_.push_back({key, {}});
                lists_[it->second].second.push_back(i);
            }
        // Dependencies first: a location holds the locations it depends on.
        DependencyOrder order(entries_.size());
        // Visits the entries behind each dependency key. A key shared by several entries stands
        // for all of them, and a key no entry has stores an error and answers false.
        auto forEachDependency = [&](size_t index, auto&& visit) {
            for (const ResourceKey& key : entries_[index].dependencies) {
                auto it = keyIndex_.find(key);
                if (it == keyIndex_.end())
                    return Fail(error,
                                Where(index) + ": dependency '" + key.ToString() + "' is no entry's key");
                for (size_t member : lists_[it->second].second) visit(member);
            }
            return true;
        };
        for (size_t i = 0; i < entries_.size(); ++i) {
            // Skips an entry already made on the way to an earlier one. If entry 0 depends on
            // entry 2, the walk from 0 makes 2 and then 0, and the loop passes over 2 later.
            if (order.IsMade(i)) continue;
            // Errors name this entry rather than i, because the trouble may lie further down the
            // chain than where the walk began.
            size_t at = i;
            switch (order.Walk(
                i, forEachDependency, [&](size_t index) { Make(index); }, at)) {
                case DependencyOrder::Fault::None:
                    break;
                case DependencyOrder::Fault::SelfDependency:
                case DependencyOrder::Fault::Cycle:
                    return Fail(error, Where(at) + ": dependency cycle");
                // Locations own their dependencies: a chain too long would also be freed by one deep
                // recursion.
                case DependencyOrder::Fault::TooDeep:
                    return Fail(error, Where(at) + ": dependency chain longer than " +
                                           std::to_string(ContentCatalog::kMaxDependencyDepth));
                case DependencyOrder::Fault::Refused:
                    // No message is set here, as forEachDependency stored one when it refused.
                    return false;
            }
        }
        return true;
    }

    std::shared_ptr<ResourceLocationMap> Map(const std::string& locatorId) const {
        auto map = std::make_shared<ResourceLocationMap>(locatorId, lists_.size());
        // Counts list places, not distinct locations: with A: 0 and B: 0, 1 the total is 3 for two
        // locations. Keys that share an entry share the same location object.
        size_t total = 0;
        for (const auto& [key, members] : lists_) total += members.size();
        map->Reserve(lists_.size(), total);
        std::vector<LocationPtr> list;
        for (const auto& [key, members] : lists_) {
            list.clear();
            for (size_t member : members) list.push_back(locations_[member]);
            map->Add(key, list);
        }
        return map;
    }

  private:
    // Once every location it depends on is made.
    void Make(size_t index) {
        const Entry& entry = entries_[index];
        std::vector<LocationPtr> dependencies;
        // The lookup with at() finds every key, since the walk has already resolved them. Keys
        // that overlap repeat a location: depending on both A: 0 and B: 0, 1 gives 0, 0, 1.
        for (const ResourceKey& key : entry.dependencies)
            for (size_t member : lists_[keyIndex_.at(key)].second) dependencies.push_back(locations_[member]);
        // The primary key is the first key as text; front() is valid because ReadKeys refuses an
        // entry without keys. The internal id is evaluated once, now, so properties it draws on
        // must be set before the catalog is read.
        locations_[index] = std::make_shared<ResourceLocation>(
            entry.keys.front().ToString(), RuntimeProperties::EvaluateString(entry.internalId),
            entry.providerId, entry.type, std::move(dependencies));
    }

    std::vector<Entry>& entries_;
    std::vector<LocationPtr> locations_;
    std::vector<std::pair<ResourceKey, std::vector<size_t>>> lists_;  // keys in order of first appearance
    // Holds positions in lists_ rather than pointers, because lists_ moves its elements as it
    // grows.
    std::unordered_map<ResourceKey, size_t, ResourceKeyHash, ResourceKeyEqual> keyIndex_;
};

// The counterpart of ReadKey: a text key becomes a plain string, other storable kinds an object
// with one member, such as {"uint16": 5}.
Value KeyValue(const ResourceKey& key, json::Allocator& allocator) {
    auto typed = [&](const char* kind, Value value) {
        Value object(rapidjson::kObjectType);
        // StringRef does not copy the name, so kind must be a string literal or live as long as
        // the document.
        object.AddMember(rapidjson::StringRef(kind), value, allocator);
        return object;
    };
    switch (key.GetKind()) {
        case ResourceKey::Kind::String:
            return json::Converter<std::string>::Write(*key.AsString(), allocator);
        case ResourceKey::Kind::UInt16:
            return typed("uint16", Value(static_cast<unsigned>(*key.AsUInt16())));
        case ResourceKey::Kind::UInt32:
            return typed("uint32", Value(*key.AsUInt32()));
        case ResourceKey::Kind::Int32:
            return typed("int32", Value(*key.AsInt32()));
        case ResourceKey::Kind::Hash128:
            return typed("hash128", json::Converter<std::string>::Write(key.ToString(), allocator));
        case ResourceKey::Kind::Custom:
        case ResourceKey::Kind::Empty:
            break;
    }
    // Custom and empty keys have no form that ReadKey could read back, so writing one throws.
    throw std::invalid_argument("the JSON catalog cannot hold the key '" + key.ToString() + "'");
}

// Does the whole load within Execute. With autoRelease it gives up its own reference after
// completing.
class ContentCatalogOperation : public detail::Operation {
  public:
    ContentCatalogOperation(std::string path, bool autoRelease)
        : path_(std::move(path)), autoRelease_(autoRelease) {}
    std::string DebugName() const override { return "ContentCatalog(" + path_ + ")"; }

  protected:
    void Execute() override {
        std::string error;
        std::optional<std::string> text = ReadLimited(error);
        std::shared_ptr<ResourceLocationMap> map;
        // Without text the map stays null, so a failed read and a failed parse share one failure
        // path, with error filled by whichever failed. The path also serves as the locator's id.
        if (text) map = ContentCatalog::Read(*text, path_, &error);
        auto self = shared_from_this();  // a release below may destroy the operation
        if (!map) {
            Complete(nullptr, false, {"Unable to load the content catalog " + path_ + ": " + error, nullptr});
        } else {
            // Installed before completing, so that a completion callback can already locate the
            // catalog's keys.
            Addressables::AddResourceLocator(map);
            Complete(std::make_shared<ContentCatalogResult>(map), true);
        }
        // Completing may already have led to the operation's destruction, in which case there is
        // nothing left to release.
        if (autoRelease_ && !IsDestroyed()) Release();
    }

  private:
    // Takes the size from the file system before opening anything, so an oversized file is refused
    // without reading or allocating for it.
    std::optional<std::string> ReadLimited(std::string& error) const {
        std::error_code ec;
        const auto size = std::filesystem::file_size(path_, ec);
        if (ec) {
            error = "cannot open the file";
            return std::nullopt;
        }
        if (size > ContentCatalog::kMaxTextBytes) {
            error = "the file is larger than " + std::to_string(ContentCatalog::kMaxTextBytes) + " bytes";
            return std::nullopt;
        }
        // Binary mode keeps the bytes as stored, so the offsets in parse errors match the file.
        std::ifstream in(path_, std::ios::binary);
        std::string text;
        text.reserve(static_cast<size_t>(size));
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A file that could not be opened arrives here with the fail bit set and an empty text.
        if (!in && !in.eof()) {
            error = "cannot read the file";
            return std::nullopt;
        }
        return text;
    }

    std::string path_;
    bool autoRelease_;
};

}  // namespace

std::shared_ptr<ResourceLocationMap> ContentCatalog::Read(std::string_view text, const std::string& locatorId,
                                                          std::string* error) {
    // Tested here as well, because text can come from elsewhere than ReadLimited, and a file may
    // grow after its size was taken.
    if (text.size() > kMaxTextBytes) {
        Fail(error, "the catalog is larger than " + std::to_string(kMaxTextBytes) + " bytes");
        return nullptr;
    }
    if (NestingDepth(text) > kMaxDepth) {
        Fail(error, "the catalog nests deeper than " + std::to_string(kMaxDepth) + " levels");
        return nullptr;
    }
    // Iterative, so nesting costs no stack; strict JSON (no NaN) and the plain number reader, since the
    // format holds no fractions and RapidJSON's full-precision path misbehaves on inputs like "-0E140".
    rapidjson::Document document;
    // The length is passed because a string_view need not end in a zero.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError()) {
        Fail(error, "malformed JSON at offset " + std::to_string(document.GetErrorOffset()) + ": " +
                        rapidjson::GetParseError_En(document.GetParseError()));
        return nullptr;
    }
    const Value* format = json::Find(document, "format");
    const Value* version = json::Find(document, "version");
    // Checked before the version, so that unrelated JSON is reported as no catalog rather than as
    // an unsupported version.
    if (format == nullptr || !format->IsString() || std::string_view(format->GetString()) != kFormatName) {
        Fail(error, "not a content catalog (\"format\" is not \"" + std::string(kFormatName) + "\")");
        return nullptr;
    }
    // Only the exact version is accepted; older and newer ones are both refused.
    if (version == nullptr || !version->IsInt() || version->GetInt() != kFormatVersion) {
        Fail(error, "unsupported catalog version");
        return nullptr;
    }
    const Value* list = json::Find(document, "entries");
    if (list == nullptr || !list->IsArray()) {
        Fail(error, "missing \"entries\" array");
        return nullptr;
    }
    // Tested before the entry list is allocated.
    if (list->Size() > kMaxEntries) {
        Fail(error, "more than " + std::to_string(kMaxEntries) + " entries");
        return nullptr;
    }
    // Sized once so that index i means the same entry in the JSON array, in this list and in
    // Builder's tables.
    std::vector<Entry> entries(list->Size());
    for (rapidjson::SizeType i = 0; i < list->Size(); ++i) {
        const Value& json = (*list)[i];
        Entry& entry = entries[i];
        const std::string where = Where(i);
        if (!json.IsObject()) {
            Fail(error, where + ": expected an object");
            return nullptr;
        }
        // The chain stops at the first reader that fails, so the error describes the first problem
        // found in the entry.
        if (!ReadText(json, "internalId", entry.internalId, error, where) ||
            !ReadText(json, "provider", entry.providerId, error, where) ||
            !ReadType(json, entry.type, error, where) ||
            !ReadKeys(json, "keys", true, entry.keys, error, where) ||
            !ReadKeys(json, "dependencies", false, entry.dependencies, error, where))
            return nullptr;
        // ReadText accepts an empty string, so the provider needs its own test; an empty internal
        // id passes.
        if (entry.providerId.empty()) {
            Fail(error, where + ": empty provider");
            return nullptr;
        }
    }
    Builder builder(entries);
    if (!builder.Build(error)) return nullptr;
    return builder.Map(locatorId);
}

// Throws std::invalid_argument for an entry without keys or type and for a key the format cannot
// hold. Dependencies are not resolved here: one that matches no entry is reported only when the
// text is read.
std::string ContentCatalog::Write(const std::vector<CatalogEntry>& entries) {
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    // The name is referenced without a copy, which works because kFormatName is a constant that
    // outlives the document.
    document.AddMember("format", rapidjson::StringRef(kFormatName.data(), kFormatName.size()), allocator);
    document.AddMember("version", kFormatVersion, allocator);
    Value list(rapidjson::kArrayType);
    for (const CatalogEntry& entry : entries) {
        if (entry.keys.empty()) throw std::invalid_argument("an entry without keys: " + entry.internalId);
        if (entry.resourceType == nullptr)
            throw std::invalid_argument("an entry without a type: " + entry.internalId);
        Value item(rapidjson::kObjectType);
        item.AddMember("internalId", json::Converter<std::string>::Write(entry.internalId, allocator),
                       allocator);
        item.AddMember("provider", json::Converter<std::string>::Write(entry.providerId, allocator),
                       allocator);
        Value type(rapidjson::kObjectType);
        type.AddMember("assembly",
                       json::Converter<std::string>::Write(entry.resourceType->AssemblyName(), allocator),
                       allocator);
        type.AddMember("name", json::Converter<std::string>::Write(entry.resourceType->FullName(), allocator),
                       allocator);
        // AddMember and PushBack move their value and leave null behind, so each object must be
        // complete before it is added to its parent.
        item.AddMember("type", type, allocator);
        Value keys(rapidjson::kArrayType);
        for (const ResourceKey& key : entry.keys) keys.PushBack(KeyValue(key, allocator), allocator);
        item.AddMember("keys", keys, allocator);
        // Left out when empty; ReadKeys treats the missing member as no dependencies.
        if (!entry.dependencies.empty()) {
            Value dependencies(rapidjson::kArrayType);
            for (const ResourceKey& key : entry.dependencies)
                dependencies.PushBack(KeyValue(key, allocator), allocator);
            item.AddMember("dependencies", dependencies, allocator);
        }
        list.PushBack(item, allocator);
    }
    document.AddMember("entries", list, allocator);
    return json::Stringify(document);
}

// Execute calls shared_from_this, so the operation must be owned by a shared_ptr, and the handle
// is taken before Start so that it is held when it begins. With autoRelease the operation releases
// itself once complete, so the result should be taken in a completion callback.
OperationHandle LoadContentCatalogAsync(const std::string& path, bool autoRelease) {
    auto operation = std::make_shared<ContentCatalogOperation>(path, autoRelease);
    const OperationHandle handle(operation);
    operation->Start();
    return handle;
}

}  // namespace engine
