// How scripts see the timeline binding aid and TimeLineUtil.SetAnimationTrack (QV.NR); transforms cross as
// their nodes.
#include "widgets/aid/TimelineBindingAid.h"

#include <string>

#include "binding/ClassBinder.h"
#include "engine/core/Node.h"
#include "engine/timeline/TimelineDirector.h"
#include "widgets/support/TimeLineUtil.h"

namespace QV::NR {

void WrapTimelineBindingAid(binding::LuaEnv& env) {
    using T = TimelineBindingAid;
    // m_BindlingList is the name on the script side too, so a rename in C++ has to keep this
    // string.
    binding::ClassBinder<T>(env, "QV.NR.TimelineBindingAid")
        .Property("m_BindlingList", &T::m_BindlingList)
        .Method("Bind", &T::Bind)
        .Method("GetBindings", &T::GetBindings)
        .Method("SetFirstChildToParent", &T::SetFirstChildToParent)
        .Method("SetTransformToParentFirstPlace", &T::SetTransformToParentFirstPlace);
    // Bound for its static function alone; nothing here needs an instance of TimeLineUtil.
    binding::ClassBinder<TimeLineUtil>(env, "QV.NR.TimeLineUtil")
        .StaticFunction("SetAnimationTrack",
                        [](engine::TimelineDirector* pd, const std::string& streamName, engine::Object* obj) {
                            // The lambda fixes the three argument types and returns nothing, so a
                            // result of the call would not reach scripts.
                            TimeLineUtil::SetAnimationTrack(pd, streamName, obj);
                        });
}

}  // namespace QV::NR
