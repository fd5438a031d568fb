/*
 * Makes a timeline's outputs and files bindings under the key's instance id, so the track returned
 * by AddOutput can serve as the key for both binding calls.
 */
#include "engine/timeline/TimelineDirector.h"

#include <memory>
#include <utility>

namespace engine {

TimelineTrack* TimelineAsset::AddOutput(std::string streamName) {
    auto track = std::make_unique<TimelineTrack>(streamName);
    TimelineTrack* raw = track.get();
    // Moving the owning pointer leaves the track's address unchanged, so raw stays valid as the
    // list grows.
    tracks_.push_back(std::move(track));
    outputs_.push_back({std::move(streamName), raw});
    return raw;
}

Object* TimelineDirector::GetGenericBinding(const Object* key) const {
    if (key == nullptr) return nullptr;
    auto it = bindings_.find(key->InstanceId());
    return it != bindings_.end() ? it->second.Get() : nullptr;
}

void TimelineDirector::SetGenericBinding(const Object* key, Object* value) {
    if (key == nullptr) return;
    if (value == nullptr)
        bindings_.erase(key->InstanceId());
    else
        bindings_[key->InstanceId()] = value;
}

}  // namespace engine
