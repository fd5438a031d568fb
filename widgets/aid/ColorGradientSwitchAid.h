#pragma once
// Shows one of its colour-gradient presets on the package text of its node.

#include "engine/core/Describe.h"
#include "widgets/aid/TextPresetSwitchAid.h"

namespace QV::NR {

inline constexpr char kColorGradientSwitchAidName[] = "ColorGradientSwitchAid";

class ColorGradientSwitchAid final
    : public TextPresetSwitchAid<engine::ColorGradient, &engine::RichText::SetColorGradientPreset,
                                 kColorGradientSwitchAidName> {};

QV_DESCRIBE(ColorGradientSwitchAid, inspectorIndex, useIndex)

}  // namespace QV::NR
