// How scripts see the code table: QVFramework.Download.ErrorCode.GetErrorMessage(code).
#include "download/common/ErrorCode.h"

#include "binding/ClassBinder.h"

namespace QVFramework::Download {

void WrapErrorCode(binding::LuaEnv& env) {
    binding::ClassBinder<ErrorCode>(env, "QVFramework.Download.ErrorCode")
        .StaticFunction("GetErrorMessage", &ErrorCode::GetErrorMessage);
}

}  // namespace QVFramework::Download
