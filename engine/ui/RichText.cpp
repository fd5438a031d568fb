/*
 * Chooses the material a text is drawn with, own copy before shared before the base's, and mirrors
 * an input field's text into its label while showing the placeholder only for empty text.
 */
#include "engine/ui/RichText.h"

#include "engine/core/Node.h"

namespace engine {

void RichText::SetFontSharedMaterial(Material* material) {
    sharedMaterial_ = material;
    ownMaterial_.reset();
    SetMaterialDirty();
}

Material* RichText::FontMaterial() {
    if (ownMaterial_ == nullptr) {
        const Material* shared = sharedMaterial_.Get();
        if (shared == nullptr) return nullptr;
        // Later calls return this same copy until one of the material setters drops or replaces
        // it.
        ownMaterial_ = std::make_unique<Material>(*shared);
        ownMaterial_->SetName(shared->Name() + " (Instance)");
        SetMaterialDirty();
    }
    return ownMaterial_.get();
}

void RichText::SetFontMaterial(Material* material) {
    if (material == nullptr) {
        // The shared material is untouched, so GetMaterial falls back to it.
        ownMaterial_.reset();
    } else {
        // The new copy is built before the old one is freed, so material may be the current own
        // copy.
        ownMaterial_ = std::make_unique<Material>(*material);
    }
    SetMaterialDirty();
}

Material* RichText::GetMaterial() const {
    if (ownMaterial_ != nullptr) return ownMaterial_.get();
    if (Material* shared = sharedMaterial_.Get()) return shared;
    return Graphic::GetMaterial();
}

void RichInputField::OnTextChanged() {
    if (RichText* label = textComponent.Get()) label->SetText(GetText());
    if (Graphic* shown = placeholder.Get())
        if (Node* node = shown->GetNode()) node->SetActive(GetText().empty());
}

}  // namespace engine
