#pragma once
// Feeds the separator and dotted-line positions to its own copy of a health-limit image's material, as the
// health-line drawer does for its values. Outside any namespace, as scripts name it.

#include <string_view>

#include "widgets/bar/HPLineDrawer.h"

class HPLimitLineDrawer : public HPLineDrawer {
  public:
    // The shader properties written, in place of numeric property ids.
    static constexpr std::string_view SepLinePercentPropID = "SepLinePercent";
    static constexpr std::string_view DotLinePercentPropID = "DotLinePercent";

    void SetSepLine(float value) { SetInstanceFloat(SepLinePercentPropID, value); }
    void SetDotLine(float value) { SetInstanceFloat(DotLinePercentPropID, value); }
};
QV_DESCRIBE(HPLimitLineDrawer, m_Material)
