/*
 * Connects the rendering library to the engine at start-up. Components, volume components and
 * renderer features are registered by name first, then the map's hooks, the pipeline host and the
 * script classes are put in place. Only after that is the optional pipeline setting read and its
 * quality levels loaded, so the names that pipeline data may refer to already exist.
 */
#include "render/InstallRender.h"

#include "engine/content/ComponentRegistry.h"
#include "engine/content/PackageSettings.h"
#include "engine/content/Resources.h"
#include "engine/core/Asset.h"
#include "engine/render/PipelineHost.h"
#include "frame/base/FrameHooks.h"
#include "map/support/MapRenderHooks.h"
#include "render/lighting/OptimizeShadowMapFeature.h"
#include "render/lighting/PCSSShadowMapFeature.h"
#include "render/lighting/PlanarProjectedShadowFeature.h"
#include "render/lighting/ShadowMapVirtualCamera.h"
#include "render/lighting/VSMShadowMapFeature.h"
#include "render/post/AdditionalPostProcessRendererFeature.h"
#include "render/post/AdditionalVolumeComponents.h"
#include "render/wrap_Render.h"

namespace QV {

// Each string is the key for its feature type, separate from the C++ class name. Renaming a class
// leaves existing data working as long as the string stays.
void InstallRenderFeatures() {
    engine::RendererFeatureRegistry::Register<NR::VSMShadowMapFeature>("VSMShadowMapFeature");
    engine::RendererFeatureRegistry::Register<NR::OptimizeShadowMapFeature>("OptimizeShadowMapFeature");
    engine::RendererFeatureRegistry::Register<NR::PCSSShadowMapFeature>("PCSSShadowMapFeature");
    engine::RendererFeatureRegistry::Register<NR::PlanarProjectedShadowFeature>(
        "PlanarProjectedShadowFeature");
    engine::RendererFeatureRegistry::Register<NR::AdditionalPostProcessRendererFeature>(
        "AdditionalPostProcessRendererFeature");
}

// Fills in function slots so that map code can drive the light camera and bloom through engine
// base types, without depending on the render classes.
void InstallRenderHooks() {
    auto& hooks = TMapEdit::MapRenderHooks::Current();
    // A null pointer or a component of another type casts to null, which clears the current
    // instance. The planar shadow pass then finds no camera and is not enqueued.
    hooks.setCurrentLightCamera = [](engine::Component* lightCamera) {
        NR::ShadowMapVirtualCamera::SetCurrentInstance(
            dynamic_cast<NR::ShadowMapVirtualCamera*>(lightCamera));
    };
    // Components of another type are ignored.
    hooks.setLightCameraActive = [](engine::Component& lightCamera, bool active) {
        if (auto* camera = dynamic_cast<NR::ShadowMapVirtualCamera*>(&lightCamera))
            camera->SetEnabled(active);
    };
    // Gives null when the volume has no profile or the profile has no layered bloom, so callers
    // must check the result.
    hooks.bloomLut = [](engine::Volume& volume) -> engine::VolumeParameter* {
        engine::VolumeComponent* bloom =
            volume.profile ? volume.profile->Get(NR::AdditionalBloomLayered::kTypeName) : nullptr;
        return bloom != nullptr ? &bloom->Parameter("lutTexture") : nullptr;
    };
}

// Returns false only for a pipeline setting that is present but cannot be read or loaded. The
// registrations made before that point stay in place.
bool InstallRender(const engine::PackageSettings& settings, std::string* error) {
    engine::ComponentRegistry::Register<NR::ShadowMapVirtualCamera>("ShadowMapVirtualCamera");
    NR::RegisterAdditionalVolumeComponents();
    InstallRenderFeatures();
    InstallRenderHooks();
    engine::PipelineHost::Install();
    FrameHooks::Current().AddScriptClasses(&RegisterRenderScriptClasses);
    // "render.pipeline": the built-in text resource holding the pipeline assets of the quality levels.
    std::string pipeline;
    // The setting is optional: without it, start-up succeeds and no levels are loaded here.
    if (!settings.Has("render.pipeline")) return true;
    if (!settings.ReadString("render.pipeline", pipeline, error)) return false;
    const engine::Ref<engine::Asset> text = engine::Resources::LoadText(pipeline);
    std::string why;
    // The order of the test matters, since the text is used only once it is known to exist. The
    // message then gives the loader's reason, or the missing resource's name when there was no
    // text.
    if (!text || !engine::PipelineAsset::LoadLevels(text->Text(), &why)) {
        if (error != nullptr)
            *error =
                "Setting \"render.pipeline\": " + (text ? why : "no text resource named '" + pipeline + "'");
        return false;
    }
    return true;
}

}  // namespace QV
