#pragma once
// The runtime type registry: types named by an assembly and a full type name, with single inheritance, made
// array and list types, and the type of a live engine object. Catalogs name types by these two texts;
// requests for assets carry a type and get only what is assignable to it.
//
// The engine's own types are registered under the assembly "engine" as "engine.<Class>" (EngineTypes below).
// A bundle asset's type follows its stored type name ("text" is engine.TextAsset, and so on); objects of a
// class mapped with MapClass have that type; everything else is engine.Object. Register types on the main
// thread at start-up; lookups may run anywhere afterwards.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

namespace engine {

class Object;
class CustomKey;

class Type {
  public:
    // Makes a key object of this type from its JSON text; false with error when the text does not fit.
    // Only types that have one can be read back as catalog keys of kind JsonObject.
    using KeyFactory =
        std::function<std::shared_ptr<const CustomKey>(std::string_view json, std::string* error)>;

    const std::string& AssemblyName() const { return assembly_; }
    const std::string& FullName() const { return fullName_; }
    // Null for engine.Object only; array and list types derive from engine.Object.
    const Type* BaseType() const { return base_; }
    bool IsArray() const { return kind_ == Kind::Array; }
    bool IsList() const { return kind_ == Kind::List; }
    // The element type of an array or list type; null otherwise.
    const Type* ElementType() const { return element_; }
    const KeyFactory& JsonKeyFactory() const { return keyFactory_; }

    // True when a value of type other may stand where this type is asked for: the same type, a type derived
    // from it, or (arrays) an array of assignable elements. Everything is assignable to engine.Object.
    bool IsAssignableFrom(const Type* other) const;
    // The runtime hash: the string hash of the full name.
    int32_t HashCode() const { return hashCode_; }

    Type(const Type&) = delete;
    Type& operator=(const Type&) = delete;

  private:
    friend class TypeRegistry;
    enum class Kind { Plain, Array, List };
    Type(std::string assembly, std::string fullName, const Type* base, Kind kind, const Type* element,
         KeyFactory keyFactory);

    std::string assembly_;
    std::string fullName_;
    const Type* base_;
    Kind kind_;
    const Type* element_;
    KeyFactory keyFactory_;
    int32_t hashCode_;
};

class TypeRegistry {
  public:
    // Registers a type under (assembly, fullName), derived from base (engine.Object when null). Registering
    // the same name again with the same base gives the existing type; another base is refused (null, logged).
    static const Type* Register(std::string assembly, std::string fullName, const Type* base = nullptr,
                                Type::KeyFactory keyFactory = {});
    // Objects of this exact C++ class report type (TypeOf).
    static void MapClass(std::type_index cls, const Type* type);
    // Bundle assets stored with this type name report type.
    static void MapAssetType(std::string storedTypeName, const Type* type);

    // True when at least one type is registered under that assembly.
    static bool HasAssembly(std::string_view assembly);
    // Null when nothing is registered under that name (array and list types are not found by name).
    static const Type* Find(std::string_view assembly, std::string_view fullName);
    // "<element>[]" and "engine.List<<element>>", made once per element type.
    static const Type* ArrayOf(const Type* element);
    static const Type* ListOf(const Type* element);

    // The type of a live object (see above); null for null.
    static const Type* TypeOf(const Object* object);

  private:
    friend struct TypeRegistryAccess;
    static Type* Make(std::string assembly, std::string fullName, const Type* base, bool array, bool list,
                      const Type* element, Type::KeyFactory keyFactory);
};

// The engine's own types.
struct EngineTypes {
    static const Type* Object();               // engine.Object: the generic object type
    static const Type* Asset();                // engine.Asset: a bundle or resource asset of no finer type
    static const Type* TextAsset();            // engine.TextAsset: assets stored as "text"
    static const Type* Sprite();               // engine.Sprite: assets stored as "sprite"
    static const Type* Template();             // engine.Template: assets stored as "template"
    static const Type* Node();                 // engine.Node
    static const Type* Bundle();               // engine.Bundle
    static const Type* SceneInstance();        // engine.SceneInstance: what scene loads yield
    static const Type* AssetBundleResource();  // engine.IAssetBundleResource: what bundle loads yield
};

}  // namespace engine
