/*
 * Points the outputs of a director's current timeline that carry a given stream name at one
 * object.
 */
#include "widgets/support/TimeLineUtil.h"

#include "engine/timeline/TimelineDirector.h"

namespace QV::NR {

void TimeLineUtil::SetAnimationTrack(engine::TimelineDirector* pd, std::string_view streamName,
                                     engine::Object* obj) {
    if (pd == nullptr) return;
    const engine::TimelineAsset* timeline = pd->PlayableAsset();
    if (timeline == nullptr) return;
    // The scan goes on after a match, so two outputs named "Hero" both get obj.
    for (const engine::PlayableBinding& output : timeline->Outputs())
        if (output.streamName == streamName) pd->SetGenericBinding(output.sourceObject.Get(), obj);
}

}  // namespace QV::NR
