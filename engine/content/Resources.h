#pragma once
// Built-in resources: files of the package's "resources/" folder, loaded by name and cached by name.
//
//   "<name>.asset.json"     data asset {"type": "<TypeName>", "fields": {...}}   LoadDataAsset, LoadData<T>
//   "<name>.txt", ".bytes"  text asset (type "text")                            LoadText
//   "<name>.template.json"  object template                                     LoadTemplate
//   "<name>.material"       material; the file holds its shader's name          LoadMaterial
//
// Names are relative paths without extension and may contain folders ("startup/startup_page"); "..", ".",
// empty steps, backslashes and absolute names are refused. A missing or refused resource gives empty and logs
// a warning. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/content/JsonSerializer.h"
#include "engine/core/Asset.h"
#include "engine/core/Describe.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"

namespace engine {

class Material;
class Template;

// A load of a built-in template under way; done on a later frame, with the template or none.
struct ResourceRequest {
    bool isDone = false;
    Ref<Template> asset;
};

class Resources {
  public:
    // A data asset whose stored type is typeName; its bytes are the JSON object of its fields.
    static Ref<Asset> LoadDataAsset(std::string_view name, std::string_view typeName);
    // A data asset read into a described record whose type name (as described) matches the stored one.
    template <typename T>
    requires IsDescribed<T>
    static std::optional<T> LoadData(std::string_view name) {
        const Ref<Asset> asset = LoadDataAsset(name, Describe<T>::Name());
        if (!asset) return std::nullopt;
        T value{};
        std::string error;
        if (!JsonSerializer::FromJson(asset->Text(), value, &error)) {
            Log::Warning("Resources: data asset '" + std::string(name) + "' does not fit " +
                         Describe<T>::Name() + ": " + error);
            return std::nullopt;
        }
        return value;
    }
    static Ref<Asset> LoadText(std::string_view name);
    static Ref<Material> LoadMaterial(std::string_view name);
    // A template that names an unregistered component type (or has a misfitting field) fails to load.
    static Ref<Template> LoadTemplate(std::string_view name);
    // The same, finished by the frame loop's queue on a later frame.
    static std::shared_ptr<ResourceRequest> LoadTemplateAsync(std::string_view name);

    // Every loaded resource is dropped; Refs to them read empty.
    static void UnloadAll();

    // A relative name that stays inside its folder.
    static bool IsValidName(std::string_view name);
};

}  // namespace engine
