// How scripts see the native status codes: QV.NativeCore.NativeErrorCode.
#include "platform/bridge/NativeErrorCode.h"

#include "binding/ClassBinder.h"

namespace QV::NativeCore {

// Scripts see only the codes listed here, so a code added to NativeErrorCode needs its own entry
// before they can use it.
void WrapNativeErrorCode(binding::LuaEnv& env) {
    // Each getter returns a copy of the constant and no setter is given. The value keeps the
    // constant's C++ type, with no cast to an integer as the enumeration tables make.
    binding::ClassBinder<NativeErrorCode>(env, "QV.NativeCore.NativeErrorCode")
        .StaticProperty("CODE_SUCCEED", [] { return NativeErrorCode::CODE_SUCCEED; })
        .StaticProperty("CODE_CANCEL", [] { return NativeErrorCode::CODE_CANCEL; })
        .StaticProperty("CODE_FAILED", [] { return NativeErrorCode::CODE_FAILED; })
        .StaticProperty("CODE_NOPLUGIN", [] { return NativeErrorCode::CODE_NOPLUGIN; })
        .StaticProperty("CODE_PHONE_GET_FAILED", [] { return NativeErrorCode::CODE_PHONE_GET_FAILED; })
        .StaticProperty("CODE_PHONE_AUTH_FAILED", [] { return NativeErrorCode::CODE_PHONE_AUTH_FAILED; })
        .StaticProperty("CODE_PHONE_OTHER_LOGIN_WAY",
                        [] { return NativeErrorCode::CODE_PHONE_OTHER_LOGIN_WAY; })
        .StaticProperty("BASE_CODE_PHONE", [] { return NativeErrorCode::BASE_CODE_PHONE; });
}

}  // namespace QV::NativeCore
