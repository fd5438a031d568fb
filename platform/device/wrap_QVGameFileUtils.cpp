// How scripts see the package file reader: QV.NativeCore.QVGameFileUtils. The awaitable form stays with
// C++, which awaits it.
#include "platform/device/QVGameFileUtils.h"

#include "binding/ClassBinder.h"

namespace QV::NativeCore {

void WrapQVGameFileUtils(binding::LuaEnv& env) {
    binding::ClassBinder<QVGameFileUtils>(env, "QV.NativeCore.QVGameFileUtils")
        .StaticFunction("SyncReadFileContent", &QVGameFileUtils::SyncReadFileContent);
}

}  // namespace QV::NativeCore
