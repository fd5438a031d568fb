#pragma once
// The saved reference to one script of a per-object script component: a text asset, a name, or both.

#include <string>
#include <utility>

#include "engine/core/Asset.h"
#include "engine/core/Object.h"

namespace QV::UIFramework {

enum class ScriptReferenceType { TextAsset = 0, ManualName = 1, Filename = 2 };

class ScriptReference {
  public:
    ScriptReference() = default;
    ScriptReference(ScriptReferenceType type, engine::Ref<engine::Asset> text, std::string filename)
        : text_(std::move(text)), filename_(std::move(filename)), type_(type) {}

    ScriptReferenceType Type() const { return type_; }
    // Empty when the type does not use it, or once the asset was unloaded.
    const engine::Ref<engine::Asset>& Text() const { return text_; }
    const std::string& Filename() const { return filename_; }

    // Keeps only what the type uses: Filename drops the text asset, TextAsset the file name; ManualName keeps
    // both.
    void Clear();

    // The serializer's moments: a saved or loaded reference never carries what its type ignores.
    void OnBeforeSerialize() { Clear(); }
    void OnAfterDeserialize() { Clear(); }

  private:
    engine::Ref<engine::Asset> text_;
    std::string filename_;
    ScriptReferenceType type_ = ScriptReferenceType::TextAsset;
};

}  // namespace QV::UIFramework
