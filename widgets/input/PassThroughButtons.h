#pragma once
// Pass-through buttons. ClickButtonPassEventHandler asks its click function whether a click goes on and
// passes it to one target, to the scene areas of one type, or to the first `depth` objects under it.
// ClickButtonRunAllAction runs its own click callback and clicks up to `depth` objects under it, stopping at
// the next such component. GuideButton, the button of a tutorial mask, passes a click to the object under
// the mask and tells its callbacks whether that was the tutorial's target. Main thread only.

#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/ui/events/EventHandlers.h"
#include "widgets/input/detail/PassEvent.h"

namespace QV::NR {

class ClickButtonPassEventHandler : public engine::Component,
                                    public engine::IPointerClickHandler,
                                    public engine::IPointerDownHandler,
                                    public engine::IPointerUpHandler {
  public:
    using ClickFunction = std::function<bool()>;

    int depth = 1;
    bool passAll = false;
    engine::Ref<engine::Node> passTarget;
    int passAreaType = 0;  // 0: none
    ClickFunction onClick;

    void AddClickAction(ClickFunction function) { onClick = std::move(function); }
    const ClickFunction& GetClickAction() const { return onClick; }
    void SetPassDepth(int value) { depth = value; }
    void SetPassAll(bool value) { passAll = value; }
    void SetPassTarget(engine::Node* target) { passTarget = target; }
    void SetPassAreaType(int type) { passAreaType = type; }
    void Clear();

    // Passes the click when onClick is set and answers true.
    void OnPointerClick(engine::PointerEventData& eventData) override;
    void OnPointerDown(engine::PointerEventData&) override {}
    void OnPointerUp(engine::PointerEventData&) override {}
};
QV_DESCRIBE(ClickButtonPassEventHandler, depth, passAll, passTarget, passAreaType)

class ClickButtonRunAllAction : public engine::Component, public engine::IPointerClickHandler {
  public:
    int depth = 1;
    std::function<void()> onClick;

    void AddOnClickAction(std::function<void()> callback) { onClick = std::move(callback); }
    void OnPointerClick(engine::PointerEventData& eventData) override;
    // True when at least one object the click went to handled it.
    bool EventAll(engine::PointerEventData& eventData);
    void OnDestroy() override { onClick = nullptr; }
};
QV_DESCRIBE(ClickButtonRunAllAction, depth)

class GuideButton : public engine::Component, public engine::IPointerClickHandler {
  public:
    using Callback = std::function<void(bool)>;

    // preClick and postClick serve the strict mode, the normal pair the normal mode (either of them set).
    Callback preClick, postClick, preNormalClick, postNormalClick;

    void SetTargetGameObject(engine::Node* target) { target_ = target; }
    engine::Node* TargetGameObject() const { return target_.Get(); }
    // Add chains the callback after what the field holds (an empty one is ignored); Set replaces it.
    void AddOnClickAction(Callback callback, bool isPre);
    void SetOnClickAction(Callback callback, bool isPre);
    void AddNormalClickAction(Callback callback, bool isPre);
    void SetNormalClickAction(Callback callback, bool isPre);
    // Empties the four callbacks; the target stays.
    void Clear();

    void OnPointerClick(engine::PointerEventData& eventData) override;
    // Passes one event of any kind (see the header's comment); true when it reached the target.
    template <typename H, typename D>
    bool EventAll(D& eventData, void (H::*method)(D&));

  private:
    engine::Ref<engine::Node> target_;
};
QV_DESCRIBE_EMPTY(GuideButton)

template <typename H, typename D>
bool GuideButton::EventAll(D& eventData, void (H::*method)(D&)) {
    engine::Node* target = target_.Get();
    if (target == nullptr) return false;
    // Copies: the callbacks and the receiving handlers may change the fields or destroy the button.
    const Callback pre = preClick, post = postClick, preNormal = preNormalClick, postNormal = postNormalClick;
    const bool strict = !preNormal && !postNormal;
    engine::Node* own = GetNode();
    for (const engine::RaycastResult& hit : detail::HitsUnder(eventData)) {
        engine::Node* object = hit.GameObject();
        if (object == nullptr || object == own) continue;
        if (strict) {
            if (object != target) continue;
            if (pre) pre(true);
            detail::SendTo(object, eventData, method);
            if (post) post(true);
            return true;
        }
        if (object->Name() == "guide_button" || object->Name() == "guide_bg") continue;
        const bool isTarget = object == target;
        if (preNormal) preNormal(isTarget);
        detail::SendTo(object, eventData, method);
        if (postNormal) postNormal(isTarget);
        return isTarget;
    }
    if (preNormal) preNormal(false);
    if (postNormal) postNormal(false);
    if (pre) pre(false);
    if (post) post(false);
    return false;
}

}  // namespace QV::NR
