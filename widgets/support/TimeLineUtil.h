#pragma once
// Timeline helpers for any timeline director. The battle presentation grows this class with its own
// helpers; the widgets need the track binding by stream name.

#include <string_view>

namespace engine {
class Object;
class TimelineDirector;
}  // namespace engine

namespace QV::NR {

class TimeLineUtil {
  public:
    // Every output of the director's timeline whose stream name equals streamName gets obj as its generic
    // binding; the others are left. Nothing without a director or a timeline.
    static void SetAnimationTrack(engine::TimelineDirector* pd, std::string_view streamName,
                                  engine::Object* obj);
};

}  // namespace QV::NR
