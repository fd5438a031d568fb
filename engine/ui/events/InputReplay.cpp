/*
 * Holds one process-wide script and a player service that feeds a chosen block of it into Input.
 * Replay looks the block up and hands its steps to the service of the current player; BeginFrame
 * then walks them with a cursor, comparing each step's frame with the frames passed since the
 * start. The cursor only moves forward during a block, so the steps must be sorted by frame.
 */
#include "engine/ui/events/InputReplay.h"

#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "engine/ui/Input.h"

namespace engine {

namespace {

std::shared_ptr<const InputScript>& InstalledScript() {
    static std::shared_ptr<const InputScript> script;
    return script;
}

// The block under way in one frame loop.
class ReplayService final : public PlayerService {
  public:
    void Start(std::vector<InputStep> steps) {
        steps_ = std::move(steps);
        next_ = 0;
        startFrame_ = Time::FrameCount();
    }
    void Stop() {
        steps_.clear();
        next_ = 0;
    }
    bool Playing() const { return next_ < steps_.size(); }

    void BeginFrame() override {
        // The -1 makes the frame after Start number 0: started in frame 10, frame 11 gives 11 - 10
        // - 1 = 0 and frame 13 gives 2.
        const int64_t frame = Time::FrameCount() - startFrame_ - 1;
        // Steps that share a frame are applied together, in script order; with <= a step whose
        // frame was passed over still runs.
        while (next_ < steps_.size() && steps_[next_].frame <= frame) {
            const InputStep& step = steps_[next_++];
            switch (step.action) {
                case InputStep::Action::Down:
                    Input::PressThisFrame(step.position);
                    break;
                case InputStep::Action::Move:
                    Input::SetMousePosition(step.position);
                    break;
                case InputStep::Action::Up:
                    Input::ReleaseThisFrame(step.position);
                    break;
            }
        }
    }

  private:
    std::vector<InputStep> steps_;
    size_t next_ = 0;
    int64_t startFrame_ = 0;
};

}  // namespace

void InputReplay::Install(std::shared_ptr<const InputScript> script) {
    InstalledScript() = std::move(script);
}

void InputReplay::Uninstall() {
    InstalledScript().reset();
}

bool InputReplay::Installed() {
    return InstalledScript() != nullptr;
}

bool InputReplay::Replay(const std::string& name) {
    const std::shared_ptr<const InputScript>& script = InstalledScript();
    if (script == nullptr) {
        Log::Warning("[Input] no pointer script to replay \"" + name + "\" from");
        return false;
    }
    const std::vector<InputStep>* block = script->Block(name);
    if (block == nullptr) {
        Log::Warning("[Input] the pointer script has no block \"" + name + "\"");
        return false;
    }
    Player* player = Player::Current();
    if (player == nullptr) {
        Log::Warning("[Input] no frame loop to replay \"" + name + "\" in");
        return false;
    }
    // Start takes its own copy of the steps, so a later Install or Uninstall leaves the block
    // under way untouched.
    player->Service<ReplayService>()->Start(*block);
    return true;
}

bool InputReplay::IsReplaying() {
    Player* player = Player::Current();
    return player != nullptr && player->Service<ReplayService>()->Playing();
}

void InputReplay::Stop() {
    if (Player* player = Player::Current()) player->Service<ReplayService>()->Stop();
}

}  // namespace engine
