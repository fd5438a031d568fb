/*
 * Parses settings text into a JSON tree and answers typed reads from it. A settings object is a
 * view: a shared tree, one object node inside it and the prefix that names its keys. A read looks
 * its key up through Find, checks the kind and writes to the caller's variable only once
 * everything has passed. Overlay merges into a new tree and then moves this object onto it, so
 * trees already shared with other views stay as they were.
 */
#include "engine/content/PackageSettings.h"

#include <cmath>
#include <utility>

#include "engine/content/JsonSerializer.h"
#include "engine/content/detail/SettingsTree.h"

namespace engine {

namespace {

constexpr const char* kNotAnObject = "the settings are not a JSON object";

// The header keeps nodes untyped so that it needs no rapidjson type. The node must belong to a
// tree that is still held.
const json::Value& JsonAt(const void* node) {
    return *static_cast<const json::Value*>(node);
}

std::shared_ptr<const detail::SettingsTree> EmptyTree() {
    // Made once and never deleted, so a default settings object inside another static still works
    // while the process exits.
    static const auto* empty = [] {
        auto tree = std::make_shared<detail::SettingsTree>();
        // A new rapidjson document is null, while lookups need an object to search.
        tree->document.SetObject();
        return new std::shared_ptr<const detail::SettingsTree>(std::move(tree));
    }();
    return *empty;
}

// Keys of `over` replace those of `into`; where both hold an object, key by key.
void Merge(json::Value& into, const json::Value& over, json::Allocator& allocator) {
    // With {"a":{"x":1,"y":2}} in `into` and {"a":{"y":3},"b":4} in `over`, "a" is an object on
    // both sides, so only its "y" changes, and "b" is added: {"a":{"x":1,"y":3},"b":4}.
    for (auto member = over.MemberBegin(); member != over.MemberEnd(); ++member) {
        const auto existing = into.FindMember(member->name);
        if (existing == into.MemberEnd()) {
            // Name and value are copied with the target's allocator, because the memory of `over`
            // goes away with its own document.
            into.AddMember(json::Value(member->name, allocator), json::Value(member->value, allocator),
                           allocator);
        } else if (existing->value.IsObject() && member->value.IsObject()) {
            Merge(existing->value, member->value, allocator);
        } else {
            // Lists are replaced whole, not joined, and so are values whose kinds differ. A JSON
            // null is stored as a value; it does not remove the key.
            existing->value.CopyFrom(member->value, allocator);
        }
    }
}

// Returns false so that a refusal fits in one return statement; a caller that wants no text passes
// null.
bool Fail(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
    return false;
}

std::shared_ptr<detail::SettingsTree> ParseObject(std::string_view settingsJson, std::string* error) {
    auto tree = std::make_shared<detail::SettingsTree>();
    // One refusal for any text, without the parser's message: nothing of the text shows.
    if (!json::Parse(settingsJson, tree->document, nullptr) || !tree->document.IsObject()) {
        Fail(error, kNotAnObject);
        return nullptr;
    }
    return tree;
}

}  // namespace

// Points at a real, empty object instead of null, so reads need no special case: each key is
// simply missing.
SettingsObject::SettingsObject() : SettingsObject(EmptyTree(), &EmptyTree()->document, "") {}

SettingsObject::SettingsObject(std::shared_ptr<const detail::SettingsTree> tree, const void* node,
                               std::string prefix)
    : tree_(std::move(tree)), node_(node), prefix_(std::move(prefix)) {}

namespace {

// The member under a key (null when missing) and its full name, which the refusal of its value names.
struct Lookup {
    // Points into the tree, so it is good only while the settings object holds that tree.
    const json::Value* value;
    std::string name;

