// How scripts see the switch aids (QV.NR): colours cross as {r, g, b, a}, presets and sprites as their
// objects; Index and index write through the aid's switch.
#include "binding/ClassBinder.h"
#include "engine/render/Material.h"
#include "engine/render/Rendering.h"
#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"
#include "widgets/aid/ColorGradientSwitchAid.h"
#include "widgets/aid/ColorSwitchAid.h"
#include "widgets/aid/IconSwitchAid.h"
#include "widgets/aid/TextMaterialSwitchAid.h"

namespace QV::NR {
namespace {

// Binds one preset-switching aid under the given script name. It compiles for a class that has the
// five members named below plus SetIndex; the type of the presets may differ between classes,
// since it is taken from the member pointer.
template <typename Aid>
void WrapTextPresetSwitchAid(binding::LuaEnv& env, const char* name) {
    // Index takes a getter and a setter, so an assignment in a script runs SetIndex instead of
    // writing a field.
    binding::ClassBinder<Aid>(env, name)
        .Property("inspectorIndex", &Aid::inspectorIndex)
        .Property("presets", &Aid::presets)
        .Property("text", &Aid::text)
        .Property("useIndex", &Aid::useIndex)
        .Property("Index", &Aid::Index, &Aid::SetIndex);
}

}  // namespace

void WrapSwitchAids(binding::LuaEnv& env) {
    binding::ClassBinder<ColorSwitchAid>(env, "QV.NR.ColorSwitchAid")
        .Property("textMesh", &ColorSwitchAid::textMesh)
        .Property("text", &ColorSwitchAid::text)
        .Property("image", &ColorSwitchAid::image)
        .Property("index", &ColorSwitchAid::index)
        .Property("colors", &ColorSwitchAid::colors)
        .Property("useIndex", &ColorSwitchAid::useIndex);
    // Lua names are case-sensitive: these two aids expose Index, while the colour and icon aids
    // expose index.
    WrapTextPresetSwitchAid<ColorGradientSwitchAid>(env, "QV.NR.ColorGradientSwitchAid");
    WrapTextPresetSwitchAid<TextMaterialSwitchAid>(env, "QV.NR.TextMaterialSwitchAid");
    // There are two ways to the position: a write to index goes through SetIndex, while m_index is
    // the bound member itself and bypasses it.
    binding::ClassBinder<IconSwitchAid>(env, "QV.NR.IconSwitchAid")
        .Property("img", &IconSwitchAid::img)
        .Property("mesh", &IconSwitchAid::mesh)
        .Property("material", &IconSwitchAid::material)
        .Property("sprites", &IconSwitchAid::sprites)
        .Property("m_index", &IconSwitchAid::m_index)
        .Property("useIndex", &IconSwitchAid::useIndex)
        .Property("index", &IconSwitchAid::index, &IconSwitchAid::SetIndex)
        .Method("SwitchIcon", &IconSwitchAid::SwitchIcon);
}

}  // namespace QV::NR
