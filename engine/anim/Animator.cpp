/*
 * Tracks which state each layer plays and how far it has got, and in a simpler form whether a
 * particle system is still running. Play copies the clip's length and loop flag into the layer, so
 * OnUpdate needs no clip lookup. Both components advance by the scaled frame time in OnUpdate.
 */
#include "engine/anim/Animator.h"

#include "engine/core/Node.h"
#include "engine/core/Time.h"

namespace engine {

bool AnimatorStateInfo::IsName(std::string_view name) const {
    // Hash 0 marks a layer nothing played on, so it matches no name.
    return fullPathHash != 0 && fullPathHash == Animator::StringToHash(name);
}

int Animator::StringToHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return static_cast<int>(h);
}

const AnimationClip* Animator::FindClip(std::string_view name) const {
    for (const AnimationClip& clip : clips)
        if (clip.name == name) return &clip;
    return nullptr;
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    Play(StringToHash(stateName), layer, normalizedTime);
}

void Animator::Play(int stateHash, int layer, float normalizedTime) {
    AnimatorStateInfo info;
    info.fullPathHash = stateHash;
    info.normalizedTime = normalizedTime;
    for (const AnimationClip& clip : clips) {
        if (StringToHash(clip.name) != stateHash) continue;
        info.length = clip.length;
        info.loop = clip.loop;
        break;
    }
    // Replaces whatever the layer held. When no clip matched, length is still 0 and OnUpdate
    // leaves the time alone.
    layers_[layer] = info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    const auto it = layers_.find(layer);
    return it == layers_.end() ? AnimatorStateInfo{} : it->second;
}

void Animator::OnUpdate() {
    // At speed 1, a 0.5 second frame adds 0.25 to a 2 second clip.
    const float step = static_cast<float>(Time::DeltaTime()) * speed;
    for (auto& [layer, info] : layers_)
        if (info.length > 0.0f) info.normalizedTime += step / info.length;
}

void ParticleSystem::Play(bool withChildren) {
    // Starts from zero even when the system is already playing.
    const auto start = [](ParticleSystem* p) {
        p->playing_ = true;
        p->elapsed_ = 0.0;
    };
    if (!withChildren) return start(this);
    for (ParticleSystem* p : GetNode()->GetComponentsInChildren<ParticleSystem>(true)) start(p);
}

void ParticleSystem::Stop(bool withChildren) {
    if (!withChildren) {
        playing_ = false;
        return;
    }
    for (ParticleSystem* p : GetNode()->GetComponentsInChildren<ParticleSystem>(true)) p->playing_ = false;
}

void ParticleSystem::OnUpdate() {
    if (!playing_) return;
    elapsed_ += Time::DeltaTime();
    if (elapsed_ >= duration) playing_ = false;
}

}  // namespace engine
