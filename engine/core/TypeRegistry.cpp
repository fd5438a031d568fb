/*
 * Keeps one process-wide table of runtime types and answers lookups by name, by element type and
 * by live object. The table is built on first use with the engine's types and default mappings
 * already in it, so a lookup cannot see it half filled. Register, MapClass and MapAssetType add to
 * it under one mutex, which the lookups take too; EngineTypes reads fixed pointers without it.
 * Types are not freed, so a returned pointer stays valid, and two types can be compared by
 * address.
 */
#include "engine/core/TypeRegistry.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/core/Asset.h"
#include "engine/core/HashCode.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"

namespace engine {

namespace {

constexpr std::string_view kEngineAssembly = "engine";

struct Registry {
    std::mutex mutex;
    std::deque<Type*> owned;                                   // guarded by mutex; never freed
    std::unordered_map<std::string, Type*> byName;             // assembly '\n' full name; guarded by mutex
    std::map<std::string, int, std::less<>> assemblies;        // type count per assembly; guarded by mutex
    std::unordered_map<const Type*, const Type*> arrays;       // guarded by mutex
    std::unordered_map<const Type*, const Type*> lists;        // guarded by mutex
    std::unordered_map<std::type_index, const Type*> classes;  // guarded by mutex
    std::unordered_map<std::string, const Type*> assetTypes;   // guarded by mutex
    const Type* object = nullptr;
    const Type* asset = nullptr;
    const Type* textAsset = nullptr;
    const Type* sprite = nullptr;
    const Type* templateType = nullptr;
    const Type* node = nullptr;
    const Type* bundle = nullptr;
    const Type* sceneInstance = nullptr;
    const Type* bundleResource = nullptr;
};

Registry& MakeRegistry();

// A function-local static is initialised once even when several threads arrive together, so
// MakeRegistry needs no lock. Holding a reference to a heap object means no destructor runs at
// exit, and late callers still find the table.
Registry& State() {
    static Registry& registry = MakeRegistry();  // types live for the process
    return registry;
}

}  // namespace

// The hash reads the member fullName_, since the parameter has been moved from by then. That works
// because hashCode_ is declared after fullName_ and members are initialised in declaration order.
Type::Type(std::string assembly, std::string fullName, const Type* base, Kind kind, const Type* element,
           KeyFactory keyFactory)
    : assembly_(std::move(assembly)),
      fullName_(std::move(fullName)),
      base_(base),
      kind_(kind),
      element_(element),
      keyFactory_(std::move(keyFactory)),
      hashCode_(StringHashCode(fullName_)) {}

bool Type::IsAssignableFrom(const Type* other) const {
    if (other == nullptr) return false;
    if (base_ == nullptr && kind_ == Kind::Plain) return true;  // engine.Object
    // Arrays follow their elements, one level per call: Asset[] accepts Sprite[], while Sprite[]
    // refuses Asset[].
    if (kind_ == Kind::Array)
        return other->kind_ == Kind::Array && element_->IsAssignableFrom(other->element_);
    // Lists match by identity alone, so a list of Asset refuses a list of Sprite. Comparing
    // addresses is enough because ListOf makes one type per element.
    if (kind_ == Kind::List) return other == this;
    for (const Type* t = other; t != nullptr; t = t->base_)
        if (t == this) return true;
    return false;
}

// Kind is private to Type, so callers pass two flags instead; array wins if both are set. The
// caller must put the result in Registry::owned.
Type* TypeRegistry::Make(std::string assembly, std::string fullName, const Type* base, bool array, bool list,
                         const Type* element, Type::KeyFactory keyFactory) {
    const Type::Kind kind = array ? Type::Kind::Array : list ? Type::Kind::List : Type::Kind::Plain;
    return new Type(std::move(assembly), std::move(fullName), base, kind, element, std::move(keyFactory));
}

// Being a friend of TypeRegistry, this lets the file-local RegisterLocked reach the private Make.
struct TypeRegistryAccess {
    static Type* Make(std::string assembly, std::string fullName, const Type* base, bool array, bool list,
                      const Type* element, Type::KeyFactory keyFactory) {
        return TypeRegistry::Make(std::move(assembly), std::move(fullName), base, array, list, element,
                                  std::move(keyFactory));
    }
};

namespace {

// The newline keeps the two parts apart: without it, "ab" with "c" and "a" with "bc" would give
// the same key.
std::string NameKey(std::string_view assembly, std::string_view fullName) {
    std::string key;
    key.reserve(assembly.size() + 1 + fullName.size());
    key.append(assembly).append(1, '\n').append(fullName);
    return key;
}

// Caller holds the registry's mutex (or is the one-time set-up).
const Type* RegisterLocked(Registry& r, std::string assembly, std::string fullName, const Type* base,
                           Type::KeyFactory keyFactory) {
    // Built first, because fullName is moved away below.
    std::string key = NameKey(assembly, fullName);
    auto it = r.byName.find(key);
    if (it != r.byName.end()) {
        // A repeated registration keeps the first type, and the key factory passed this time is
        // dropped.
        if (it->second->BaseType() == base) return it->second;
        return nullptr;
    }
    // The assembly is copied here because the count below still needs it.
    Type* type = TypeRegistryAccess::Make(assembly, std::move(fullName), base, false, false, nullptr,
                                          std::move(keyFactory));
    r.owned.push_back(type);
    r.byName.emplace(std::move(key), type);
    ++r.assemblies[std::move(assembly)];
    return type;
}

Registry& MakeRegistry() {
    auto* r = new Registry();
    // Runs without the lock: the registry has not yet been handed out, as State is still
    // initialising. Each base must be added before the types deriving from it, since its pointer
    // is passed in.
    auto add = [r](std::string name, const Type* base) {
        return RegisterLocked(*r, std::string(kEngineAssembly), std::move(name), base, {});
    };
    r->object = add("engine.Object", nullptr);
    r->asset = add("engine.Asset", r->object);
    r->textAsset = add("engine.TextAsset", r->asset);
    r->sprite = add("engine.Sprite", r->asset);
    r->templateType = add("engine.Template", r->asset);
    r->node = add("engine.Node", r->object);
    r->bundle = add("engine.Bundle", r->object);
    r->sceneInstance = add("engine.SceneInstance", r->object);
    r->bundleResource = add("engine.IAssetBundleResource", r->object);
    r->classes.emplace(std::type_index(typeid(engine::Object)), r->object);
    r->classes.emplace(std::type_index(typeid(engine::Asset)), r->asset);
    r->classes.emplace(std::type_index(typeid(engine::Node)), r->node);
    r->assetTypes.emplace("text", r->textAsset);
    r->assetTypes.emplace("sprite", r->sprite);
    r->assetTypes.emplace("template", r->templateType);
    return *r;
}

}  // namespace

const Type* TypeRegistry::Register(std::string assembly, std::string fullName, const Type* base,
                                   Type::KeyFactory keyFactory) {
    Registry& r = State();
    if (base == nullptr) base = r.object;
    // Both names are copied for the error text, as the originals are moved into RegisterLocked.
    const std::string name = fullName;
    const std::string owner = assembly;
    const Type* type = nullptr;
    {
        // The lock ends with this block, before anything is logged: the mutex is not recursive, so
        // a log handler calling back into the registry would otherwise block on it.
        std::lock_guard lock(r.mutex);
        type = RegisterLocked(r, std::move(assembly), std::move(fullName), base, std::move(keyFactory));
    }
    if (type == nullptr)
        Log::Error("TypeRegistry: type '" + name + "' of assembly '" + owner +
                   "' is already registered with another base type");
    return type;
}

void TypeRegistry::MapClass(std::type_index cls, const Type* type) {
    Registry& r = State();
    std::lock_guard lock(r.mutex);
    // A later mapping replaces an earlier one, the built-in ones included.
    r.classes[cls] = type;
}

void TypeRegistry::MapAssetType(std::string storedTypeName, const Type* type) {
    Registry& r = State();
    std::lock_guard lock(r.mutex);
    r.assetTypes[std::move(storedTypeName)] = type;
}

bool TypeRegistry::HasAssembly(std::string_view assembly) {
    Registry& r = State();
    std::lock_guard lock(r.mutex);
    // The map's transparent comparison lets a string_view be looked up without building a string.
    return r.assemblies.find(assembly) != r.assemblies.end();
}

const Type* TypeRegistry::Find(std::string_view assembly, std::string_view fullName) {
    Registry& r = State();
    std::lock_guard lock(r.mutex);
    auto it = r.byName.find(NameKey(assembly, fullName));
    return it == r.byName.end() ? nullptr : it->second;
}

const Type* TypeRegistry::ArrayOf(const Type* element) {
    if (element == nullptr) return nullptr;
    Registry& r = State();
    std::lock_guard lock(r.mutex);
    // Indexing inserts a null slot on first request, and null marks the type as still to be made.
    // Calling ArrayOf on its own result nests: "engine.Sprite[]" becomes "engine.Sprite[][]".
    const Type*& slot = r.arrays[element];
    if (slot == nullptr) {
        Type* type =
            Make(element->AssemblyName(), element->FullName() + "[]", r.object, true, false, element, {});
        r.owned.push_back(type);
        slot = type;
    }
    return slot;
}

const Type* TypeRegistry::ListOf(const Type* element) {
    if (element == nullptr) return nullptr;
    Registry& r = State();
    std::lock_guard lock(r.mutex);
    const Type*& slot = r.lists[element];
    if (slot == nullptr) {
        // A list type belongs to the engine assembly whatever its element's assembly is; an array
        // type takes its element's.
        Type* type = Make(std::string(kEngineAssembly), "engine.List<" + element->FullName() + ">", r.object,
                          false, true, element, {});
        r.owned.push_back(type);
        slot = type;
    }
    return slot;
}

// Assets are told apart by stored type name, as many kinds can share one C++ class; an unmapped
// name falls back to engine.Asset. Other objects are looked up by exact dynamic class, so an
// unmapped subclass of Node gives engine.Object, not engine.Node.
const Type* TypeRegistry::TypeOf(const Object* object) {
    if (object == nullptr) return nullptr;
    Registry& r = State();
    std::lock_guard lock(r.mutex);
    if (const auto* asset = dynamic_cast<const Asset*>(object)) {
        auto it = r.assetTypes.find(asset->TypeName());
        return it == r.assetTypes.end() ? r.asset : it->second;
    }
    auto it = r.classes.find(std::type_index(typeid(*object)));
    return it == r.classes.end() ? r.object : it->second;
}

// These getters take no lock: the pointers are written during set-up, before State first returns,
// and stay unchanged afterwards.
const Type* EngineTypes::Object() {
    return State().object;
}
const Type* EngineTypes::Asset() {
    return State().asset;
}
const Type* EngineTypes::TextAsset() {
    return State().textAsset;
}
const Type* EngineTypes::Sprite() {
    return State().sprite;
}
const Type* EngineTypes::Template() {
    return State().templateType;
}
const Type* EngineTypes::Node() {
    return State().node;
}
const Type* EngineTypes::Bundle() {
    return State().bundle;
}
const Type* EngineTypes::SceneInstance() {
    return State().sceneInstance;
}
const Type* EngineTypes::AssetBundleResource() {
    return State().bundleResource;
}

}  // namespace engine
