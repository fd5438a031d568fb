/*
 * Applies a trick's display settings to its node: mesh and material, animation state, and which
 * listed object is active. Components are looked up on the node when needed, and only the animator
 * is remembered between calls. Bad indices and a missing animator are logged and leave the node
 * unchanged.
 */
#include "map/grid/GeneralTrick.h"

#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Node.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Rendering.h"
#include "frame/log/QVLog.h"

namespace QV::TMapEdit {

void GeneralTrick::SetMash(int index) {
    if (index < 0 || index >= static_cast<int>(meshes.size())) {
        QVLog::LogError("Index :" + std::to_string(index) + " meshes List error! check meshes setting!");
        return;
    }
    // Both lists are checked before either component is touched, so mesh and material change
    // together: with 3 meshes and 2 materials, index 2 stops here with the old mesh still in
    // place.
    if (index >= static_cast<int>(materials.size())) {
        QVLog::LogError("Index :" + std::to_string(index) +
                        " materials List error! check materials setting!");
        return;
    }
    // A node without the filter or the renderer keeps what it has of the two.
    if (auto* filter = GetNode()->GetComponent<engine::MeshFilter>())
        filter->SetSharedMesh(meshes[static_cast<size_t>(index)].Get());
    if (auto* renderer = GetNode()->GetComponent<engine::MeshRenderer>())
        renderer->SetSharedMaterial(materials[static_cast<size_t>(index)].Get());
}

// A failed lookup isn't remembered: each call searches and logs again, so an animator added later
// is still found.
engine::Animator* GeneralTrick::GetAnimator() {
    if (!animator_) animator_ = GetNode()->GetComponent<engine::Animator>();
    if (!animator_) QVLog::LogError("PlayAnimation Error Not Animator Component!");
    return animator_.Get();
}

void GeneralTrick::PlayAnimation(const std::string& name, float normalizedTime) {
    if (engine::Animator* animator = GetAnimator()) animator->Play(name, 0, normalizedTime);
}

void GeneralTrick::DisplayChildByIndex(int index) {
    for (size_t i = 0; i < activeGameObjects.size(); ++i)
        if (engine::Node* node = activeGameObjects[i].Get()) node->SetActive(static_cast<int>(i) == index);
}

// Takes the base trick's entries first and appends its own type number at the end.
ExportDictionary GeneralTrick::Export() const {
    ExportDictionary out = TrickBase::Export();
    out.emplace_back("generalTrickType", ExportValue{ExportValue::Kind::Int, generalTrickType, false, {}});
    return out;
}

}  // namespace QV::TMapEdit
