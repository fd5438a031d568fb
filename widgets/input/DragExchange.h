#pragma once
// Slots the player drags onto each other to swap them. A DragExchange follows the pointer in its parent's
// space while dragged; dropped on another slot of its DragExchangeManager, the two trade places in moveTime
// seconds, the exchange callback hears (from, to) and the two swap their index; dropped elsewhere, it goes
// back. Main thread only.

#include <functional>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/render/Rendering.h"
#include "engine/ui/events/EventHandlers.h"

namespace QV::NR {

class DragExchangeManager;

class DragExchange : public engine::Component,
                     public engine::IBeginDragHandler,
                     public engine::IDragHandler,
                     public engine::IEndDragHandler {
  public:
    using ExchangedAction = std::function<void(int fromIndex, int toIndex)>;

    int index = 0;
    float moveTime = 0.3f;

    DragExchangeManager* dragMgr() const;
    void SetDragMgr(DragExchangeManager* manager);
    void SetExchangedAction(ExchangedAction action) { exchanged_ = std::move(action); }

    void OnBeginDrag(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;
    void OnEndDrag(engine::PointerEventData& eventData) override;
    // Kills the slot's running tweens; time <= 0 places it at once.
    void MoveToPos(glm::vec3 target, float time);
    bool IsContainsPoint(glm::vec2 screenPoint) const;

    void OnStart() override;

  private:
    // The pointer's point in the parent's space, through the page camera; the last one when it has none.
    glm::vec2 PointerLocal(glm::vec2 screen) const;

    engine::Ref<engine::Component> dragMgr_;
    engine::Ref<engine::Camera> camera_;
    glm::vec2 originPos{0.0f};
    glm::vec2 dragOffset{0.0f};
    ExchangedAction exchanged_;
};
QV_DESCRIBE(DragExchange, index, moveTime)

class DragExchangeManager : public engine::Component {
  public:
    DragExchange* draging() const { return draging_.Get(); }
    void SetDraging(DragExchange* slot) { draging_ = slot; }
    const std::vector<engine::Ref<DragExchange>>& dragExchanges() const { return dragExchanges_; }

    // The first slot but the dragged one whose rectangle holds the point; null when none does.
    DragExchange* GetExchangeNode(glm::vec2 screenPoint) const;

    // Takes every slot below it, inactive ones too, in hierarchy order.
    void OnStart() override;

  private:
    engine::Ref<DragExchange> draging_;
    std::vector<engine::Ref<DragExchange>> dragExchanges_;
};
QV_DESCRIBE_EMPTY(DragExchangeManager)

}  // namespace QV::NR
