// The script surface of frame/, in one list. Each Wrap function lives in the wrap_ file beside its class.
#include "frame/wrap_Frame.h"

#include "binding/LuaEnv.h"

namespace QV {

void WrapQVLog(binding::LuaEnv& env);
void WrapFileUtil(binding::LuaEnv& env);
void WrapByteUtil(binding::LuaEnv& env);
void WrapStringUtil(binding::LuaEnv& env);
void WrapStagework(binding::LuaEnv& env);
void WrapQVFacade(binding::LuaEnv& env);
void WrapObjectPoolManager(binding::LuaEnv& env);
void WrapConfigAssetManager(binding::LuaEnv& env);
void WrapLanguageManager(binding::LuaEnv& env);
void WrapLuaEnvironment(binding::LuaEnv& env);
void WrapGameConst(binding::LuaEnv& env);
void WrapSocketDomains(binding::LuaEnv& env);
void WrapGameConfigs(binding::LuaEnv& env);
void WrapSceneRootPosition(binding::LuaEnv& env);
void WrapAppMain(binding::LuaEnv& env);
void WrapObjects(binding::LuaEnv& env);
void WrapInput(binding::LuaEnv& env);
void WrapButton(binding::LuaEnv& env);
void WrapScrollRect(binding::LuaEnv& env);
void WrapText(binding::LuaEnv& env);
void WrapLuaBehaviour(binding::LuaEnv& env);
void WrapLuaBindingTargetWrapper(binding::LuaEnv& env);
void WrapLuaMain(binding::LuaEnv& env);
void WrapPbExcelMD5Info(binding::LuaEnv& env);

void RegisterFrameScriptClasses(binding::LuaEnv& env) {
    WrapQVLog(env);
    WrapFileUtil(env);
    WrapByteUtil(env);
    WrapStringUtil(env);
    WrapStagework(env);
    WrapQVFacade(env);
    WrapObjectPoolManager(env);  // the managers after the facade: each replaces its field's placeholder
    WrapConfigAssetManager(env);
    WrapLanguageManager(env);
    WrapLuaEnvironment(env);
    WrapGameConst(env);
    WrapSocketDomains(env);  // before GameConfigs, whose domains field holds one
    WrapGameConfigs(env);
    WrapSceneRootPosition(env);
    WrapAppMain(env);
    WrapLuaBehaviour(env);
    WrapLuaBindingTargetWrapper(env);
    WrapObjects(env);  // after EngineExtension: its SetLocalPosition takes the vector form too
    WrapInput(env);
    WrapButton(env);
    WrapScrollRect(env);
    WrapText(env);
    WrapLuaMain(env);
    WrapPbExcelMD5Info(env);
}

}  // namespace QV
