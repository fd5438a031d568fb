#pragma once
// An animator: a controller of named clips, each also the state of that name, played per layer. Nothing is
// posed; each layer's current state only keeps its normalized time, which the animator advances in its
// update moment by the scaled frame time × speed ÷ the clip's length. A state without a clip stays at the
// time it was played at. Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"

namespace engine {

struct AnimationClip {
    std::string name;
    float length = 1.0f;  // seconds
    bool loop = false;
};
QV_DESCRIBE(AnimationClip, name, length, loop)

struct AnimatorStateInfo {
    int fullPathHash = 0;
    float normalizedTime = 0.0f;  // 1 at the end of the first pass; grows past it
    float length = 0.0f;
    bool loop = false;
    bool IsName(std::string_view name) const;
};

class Animator : public Component {
  public:
    std::vector<AnimationClip> clips;  // the controller's
    float speed = 1.0f;

    // The engine's state hash of a name: 32-bit FNV-1a of its bytes.
    static int StringToHash(std::string_view name);

    // Makes the state current on layer at normalizedTime.
    void Play(std::string_view stateName, int layer = 0, float normalizedTime = 0.0f);
    void Play(int stateHash, int layer = 0, float normalizedTime = 0.0f);
    // Empty info (hash 0) on a layer nothing played on.
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    // The first clip of that name, or null.
    const AnimationClip* FindClip(std::string_view name) const;

    void OnUpdate() override;

  private:
    std::map<int, AnimatorStateInfo> layers_;
};
QV_DESCRIBE(Animator, clips, speed)

// A particle system record: it plays until its duration ends. Play can take its children along.
class ParticleSystem : public Component {
  public:
    float duration = 1.0f;  // seconds of scaled time

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true);
    bool IsPlaying() const { return playing_; }

    void OnUpdate() override;

  private:
    bool playing_ = false;
    double elapsed_ = 0.0;
};
QV_DESCRIBE(ParticleSystem, duration)

}  // namespace engine
