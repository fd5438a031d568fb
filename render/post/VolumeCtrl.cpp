/*
 * Switches and tunes the radial blur of one held volume by writing to the component in its
 * profile. Init chooses the volume, RadialBlur_Init activates the component, and the update calls
 * then feed it values.
 */
#include "render/post/VolumeCtrl.h"

#include <string>

#include "render/post/AdditionalVolumeComponents.h"

namespace QV::NR {

const std::shared_ptr<VolumeCtrl>& VolumeCtrl::Instance() {
    // Held through a pointer that is never deleted, so no destructor runs at exit and the
    // reference stays valid.
    static auto* instance = new std::shared_ptr<VolumeCtrl>(std::make_shared<VolumeCtrl>());
    return *instance;
}

void VolumeCtrl::Init(engine::Volume* volume) {
    if (m_Volume.Get() == volume) return;
    // Must precede the assignment, because it reaches the old component through m_Volume.
    RadialBlur_UnInit();
    m_Volume = volume;
}

engine::VolumeComponent* VolumeCtrl::radialBlur() {
    engine::Volume* volume = m_Volume.Get();
    if (volume == nullptr || !volume->profile) return nullptr;
    engine::VolumeComponent* component = nullptr;
    if (!volume->profile->TryGet(AdditionalRadialBlur::kTypeName, component))
        component = &volume->profile->Add(std::string(AdditionalRadialBlur::kTypeName), false);
    // Repeated on each lookup, so an override a script turned off comes back.
    for (const char* name : {"layerCount", "layerDist", "blurCenter"})
        component->Parameter(name).overrideState = true;
    return component;
}

void VolumeCtrl::RadialBlur_Init() {
    // The count may still be 1 after an earlier switch-off, so nothing blurs until a larger one is
    // set.
    if (engine::VolumeComponent* c = radialBlur()) c->active = true;
}

void VolumeCtrl::RadialBlur_UnInit() {
    engine::VolumeComponent* c = radialBlur();
    if (c == nullptr) return;
    c->active = false;
    c->Parameter("layerCount").SetInt(0);
    c->Parameter("layerDist").SetFloat(0.0f);
}

void VolumeCtrl::RadialBlur_UpdateLayerCount(int layerCount) {
    engine::VolumeComponent* c = radialBlur();
    if (c != nullptr && c->active) c->Parameter("layerCount").SetInt(layerCount);
}

void VolumeCtrl::RadialBlur_UpdateLayerDis(float dist) {
    engine::VolumeComponent* c = radialBlur();
    if (c != nullptr && c->active) c->Parameter("layerDist").SetFloat(dist);
}

void VolumeCtrl::RadiaBlur_UpdateBlurCenter(float x, float y) {
    if (engine::VolumeComponent* c = radialBlur())
        c->Parameter("blurCenter").SetVector(glm::vec4(x, y, 0.0f, 0.0f));
}

}  // namespace QV::NR
