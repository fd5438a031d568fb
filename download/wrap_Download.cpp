// The script surface of download/, in one list. Each Wrap function lives in the wrap_ file beside its class.
#include "download/wrap_Download.h"

#include "binding/LuaEnv.h"

namespace QVFramework {
void WrapWDownload(binding::LuaEnv& env);
namespace Download {
void WrapErrorCode(binding::LuaEnv& env);
void WrapDetailInfo(binding::LuaEnv& env);
void WrapApkDownload(binding::LuaEnv& env);
}  // namespace Download
}  // namespace QVFramework

namespace QV {

void WrapHotUpdateManager(binding::LuaEnv& env);

void RegisterDownloadScriptClasses(binding::LuaEnv& env) {
    QVFramework::Download::WrapErrorCode(env);
    QVFramework::Download::WrapDetailInfo(env);
    QVFramework::WrapWDownload(env);
    WrapHotUpdateManager(env);
    QVFramework::Download::WrapApkDownload(env);
}

}  // namespace QV
