// How scripts see the sorting-group pair (QV.UISortingGroup).
#include "ui/sorting/CanvasSortingGroup.h"

#include "binding/ClassBinder.h"
#include "engine/render/Rendering.h"
#include "ui/sorting/UISortingGroupModifier.h"

namespace QV::UISortingGroup {

// Binds names only; no component is changed until a script uses them.
void WrapCanvasSortingGroup(binding::LuaEnv& env) {
    using M = UISortingGroupModifier;
    // ApplySortingOrder reads the offset, canvas and list afresh, so a changed field counts from
    // the next call.
    binding::ClassBinder<M>(env, "QV.UISortingGroup.UISortingGroupModifier")
        .Property("overrideSortingInOrder", &M::overrideSortingInOrder)
        .Property("targetCanvas", &M::targetCanvas)
        .Property("renderers", &M::renderers)
        .Method("ApplySortingOrder", &M::ApplySortingOrder);
    using G = CanvasSortingGroup;
    // Setting runtimeOrder and calling SetSortingOrder come to the same: the number is stored, and
    // the modifiers' own ApplySortingOrder is what reaches renderers.
    binding::ClassBinder<G>(env, "QV.UISortingGroup.CanvasSortingGroup")
        .Property("modifiers", &G::modifiers)
        .Property("runtimeOrder", &G::runtimeOrder)
        .Property("targetCanvas", &G::targetCanvas)
        .Method("RemoveSortingGroupModifiers", &G::RemoveSortingGroupModifiers)
        .Method("SetSortingOrder", &G::SetSortingOrder);
}

}  // namespace QV::UISortingGroup
