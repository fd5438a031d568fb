// How scripts see the buttons: CustomButton and EngineDragCustomButton, the click extension, the
// pass-through buttons and the invisible click area.
#include <functional>

#include "binding/ClassBinder.h"
#include "engine/ui/events/EventHandlers.h"
#include "widgets/input/ClickButtonExtension.h"
#include "widgets/input/CustomButton.h"
#include "widgets/input/PassThroughButtons.h"

namespace QV::NR {

namespace {
// Registers the members that both button classes offer under the same names. Each &B:: is resolved
// for the class at hand, so removing or renaming one of these members in either class stops the
// build.
template <typename B>
void BindCustomButton(binding::ClassBinder<B>& b) {
    b.Property("audioAssetID", &B::audioAssetID)
        .Property("animator", &B::animator)
        .Property("useAnimation", &B::useAnimation)
        .Property("downAnimationName", &B::downAnimationName)
        .Property("upAnimationName", &B::upAnimationName)
        .Property("passClickEvent", &B::passClickEvent)
        .Property("passDownEvent", &B::passDownEvent)
        .Property("passUpEvent", &B::passUpEvent)
        .Property("passEnterEvent", &B::passEnterEvent)
        .Property("passExitEvent", &B::passExitEvent)
        .Method("SetClickListener", &B::SetClickListener)
        .Method("ClearClickListener", &B::ClearClickListener)
        .Method("SetDownListener", &B::SetDownListener)
        .Method("ClearDownListener", &B::ClearDownListener)
        .Method("SetUpListener", &B::SetUpListener)
        .Method("ClearUpListener", &B::ClearUpListener)
        .Method("SetEnterListener", &B::SetEnterListener)
        .Method("ClearEnterListener", &B::ClearEnterListener)
        .Method("SetExitListener", &B::SetExitListener)
        .Method("ClearExitListener", &B::ClearExitListener)
        .Method("SetEndDragListener", &B::SetEndDragListener)
        .Method("ClearEndDragListener", &B::ClearEndDragListener)
        .Method("SetBeginDragListener", &B::SetBeginDragListener)
        .Method("ClearBeginDragListener", &B::ClearBeginDragListener)
        .Method("OnPointerClick", &B::OnPointerClick)
        .Method("OnPointerDown", &B::OnPointerDown)
        .Method("OnPointerUp", &B::OnPointerUp)
        .Method("OnPointerEnter", &B::OnPointerEnter)
        .Method("OnPointerExit", &B::OnPointerExit)
        .Method("OnTargetBeginDrag", &B::OnTargetBeginDrag)
        .Method("OnTargetEndDrag", &B::OnTargetEndDrag);
}
}  // namespace

// Registers each class on the given environment. The quoted names are what scripts write and are
// independent of the C++ ones: after a C++ rename only the member pointer has to follow, while
// changing a string changes what scripts must use.
void WrapButtons(binding::LuaEnv& env) {
    // Named variables, unlike the binders further down, because BindCustomButton takes a non-const
    // reference and a temporary cannot bind to that.
    binding::ClassBinder<CustomButton> custom(env, "QV.NR.CustomButton");
    BindCustomButton(custom);
    binding::ClassBinder<EngineDragCustomButton> engineDrag(env, "QV.NR.EngineDragCustomButton");
    BindCustomButton(engineDrag);
    // These three are added for this class alone, on top of the shared list. CustomButton gets
    // only the OnTargetBeginDrag and OnTargetEndDrag pair from that list.
    engineDrag.Method("OnBeginDrag", &EngineDragCustomButton::OnBeginDrag)
        .Method("OnDrag", &EngineDragCustomButton::OnDrag)
        .Method("OnEndDrag", &EngineDragCustomButton::OnEndDrag);

    // Constructed without any chained call, so this registers the type under its name and adds no
    // members here.
    binding::ClassBinder<UI::Components::ClickRect::ClickRect>(env, "UI.Components.ClickRect.ClickRect");

    using E = ClickButtonExtension;
    // The pointer down, up and exit handlers go through lambdas that call them without an
    // argument. OnPointerClick is bound directly and keeps its own parameter list.
    binding::ClassBinder<E>(env, "QV.NR.ClickButtonExtension")
        .Property("delayStart", &E::delayStart)
        .Property("delay", &E::delay)
        .Property("dobleClickInterval", &E::dobleClickInterval)
        .Property("longInterval", &E::longInterval)
        .Property("isDown", &E::isDown)
        .Property("isLongDown", &E::isLongDown)
        .Property("curDownTime", &E::curDownTime)
        .Property("isOnes", &E::isOnes)
        .Property("shortClickAudio", &E::shortClickAudio)
        .Property("longClickAudio", &E::longClickAudio)
        .Method("AddClickBtnAction", &E::AddClickBtnAction)
        .Method("AddLongClickBtnAction", &E::AddLongClickBtnAction)
        .Method("SetLongInterval", &E::SetLongInterval)
        .Method("AddDoubleClickBtnAction", &E::AddDoubleClickBtnAction)
        .Method("AddLongClickUpAction", &E::AddLongClickUpAction)
        .Method("AddLongPressDownAction", &E::AddLongPressDownAction)
        .Method("GetClickAction", [](const E& e) { return e.GetClickAction(); })
        .Method("RemoveDoubleClickAction", &E::RemoveDoubleClickAction)
        .Method("RemoveAllAction", &E::RemoveAllAction)
        // The event data, when given, is not read.
        .Method("OnPointerDown", [](E& e) { e.OnPointerDown(); })
        .Method("OnPointerUp", [](E& e) { e.OnPointerUp(); })
        .Method("OnPointerExit", [](E& e) { e.OnPointerExit(); })
        .Method("OnPointerClick", &E::OnPointerClick)
        .Method("OnClick", &E::OnClick);

    using P = ClickButtonPassEventHandler;
    // The properties and the SetPass methods write the same fields, so setting depth to 3 and
    // calling SetPassDepth(3) are equal. onClick is no property: scripts replace it through
    // AddClickAction, which does not chain, and the function's boolean answer decides whether a
    // click is passed on. GetClickAction's lambda returns by value, so the caller gets a copy that
    // outlives a later Clear. OnPointerDown and OnPointerUp have empty bodies, so calling them has
    // no effect.
    binding::ClassBinder<P>(env, "QV.NR.ClickButtonPassEventHandler")
        .Property("depth", &P::depth)
        .Property("passAll", &P::passAll)
        .Property("passTarget", &P::passTarget)
        .Property("passAreaType", &P::passAreaType)
        .Method("AddClickAction", &P::AddClickAction)
        .Method("GetClickAction", [](const P& p) { return p.GetClickAction(); })
        .Method("SetPassDepth", &P::SetPassDepth)
        .Method("SetPassAll", &P::SetPassAll)
        .Method("SetPassTarget", &P::SetPassTarget)
        .Method("SetPassAreaType", &P::SetPassAreaType)
        .Method("Clear", &P::Clear)
        .Method("OnPointerDown", &P::OnPointerDown)
        .Method("OnPointerUp", &P::OnPointerUp)
        .Method("OnPointerClick", &P::OnPointerClick);

    // A script can choose between two entries: OnPointerClick runs the button's own callback and
    // then clicks what lies below, while EventAll does only the second part and reports whether
    // anything handled it. AddOnClickAction replaces the callback held before.
    binding::ClassBinder<ClickButtonRunAllAction>(env, "QV.NR.ClickButtonRunAllAction")
        .Property("depth", &ClickButtonRunAllAction::depth)
        .Method("AddOnClickAction", &ClickButtonRunAllAction::AddOnClickAction)
        .Method("OnPointerClick", &ClickButtonRunAllAction::OnPointerClick)
        .Method("EventAll", &ClickButtonRunAllAction::EventAll);

    using G = GuideButton;
    // The four callbacks are open as properties, and assigning one replaces a whole chain built
    // with the Add methods. Giving preNormalClick or postNormalClick a function this way also
    // switches the button to normal mode. The target can be set from here, but its getter is not
    // bound.
    binding::ClassBinder<G>(env, "QV.NR.GuideButton")
        .Property("preClick", &G::preClick)
        .Property("postClick", &G::postClick)
        .Property("preNormalClick", &G::preNormalClick)
        .Property("postNormalClick", &G::postNormalClick)
        .Method("SetTargetGameObject", &G::SetTargetGameObject)
        .Method("AddOnClickAction", &G::AddOnClickAction)
        .Method("SetOnClickAction", &G::SetOnClickAction)
        .Method("AddNormalClickAction", &G::AddNormalClickAction)
        .Method("SetNormalClickAction", &G::SetNormalClickAction)
        .Method("Clear", &G::Clear)
        .Method("OnPointerClick", &G::OnPointerClick)
        .Method("EventAll", [](G& g, engine::PointerEventData& e) {
            // EventAll is a template, so it has no single address to bind; the lambda fixes it to
            // clicks. It does what OnPointerClick does, but also returns whether the click reached
            // the target.
            return g.EventAll(e, &engine::IPointerClickHandler::OnPointerClick);
        });
}

}  // namespace QV::NR
