#pragma once
// The button of the game's pages: one listener per event (click, press, release, enter, exit), a press and
// release animation, per event a switch that passes the event on to the objects under the button, and the
// drag hand-off a scroll area offers (IScrollDragHandler). EngineDragCustomButton takes the drag events
// itself. ClickRect is a graphic that draws nothing and still catches ray casts. Main thread only.

#include <functional>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/events/EventHandlers.h"
#include "widgets/input/IScrollDragHandler.h"

namespace QV::NR {

class CustomButton : public engine::Component,
                     public engine::IPointerClickHandler,
                     public engine::IPointerDownHandler,
                     public engine::IPointerUpHandler,
                     public engine::IPointerEnterHandler,
                     public engine::IPointerExitHandler,
                     public IScrollDragHandler {
  public:
    using Listener = std::function<void(engine::PointerEventData&)>;
    using BeginDragListener = std::function<bool(engine::PointerEventData&)>;

    int audioAssetID = 0;  // kept for the scripts; the button plays no sound
    engine::Ref<engine::Animator> animator;
    Listener clickListener, downListener, upListener, enterListener, exitListener;
    Listener endDragListener;             // told when a drag that began on the button ends
    BeginDragListener beginDragListener;  // decides whether the button takes a drag
    bool useAnimation = false;
    std::string downAnimationName, upAnimationName;
    bool passClickEvent = false, passDownEvent = false, passUpEvent = false, passEnterEvent = false,
         passExitEvent = false;

    void SetClickListener(Listener listener, int audioAssetID);
    void ClearClickListener() { clickListener = nullptr; }
    void SetDownListener(Listener listener) { downListener = std::move(listener); }
    void ClearDownListener() { downListener = nullptr; }
    void SetUpListener(Listener listener) { upListener = std::move(listener); }
    void ClearUpListener() { upListener = nullptr; }
    void SetEnterListener(Listener listener) { enterListener = std::move(listener); }
    void ClearEnterListener() { enterListener = nullptr; }
    void SetExitListener(Listener listener) { exitListener = std::move(listener); }
    void ClearExitListener() { exitListener = nullptr; }
    void SetEndDragListener(Listener listener) { endDragListener = std::move(listener); }
    void ClearEndDragListener() { endDragListener = nullptr; }
    void SetBeginDragListener(BeginDragListener listener) { beginDragListener = std::move(listener); }
    void ClearBeginDragListener() { beginDragListener = nullptr; }

    // Each: the animation (press and release only), the listener, then the pass-through when its flag is set.
    void OnPointerClick(engine::PointerEventData& eventData) override;
    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void OnPointerEnter(engine::PointerEventData& eventData) override;
    void OnPointerExit(engine::PointerEventData& eventData) override;
    // What beginDragListener answers; false without one.
    bool OnTargetBeginDrag(engine::PointerEventData& eventData) override;
    void OnTargetEndDrag(engine::PointerEventData& eventData) override;

    void OnDestroy() override;

  private:
    void PlayState(const std::string& state);
    // Sends the event to every hit under the pointer but the object the pointer is over and the button's own.
    template <typename H>
    void PassThrough(engine::PointerEventData& eventData, void (H::*method)(engine::PointerEventData&));
};
QV_DESCRIBE(CustomButton, audioAssetID, animator, useAnimation, downAnimationName, upAnimationName,
            passClickEvent, passDownEvent, passUpEvent, passEnterEvent, passExitEvent)

// A CustomButton outside any scroll area: the event system's drag begin and end reach the hand-off directly.
class EngineDragCustomButton : public CustomButton,
                               public engine::IBeginDragHandler,
                               public engine::IDragHandler,
                               public engine::IEndDragHandler {
  public:
    // Asks the begin-drag listener; its answer is not used.
    void OnBeginDrag(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;
    void OnEndDrag(engine::PointerEventData& eventData) override;
};
QV_DESCRIBE(EngineDragCustomButton, audioAssetID, animator, useAnimation, downAnimationName, upAnimationName,
            passClickEvent, passDownEvent, passUpEvent, passEnterEvent, passExitEvent)

}  // namespace QV::NR

namespace UI::Components::ClickRect {

// An invisible click area: its mesh stays empty, yet it is a ray-cast target and masked like any graphic.
class ClickRect final : public engine::Graphic {
  protected:
    void OnPopulateMesh(engine::VertexHelper& vh) override { vh.Clear(); }
};
QV_DESCRIBE_EMPTY(ClickRect)

}  // namespace UI::Components::ClickRect
