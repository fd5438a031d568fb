// How scripts see the sorting-order group and its two modifiers (QV.UIFramework); the order type crosses as
// its number, named in RendererSortingOrderModifier.ApplyOrderType.
#include "ui/sorting/SoringOrderGroup.h"

#include <string>
#include <utility>
#include <vector>

#include "binding/ClassBinder.h"
#include "engine/render/Rendering.h"
#include "ui/sorting/CanvasSortingOrderModifier.h"
#include "ui/sorting/RendererSortingOrderModifier.h"

namespace QV::UIFramework {

// Registers the group before the two modifiers it drives; each modifier can also be applied alone
// from a script.
void WrapSoringOrderGroup(binding::LuaEnv& env) {
    binding::ClassBinder<SoringOrderGroup>(env, "QV.UIFramework.SoringOrderGroup")
        .Property("sortingOrderModifiers",
                  [](const SoringOrderGroup& g) {
                      // A new list for each read, so changing it in a script does not alter the
                      // group. It shows what the last ApplySoringModifier collected and is empty
                      // before the first. The stored pointers are of the interface type, which is
                      // no component, so a dynamic_cast crosses over to the component side of the
                      // same object.
                      std::vector<engine::Component*> out;
                      for (ISortingOrderModifier* m : g.sortingOrderModifiers)
                          out.push_back(dynamic_cast<engine::Component*>(m));
                      return out;
                  })
        .Method("ApplySoringModifier", &SoringOrderGroup::ApplySoringModifier);
    using R = RendererSortingOrderModifier;
    // With bCacheRenders on, a renderers list that is not empty is used as it stands; emptying it
    // brings a new collection on the next ApplyOrder.
    binding::ClassBinder<R>(env, "QV.UIFramework.RendererSortingOrderModifier")
        .Enum("ApplyOrderType", {std::pair{"Relative", R::ApplyOrderType::Relative},
                                 std::pair{"Absolute", R::ApplyOrderType::Absolute}})
        .Property("order", &R::order)
        .Property("orderType", &R::orderType)
        .Property("bCacheRenders", &R::bCacheRenders)
        .Property("renderers", &R::renderers)
        .Method("ApplyOrder", &R::ApplyOrder);
    // While cachedCanvas refers to a live canvas, ApplyOrder uses it without looking at the node.
    binding::ClassBinder<CanvasSortingOrderModifier>(env, "QV.UIFramework.CanvasSortingOrderModifier")
        .Property("cachedCanvas", &CanvasSortingOrderModifier::cachedCanvas)
        .Method("ApplyOrder", &CanvasSortingOrderModifier::ApplyOrder);
}

}  // namespace QV::UIFramework
