#pragma once
// A loaded asset: a named, typed engine object holding its bytes. Bundles and the built-in resources make
// them; code holds Ref<Asset>, which reads empty once the asset was unloaded with destruction.

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Object.h"

namespace engine {

class Asset : public Object {
  public:
    Asset(std::string name, std::string typeName, std::string bytes)
        : Object(std::move(name)), typeName_(std::move(typeName)), bytes_(std::move(bytes)) {}

    // The asset's type as stored ("text", "bytes", "template", a data type name, ...).
    const std::string& TypeName() const { return typeName_; }
    const std::string& Bytes() const { return bytes_; }
    std::string_view Text() const { return bytes_; }

    // Every Ref to this asset reads empty from now on; the owner frees the memory when it drops it.
    void DestroyAsset() { MarkDestroyed(); }

  private:
    std::string typeName_;
    std::string bytes_;
};

using AssetPtr = std::shared_ptr<Asset>;

}  // namespace engine