    // Puts together the key's full name and what was expected, never the value found, which may be
    // a secret.
    bool Refuse(std::string* error, std::string_view what) const {
        return Fail(error, "Setting \"" + name + "\" must be " + std::string(what) + ".");
    }
};

Lookup Find(const void* node, const std::string& prefix, std::string_view key) {
    return Lookup{json::Find(JsonAt(node), key), prefix + std::string(key)};
}

}  // namespace

bool SettingsObject::Has(std::string_view key) const {
    return json::Find(JsonAt(node_), key) != nullptr;
}

bool SettingsObject::ReadString(std::string_view key, std::string& out, std::string* error) const {
    const Lookup found = Find(node_, prefix_, key);
    if (found.value == nullptr) return true;
    if (!found.value->IsString()) return found.Refuse(error, "a text");
    // Assigned with its length, so a text holding a NUL character is not cut there.
    out.assign(found.value->GetString(), found.value->GetStringLength());
    return true;
}

bool SettingsObject::ReadString(std::string_view key, std::string& out, const TextRule& rule,
                                std::string* error) const {
    const Lookup found = Find(node_, prefix_, key);
    if (found.value == nullptr) return true;
    // The kind is checked first, so the rule's function sees only texts. Both failures give the
    // rule's own wording.
    if (!found.value->IsString() ||
        !rule.valid(std::string_view(found.value->GetString(), found.value->GetStringLength())))
        return found.Refuse(error, rule.what);
    out.assign(found.value->GetString(), found.value->GetStringLength());
    return true;
}

bool SettingsObject::ReadInt(std::string_view key, int& out, int min, int max, std::string* error) const {
    const Lookup found = Find(node_, prefix_, key);
    if (found.value == nullptr) return true;
    // Compared as 64-bit numbers before narrowing: 3000000000 passes IsInt64 but exceeds any int
    // `max`, so the cast below cannot lose digits.
    const bool whole =
        found.value->IsInt64() && found.value->GetInt64() >= min && found.value->GetInt64() <= max;
    if (!whole) {
        // The full int range is what the overload without limits passes, so the refusal leaves the
        // limits out. 3000000000 is then refused as not being "a whole number" too.
        if (min == std::numeric_limits<int>::min() && max == std::numeric_limits<int>::max())
            return found.Refuse(error, "a whole number");
        return found.Refuse(error,
                            "a whole number from " + std::to_string(min) + " to " + std::to_string(max));
    }
    out = static_cast<int>(found.value->GetInt64());
    return true;
}

bool SettingsObject::ReadBool(std::string_view key, bool& out, std::string* error) const {
    const Lookup found = Find(node_, prefix_, key);
    if (found.value == nullptr) return true;
    if (!found.value->IsBool()) return found.Refuse(error, "true or false");
    out = found.value->GetBool();
    return true;
}

bool SettingsObject::ReadNumber(std::string_view key, double& out, std::string* error) const {
    const Lookup found = Find(node_, prefix_, key);
    if (found.value == nullptr) return true;
    // IsNumber comes first because GetDouble may only be asked of a number. An integer passes too:
    // 3 reads as 3.0.
    if (!found.value->IsNumber() || !std::isfinite(found.value->GetDouble()))
        return found.Refuse(error, "a number");
    out = found.value->GetDouble();
    return true;
}

bool SettingsObject::ReadStringList(std::string_view key, std::vector<std::string>& out,
                                    std::string* error) const {
    const Lookup found = Find(node_, prefix_, key);
    if (found.value == nullptr) return true;
    if (!found.value->IsArray()) return found.Refuse(error, "a list of texts");
    // Gathered apart from `out`: for ["a", 1] the second item refuses the list and the "a" already
    // taken is dropped. An empty list succeeds and empties `out`.
    std::vector<std::string> items;
    items.reserve(found.value->Size());
    for (const json::Value& item : found.value->GetArray()) {
        if (!item.IsString()) return found.Refuse(error, "a list of texts");
        items.emplace_back(item.GetString(), item.GetStringLength());
    }
    out = std::move(items);
    return true;
}

bool SettingsObject::ReadObject(std::string_view key, SettingsObject& out, std::string* error) const {
    const Lookup found = Find(node_, prefix_, key);
    if (found.value == nullptr) return true;
    if (!found.value->IsObject()) return found.Refuse(error, "an object");
    // Shares the tree, so the nested object may outlive this one. Reading "systemInfo" at the top
    // gives the prefix "systemInfo.", and "processorCount" below it is then named
    // "systemInfo.processorCount".
    out = SettingsObject(tree_, found.value, found.name + ".");
    return true;
}

std::string SettingsObject::Json() const {
    return json::Stringify(JsonAt(node_));
}

std::optional<PackageSettings> PackageSettings::FromJson(std::string_view settingsJson, std::string* error) {
    std::shared_ptr<detail::SettingsTree> tree = ParseObject(settingsJson, error);
    if (tree == nullptr) return std::nullopt;
    // Only the free settings come from the text; the identifier, version, first scene and frame
    // rate keep their defaults.
    PackageSettings settings;
    settings.SetTree(std::move(tree));
    return settings;
}

bool PackageSettings::Overlay(std::string_view settingsJson, std::string* error) {
    std::shared_ptr<detail::SettingsTree> over = ParseObject(settingsJson, error);
    if (over == nullptr) return false;
    // Copies and nested objects handed out earlier may share the current tree, so it is copied and
    // not edited. They go on reading the old values after an overlay.
    auto merged = std::make_shared<detail::SettingsTree>();
    merged->document.CopyFrom(JsonAt(node_), merged->document.GetAllocator());
    Merge(merged->document, over->document, merged->document.GetAllocator());
    SetTree(std::move(merged));
    return true;
}

void PackageSettings::SetTree(std::shared_ptr<const detail::SettingsTree> tree) {
    // The node's address is taken before the move, which leaves `tree` null. Both members must
    // change together, since the node lies inside the tree.
    node_ = &tree->document;
    tree_ = std::move(tree);
    prefix_.clear();
}

}  // namespace engine
