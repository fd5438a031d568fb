// How scripts see the post volumes: a volume's weight, priority and global flag, its profile's component
// parameters by type and name (setting one adds the component when missing, clamps the value and turns the
// override on; colours and vectors cross as {x, y, z, w}), and the radial-blur controller.
#include <memory>
#include <string>
#include <vector>

#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"
#include "render/post/AdditionalVolumeComponents.h"
#include "render/post/VolumeCtrl.h"
#include "render/wrap_Render.h"

namespace QV {

namespace {

// Read-only lookup: a missing profile, component or parameter gives null and nothing is created,
// so a script can probe a volume without changing it.
engine::VolumeParameter* Find(engine::Volume& volume, const std::string& type, const std::string& name) {
    engine::VolumeComponent* component = volume.profile ? volume.profile->Get(type) : nullptr;
    if (component == nullptr) return nullptr;
    return component->FindParameter(name) != nullptr ? &component->Parameter(name) : nullptr;
}

// The writing counterpart of Find: it builds whatever is missing on the way to the parameter. The
// profile is a shared pointer, so a change shows in every volume holding the same one.
engine::VolumeParameter& Make(engine::Volume& volume, const std::string& type, const std::string& name) {
    if (!volume.profile) volume.profile = std::make_shared<engine::VolumeProfile>();
    engine::VolumeComponent* component = volume.profile->Get(type);
    if (component == nullptr) component = &volume.profile->Add(type, false);
    engine::VolumeParameter& parameter = component->Parameter(name);
    // The value itself is left alone. SetOverride stores its own flag right after this, so passing
    // false ends with the override off, though the component may have been added.
    parameter.overrideState = true;
    return parameter;
}

bool IsVector(const engine::VolumeParameter& p) {
    using K = engine::VolumeParameterKind;
    return p.kind == K::Color || p.kind == K::Vector2 || p.kind == K::Vector3 || p.kind == K::Vector4;
}

}  // namespace

void WrapVolumeCtrl(binding::LuaEnv& env) {
    using engine::Volume;
    binding::ClassBinder<Volume>(env, "engine.Volume")
        .Property("isGlobal", &Volume::isGlobal)
        .Property("weight", &Volume::weight)
        .Property("priority", &Volume::priority)
        .Method("GetParameter",
                [](Volume& v, const std::string& type, const std::string& name) -> std::vector<float> {
                    const engine::VolumeParameter* p = Find(v, type, name);
                    // An unknown name gives scripts an empty list, which differs from a stored 0,
                    // returned as one number.
                    if (p == nullptr) return {};
                    // Four numbers come back even for a two-part vector: the default blurCenter
                    // reads as {0.5, 0.5, 0, 0}.
                    if (IsVector(*p))
                        return {p->vectorValue.x, p->vectorValue.y, p->vectorValue.z, p->vectorValue.w};
                    return {p->floatValue};
                })
        .Method("GetOverride",
                [](Volume& v, const std::string& type, const std::string& name) {
                    const engine::VolumeParameter* p = Find(v, type, name);
                    return p != nullptr && p->overrideState;
                })
        .Method("SetParameter",
                [](Volume& v, const std::string& type, const std::string& name, std::vector<float> value) {
                    engine::VolumeParameter& p = Make(v, type, name);
                    // Short lists are padded with zeros and extra numbers dropped, so the indexing
                    // below stays in range. {0.3, 0.7} becomes (0.3, 0.7, 0, 0), an empty list
                    // stores 0, and a colour given as three numbers gets alpha 0.
                    value.resize(4, 0.0f);
                    // The parameter's kind picks the setter, not the list's length. For an Int the
                    // cast drops the fraction, so 3.9 is stored as 3 before any clamping.
                    if (IsVector(p))
                        p.SetVector(glm::vec4(value[0], value[1], value[2], value[3]));
                    else if (p.kind == engine::VolumeParameterKind::Int)
                        p.SetInt(static_cast<int>(value[0]));
                    else
                        p.SetFloat(value[0]);
                })
        .Method("SetOverride", [](Volume& v, const std::string& type, const std::string& name,
                                  bool on) { Make(v, type, name).overrideState = on; })
        .Method("IsComponentActive", [](Volume& v, const std::string& type) {
            const engine::VolumeComponent* c = v.profile ? v.profile->Get(type) : nullptr;
            // This is the component's own flag, not its view's activity rule: a vignette of
            // intensity 0 can still report true.
            return c != nullptr && c->active;
        });

    using NR::VolumeCtrl;
    // The getter returns a copy of the shared pointer, so scripts hold their own share of the
    // controller. Assigning m_Volume directly skips Init, which leaves the previous volume's blur
    // as it was.
    binding::ClassBinder<VolumeCtrl>(env, "QV.NR.VolumeCtrl")
        .StaticProperty("Instance", [] { return VolumeCtrl::Instance(); })
        .Property("m_Volume", &VolumeCtrl::m_Volume)
        .Method("Init", &VolumeCtrl::Init)
        .Method("RadialBlur_Init", &VolumeCtrl::RadialBlur_Init)
        .Method("RadialBlur_UnInit", &VolumeCtrl::RadialBlur_UnInit)
        .Method("RadialBlur_UpdateLayerCount", &VolumeCtrl::RadialBlur_UpdateLayerCount)
        .Method("RadialBlur_UpdateLayerDis", &VolumeCtrl::RadialBlur_UpdateLayerDis)
        .Method("RadiaBlur_UpdateBlurCenter", &VolumeCtrl::RadiaBlur_UpdateBlurCenter);
}

}  // namespace QV
