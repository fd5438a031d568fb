// How scripts see the display widgets.
#include "binding/ClassBinder.h"
#include "engine/ui/RichText.h"
#include "widgets/display/StarView.h"
#include "widgets/layout/CanvasHideAid.h"

namespace QV::NR {

void WrapDisplay(binding::LuaEnv& env) {
    binding::ClassBinder<StarView>(env, "QV.NR.StarView")
        .Property("level", &StarView::level)
        .Property("lowStar", &StarView::lowStar)
        .Property("highStar", &StarView::highStar)
        .Property("overflowHide", &StarView::overflowHide)
        .Property("overflowText", &StarView::overflowText)
        .Property("content", &StarView::content)
        .Property("overflow", &StarView::overflow)
        .Method("SetAlignment", &StarView::SetAlignment)
        .Method("SetGray", &StarView::SetGray);
}

}  // namespace QV::NR
