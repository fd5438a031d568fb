// How scripts see the progress records: every field of DetailInfo readable and writable, groupInfos a table
// by priority; GroupInfo's progress is read-only, worked out from its lengths.
#include "download/common/DetailInfo.h"

#include "binding/ClassBinder.h"

namespace QVFramework::Download {

void WrapDetailInfo(binding::LuaEnv& env) {
    binding::ClassBinder<GroupInfo>(env, "QVFramework.Download.GroupInfo")
        .Constructor<>()
        .Property("priority", &GroupInfo::priority)
        .Property("successCount", &GroupInfo::successCount)
        .Property("failedCount", &GroupInfo::failedCount)
        .Property("totalCount", &GroupInfo::totalCount)
        .Property("currentLength", &GroupInfo::currentLength)
        .Property("totalLength", &GroupInfo::totalLength)
        .Property("progress", &GroupInfo::Progress);
    binding::ClassBinder<DetailInfo>(env, "QVFramework.Download.DetailInfo")
        .Constructor<>()
        .Property("speed", &DetailInfo::speed)
        .Property("currentFileCount", &DetailInfo::currentFileCount)
        .Property("totalFileCount", &DetailInfo::totalFileCount)
        .Property("currentLength", &DetailInfo::currentLength)
        .Property("totalLength", &DetailInfo::totalLength)
        .Property("deepCheckedCount", &DetailInfo::deepCheckedCount)
        .Property("totalDeepCheckCount", &DetailInfo::totalDeepCheckCount)
        .Property("progress", &DetailInfo::progress)
        .Property("state", &DetailInfo::state)
        .Property("stateChanged", &DetailInfo::stateChanged)
        .Property("groupInfos", &DetailInfo::groupInfos);
}

}  // namespace QVFramework::Download
