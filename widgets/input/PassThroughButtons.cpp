/*
 * Sends a click on to objects lying under the pointer, in three ways that share HitsUnder for the
 * candidates and SendTo for delivery. The first component asks a function for permission and
 * filters by target, area type or count. The second runs its own callback and then clicks
 * downwards. The guide button's callback fields are managed here, while the choice of receiver is
 * made in its EventAll template.
 */
#include "widgets/input/PassThroughButtons.h"

#include <string>
#include <utility>

#include "engine/core/Log.h"
#include "widgets/layout/LayoutMarkers.h"

namespace QV::NR {

void ClickButtonPassEventHandler::Clear() {
    onClick = nullptr;
    passAll = false;
    passTarget.Reset();
    depth = 1;
    passAreaType = 0;
}

void ClickButtonPassEventHandler::OnPointerClick(engine::PointerEventData& eventData) {
    if (!onClick) return;
    const ClickFunction ask = onClick;
    if (!ask()) return;
    // The settings as they are now: a receiving handler may change them or destroy this component.
    engine::Node* current = eventData.pointerCurrentRaycast.GameObject();
    // Read after the function has answered, so settings it changes already apply to this click.
    engine::Node* own = GetNode();
    engine::Node* target = passTarget.Get();
    const bool all = passAll;
    const int areaType = passAreaType;
    const int most = depth;
    int n = 0;
    for (const engine::RaycastResult& hit : detail::HitsUnder(eventData)) {
        engine::Node* object = hit.GameObject();
        // Sending the click back to this node would enter this method again.
        if (object == nullptr || object == current || object == own) continue;
        // A target outranks the area type, and either one outranks depth.
        if (target != nullptr) {
            if (object != target) continue;
        } else if (areaType != 0) {
            auto* area = object->GetComponent<SceneClickArea>();
            if (area == nullptr || area->clickAreaType != areaType) continue;
            engine::Log::Write(
                engine::LogType::Log,
                "[ClickButtonPassEventHandler:PassEvent] Pass event by click area type, gameObject: " +
                    object->Name() + ", click area type: " + std::to_string(areaType));
        }
        detail::SendTo(object, eventData, &engine::IPointerClickHandler::OnPointerClick);
        if (all) continue;
        // A target or area match ends the pass at once; otherwise depth counts the objects. With
        // depth 2 and A, B, C below, A makes n 1, B makes it 2 and C gets nothing. An object
        // without a click handler still counts, and a depth of 0 still reaches one.
        if (target != nullptr || areaType != 0 || ++n >= most) break;
    }
}

void ClickButtonRunAllAction::OnPointerClick(engine::PointerEventData& eventData) {
    if (onClick) {
        const std::function<void()> call = onClick;
        call();
    }
    EventAll(eventData);
}

bool ClickButtonRunAllAction::EventAll(engine::PointerEventData& eventData) {
    engine::Node* own = GetNode();
    const int most = depth;
    int sent = 0;
    bool handled = false;
    for (const engine::RaycastResult& hit : detail::HitsUnder(eventData)) {
        engine::Node* object = hit.GameObject();
        if (object == nullptr || object == own) continue;
        // Tested before sending, so the next object with this component gets no click, nor does
        // anything behind it.
        if (object->GetComponent<ClickButtonRunAllAction>() != nullptr) break;
        // The |= evaluates SendTo even when handled is already true; a short-circuiting || would
        // skip later objects.
        handled |= detail::SendTo(object, eventData, &engine::IPointerClickHandler::OnPointerClick);
        if (++sent >= most) break;
    }
    return handled;
}

namespace {
// Nests the old chain inside the new one, so adding A, B and C runs them in that order with the
// same hit value.
GuideButton::Callback Chain(GuideButton::Callback first, GuideButton::Callback then) {
    if (!first) return then;
    return [first = std::move(first), then = std::move(then)](bool hit) {
        first(hit);
        then(hit);
    };
}
}  // namespace

void GuideButton::AddOnClickAction(Callback callback, bool isPre) {
    if (!callback) return;
    Callback& field = isPre ? preClick : postClick;
    field = Chain(std::move(field), std::move(callback));
}

void GuideButton::SetOnClickAction(Callback callback, bool isPre) {
    (isPre ? preClick : postClick) = std::move(callback);
}

// Filling either normal field also moves EventAll from strict to normal mode, as the mode is
// derived from these two fields.
void GuideButton::AddNormalClickAction(Callback callback, bool isPre) {
    if (!callback) return;
    Callback& field = isPre ? preNormalClick : postNormalClick;
    field = Chain(std::move(field), std::move(callback));
}

void GuideButton::SetNormalClickAction(Callback callback, bool isPre) {
    (isPre ? preNormalClick : postNormalClick) = std::move(callback);
}

// With both normal fields empty, the button is back in strict mode.
void GuideButton::Clear() {
    preClick = postClick = preNormalClick = postNormalClick = nullptr;
}

void GuideButton::OnPointerClick(engine::PointerEventData& eventData) {
    EventAll(eventData, &engine::IPointerClickHandler::OnPointerClick);
}

}  // namespace QV::NR
