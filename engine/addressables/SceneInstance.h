#pragma once
// The record of a scene loaded through the addressable system. Copies share one state, so a copy sees the
// activation of another. The empty instance has no scene.

#include <functional>
#include <memory>
#include <string>

#include "engine/addressables/OperationResult.h"

namespace engine {

class SceneInstance : public ResultValue {
  public:
    SceneInstance() = default;

    // False for the empty instance.
    bool IsValid() const { return state_ != nullptr; }
    // The engine::Scenes name and handle; the handle is 0 until the scene is activated.
    const std::string& Name() const;
    int Handle() const { return state_ ? state_->handle : 0; }
    bool IsActivated() const { return state_ && state_->activated; }

    // Builds a scene loaded with activation off; true when it is (or already was) active. False, logged by
    // engine::Scenes, when building fails.
    bool Activate() const;

    // The same scene record (not merely the same name).
    bool operator==(const SceneInstance& other) const { return state_ == other.state_; }

  private:
    friend class SceneProvider;
    struct State {
        std::string name;
        int handle = 0;
        bool activated = false;
        bool unloaded = false;
        std::function<int()> activate;  // builds the scene, giving its handle (0 on failure)
    };
    std::shared_ptr<State> state_;
};

}  // namespace engine
