#pragma once
// Shows one of its font materials on the package text of its node.

#include "engine/core/Describe.h"
#include "engine/render/Material.h"
#include "widgets/aid/TextPresetSwitchAid.h"

namespace QV::NR {

inline constexpr char kTextMaterialSwitchAidName[] = "TextMaterialSwitchAid";

class TextMaterialSwitchAid final
    : public TextPresetSwitchAid<engine::Material, &engine::RichText::SetFontSharedMaterial,
                                 kTextMaterialSwitchAidName> {};

QV_DESCRIBE(TextMaterialSwitchAid, inspectorIndex, useIndex)

}  // namespace QV::NR
