// The script surface of net/, in one list. Each Wrap function lives in the wrap_ file beside its class.
#include "net/wrap_Net.h"

#include "binding/LuaEnv.h"

namespace QV {

void WrapWLogClientLua(binding::LuaEnv& env);
void WrapWNetManager(binding::LuaEnv& env);
namespace WNet {
void WrapWNetClient(binding::LuaEnv& env);
namespace Utility {
void WrapWNetUtility(binding::LuaEnv& env);
}
}  // namespace WNet

void RegisterNetScriptClasses(binding::LuaEnv& env) {
    WrapWLogClientLua(env);
    WNet::WrapWNetClient(env);
    WrapWNetManager(env);
    WNet::Utility::WrapWNetUtility(env);
}

}  // namespace QV
