// How scripts see the iOS twin of the activity utilities: QV.NativeCore.QVGameActivityUtilNativeIOS.
#include "platform/device/QVGameActivityUtilNativeIOS.h"

#include "binding/ClassBinder.h"

namespace QV::NativeCore {

void WrapQVGameActivityUtilNativeIOS(binding::LuaEnv& env) {
    using I = QVGameActivityUtilNativeIOS;
    binding::ClassBinder<I>(env, "QV.NativeCore.QVGameActivityUtilNativeIOS")
        .StaticFunction("RequestIOSAtt", &I::RequestIOSAtt)
        .StaticFunction("ShowAlertView", &I::ShowAlertView)
        .StaticFunction("ShowToast", &I::ShowToast);
}

}  // namespace QV::NativeCore
