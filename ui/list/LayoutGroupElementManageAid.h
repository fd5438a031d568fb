#pragma once
// Children of a layout group handed out and taken back: hidden children wait in a queue and are handed out
// again before new ones are made, from the aid's template, from an asset path through the preloader, or from
// a display id. Only children the aid handed out count as active. Main thread only.

#include <deque>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace QV::UIFramework {

class LayoutGroupElementManageAid : public engine::Component {
  public:
    engine::Ref<engine::Node> Prefab;

    void OnInit();
    engine::Node* Add();
    // Null when the preloader made nothing (no preloader, or an unknown path).
    engine::Node* AddFromPreloader(const std::string& path);
    engine::Node* AddFromPreloaderByDisplayID(int displayID);
    std::vector<engine::Node*> Get(int num);
    void Remove(engine::Node* t);
    void Kill(engine::Node* t);
    void Clear();
    void Dispose();

    void OnCreate() override { OnInit(); }

    size_t QueuedCount() const { return queue_.size(); }

  private:
    engine::Node* TakeQueued();
    engine::Node* HandOut(engine::Node* child);

    std::deque<engine::Ref<engine::Node>> queue_;
    std::vector<engine::Ref<engine::Node>> active_;
};

QV_DESCRIBE(LayoutGroupElementManageAid, Prefab)

}  // namespace QV::UIFramework
