#pragma once
// Shows and hides a canvas through its canvas group while the object stays active, so its routines and 3D
// effects keep running (the effects fade with the group's alpha). Main thread only.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class CanvasGroup;
class Node;
}  // namespace engine

namespace QV::NR {

class UIEffect;

class CanvasHideAid : public engine::Component {
  public:
    bool isHide = false;
    engine::Ref<engine::CanvasGroup> canvasGroup;
    // The effects on the object and below it, inactive ones included.
    std::vector<engine::Ref<UIEffect>> uiEffects;

    // The creation step; scripts may run it again to collect anew. Without a canvas group it logs an error.
    void Awake();
    void Show();
    void Hide();
    bool GetIsHid() const { return isHide; }
    // A view shown and hidden through its aid when it has one, else by activating its object.
    static void SetViewVisible(engine::Node* view, CanvasHideAid* aid, bool visible);

    void OnCreate() override { Awake(); }
};
QV_DESCRIBE_EMPTY(CanvasHideAid)

}  // namespace QV::NR
