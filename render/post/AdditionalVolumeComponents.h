#pragma once
// The volume components of the additional post stack: each type registers its parameters (kind, default,
// range) with the engine's volume stack, and a typed view reads one component, its own or the camera's
// blend, with the effect's activity rule. Main thread only.

#include <string_view>

#include "engine/render/Lighting.h"

namespace QV::NR {

// The numbers are the engine's.
enum class DepthOfFieldMode { Off = 0, Gaussian = 1, Bokeh = 2 };

class AdditionalVolumeView {
  public:
    explicit AdditionalVolumeView(engine::VolumeComponent& component) : component_(&component) {}
    engine::VolumeComponent& Component() const { return *component_; }
    bool active() const { return component_->active; }
    engine::VolumeParameter& Parameter(std::string_view name) const { return component_->Parameter(name); }
    // False: the effect is skipped for the scene-view camera. A type without the parameter is never skipped.
    bool sceneView() const {
        const engine::VolumeParameter* p = component_->FindParameter("sceneView");
        return p == nullptr || p->BoolValue();
    }

  protected:
    float Float(std::string_view name) const { return Parameter(name).floatValue; }
    int Int(std::string_view name) const { return Parameter(name).IntValue(); }
    bool Bool(std::string_view name) const { return Parameter(name).BoolValue(); }

  private:
    engine::VolumeComponent* component_;
};

#define QV_VOLUME_VIEW(Name, tileCompatible)                \
    static constexpr std::string_view kTypeName = #Name;    \
    static constexpr bool kTileCompatible = tileCompatible; \
    using AdditionalVolumeView::AdditionalVolumeView;       \
    bool IsTileCompatible() const {                         \
        return kTileCompatible;                             \
    }                                                       \
    bool sceneView() const {                                \
        return Bool("sceneView");                           \
    }

class AdditionalBloomLayered : public AdditionalVolumeView {
  public:
    QV_VOLUME_VIEW(AdditionalBloomLayered, false)
    float threshold() const { return Float("threshold"); }
    float intensity() const { return Float("intensity"); }
    float scatter() const { return Float("scatter"); }
    float clamp() const { return Float("clamp"); }
    float textureScale() const { return Float("textureScale"); }
    float contribution() const { return Float("contribution"); }
    // intensity > 0, or else a contribution with a valid lookup texture.
    bool IsActive() const;
    // The lookup texture fits the current pipeline asset's N: N high, N × N wide, not sRGB, two-dimensional.
    bool ValidateLUT() const;
};

class AdditionalCameraEffect : public AdditionalVolumeView {
  public:
    QV_VOLUME_VIEW(AdditionalCameraEffect, true)
    bool IsActive() const { return Bool("sspr") || Bool("sceneGrab") || Bool("copyDepth"); }
};

class AdditionalDepthHeightFog : public AdditionalVolumeView {
  public:
    QV_VOLUME_VIEW(AdditionalDepthHeightFog, false)
    bool IsActive() const { return active() && Parameter("noiseTex").textureValue; }
};

class AdditionalDepthOfField : public AdditionalVolumeView {
  public:
    QV_VOLUME_VIEW(AdditionalDepthOfField, false)
    DepthOfFieldMode mode() const { return static_cast<DepthOfFieldMode>(Int("mode")); }
    // A mode, shader level 35 or more, and for Gaussian more than one render target at once.
    bool IsActive() const;
};

class AdditionalGaussianBlur : public AdditionalVolumeView {
  public:
    QV_VOLUME_VIEW(AdditionalGaussianBlur, false)
    float blurRadius() const { return Float("blurRadius"); }
    bool IsActive() const { return blurRadius() > 0.0f; }
};

class AdditionalVignette : public AdditionalVolumeView {
  public:
    QV_VOLUME_VIEW(AdditionalVignette, true)
    float intensity() const { return Float("intensity"); }
    bool IsActive() const { return intensity() > 0.0f; }
};

class AdditionalRadialBlur : public AdditionalVolumeView {
  public:
    QV_VOLUME_VIEW(AdditionalRadialBlur, true)
    int layerCount() const { return Int("layerCount"); }
    bool IsActive() const { return layerCount() > 1; }
};

class AdditionalSMAA : public AdditionalVolumeView {
  public:
    QV_VOLUME_VIEW(AdditionalSMAA, false)
    bool IsActive() const { return Bool("useSMAA") && active(); }
};

class AdditionalScreenSpaceAO : public AdditionalVolumeView {
  public:
    QV_VOLUME_VIEW(AdditionalScreenSpaceAO, false)
    bool IsActive() const { return active(); }
};

#undef QV_VOLUME_VIEW

// Registers the nine types' parameter tables; again is harmless.
void RegisterAdditionalVolumeComponents();

}  // namespace QV::NR
