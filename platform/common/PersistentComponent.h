#pragma once
// The one component of a type on its own node, named T::NodeName and kept across scene loads: made on first
// use and made again once destroyed. Main thread.

#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"

namespace QV::NativeCore::detail {

template <typename T>
class PersistentComponent : public engine::Component {
  public:
    static T& Instance() {
        if (T* live = instance_.Get()) return *live;
        // The creation moment, which makes it the instance, runs inside AddComponent.
        return *engine::Node::Create(T::NodeName)->template AddComponent<T>();
    }

    // The latest one created is the instance.
    void OnCreate() override {
        instance_ = static_cast<T*>(this);
        GetNode()->SetSurvivesSceneLoads(true);
    }
    void OnDestroy() override {
        if (instance_.Get() == this) instance_.Reset();
    }

  protected:
    PersistentComponent() = default;
    // The instance when one lives; makes none.
    static T* Live() { return instance_.Get(); }

  private:
    static inline engine::Ref<T> instance_;
};

}  // namespace QV::NativeCore::detail
