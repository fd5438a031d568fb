/*
 * Holds a map screen's background, left and right references with their offsets as plain public
 * data, and describes those fields by name; it has no behaviour of its own.
 */
#pragma once
// MapUIFitter: layout references of a map screen, kept for the scripts; the client reads none of them.

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/render/Rendering.h"
#include "widgets/layout/TextBgFitter.h"

namespace QV::TMapEdit {

class MapUIFitter : public engine::Component {
  public:
    engine::Ref<engine::Renderer> bg;
    float bgOffset = 0.0f;
    float minSizex = 0.0f;
    engine::Ref<engine::Node> LeftGo;
    float LeftOffset = 0.0f;
    engine::Ref<engine::Node> RightGo;
    float rightOffset = 0.0f;
    engine::Ref<TextBgFitter> textBgFitter;
};

// The unnamed pointer parameter only selects the overload by type. A new member is not described
// until it is added here. The strings are separate from the member names, so renaming a member
// does not rename its described field; note the mixed case of LeftOffset and rightOffset.
constexpr auto qvDescribeFields(MapUIFitter*) {
    using F = MapUIFitter;
    return std::make_tuple(
        engine::MakeField("bg", &F::bg), engine::MakeField("bgOffset", &F::bgOffset),
        engine::MakeField("minSizex", &F::minSizex), engine::MakeField("LeftGo", &F::LeftGo),
        engine::MakeField("LeftOffset", &F::LeftOffset), engine::MakeField("RightGo", &F::RightGo),
        engine::MakeField("rightOffset", &F::rightOffset),
        engine::MakeField("textBgFitter", &F::textBgFitter));
}
constexpr const char* qvDescribeName(MapUIFitter*) {
    return "MapUIFitter";
}

}  // namespace QV::TMapEdit
