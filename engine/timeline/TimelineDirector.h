#pragma once
// A timeline director's record: the timeline asset it plays, whose outputs each carry a stream name and the
// track that is their key, and the generic bindings from tracks to objects. Nothing plays. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {

// A track of a timeline: the key its output is bound by.
class TimelineTrack : public Object {
  public:
    using Object::Object;
};

// One output of a timeline: the name it is shown by and its track (the binding key).
struct PlayableBinding {
    std::string streamName;
    Ref<TimelineTrack> sourceObject;
};

class TimelineAsset : public Object {
  public:
    using Object::Object;
    // The outputs in track order. Tracks made here are owned by the asset.
    const std::vector<PlayableBinding>& Outputs() const { return outputs_; }
    TimelineTrack* AddOutput(std::string streamName);

  private:
    std::vector<std::unique_ptr<TimelineTrack>> tracks_;
    std::vector<PlayableBinding> outputs_;
};

class TimelineDirector : public Component {
  public:
    // Null when none is set or it was destroyed; not owned.
    TimelineAsset* PlayableAsset() const { return asset_.Get(); }
    void SetPlayableAsset(TimelineAsset* asset) { asset_ = asset; }

    // The object bound to the key (a track); null when none or destroyed.
    Object* GetGenericBinding(const Object* key) const;
    // Null value clears the binding.
    void SetGenericBinding(const Object* key, Object* value);
    void ClearGenericBinding(const Object* key) { bindings_.erase(key != nullptr ? key->InstanceId() : 0); }

  private:
    Ref<TimelineAsset> asset_;
    std::map<int64_t, Ref<Object>> bindings_;  // by the key's instance id
};

QV_DESCRIBE_EMPTY(TimelineDirector)

}  // namespace engine
