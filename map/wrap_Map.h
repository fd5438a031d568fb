#pragma once

#include <string>
#include <vector>

#include "map/grid/TileMapObj.h"
#include "map/hex/LogicType.h"

namespace binding {
class LuaEnv;
class LuaTable;
}  // namespace binding

namespace QV {

// Every script-facing class of the map.
void RegisterMapScriptClasses(binding::LuaEnv& env);

// The parts of that list, each in its wrap file.
void WrapStateMachine(binding::LuaEnv& env);
void WrapTimeOfDay(binding::LuaEnv& env);
void WrapSceneProxies(binding::LuaEnv& env);
void WrapMapCameras(binding::LuaEnv& env);
void WrapExport(binding::LuaEnv& env);
void WrapGenerator(binding::LuaEnv& env);
void WrapStreamingMap(binding::LuaEnv& env);

// Shared by the wrap files: logic types named by scripts (or by number; an unknown name is an argument
// error), and a trick's export as a table by key.
std::vector<TMapEdit::LogicType> LogicTypesArg(const std::vector<std::string>& names);
binding::LuaTable ExportToScript(const binding::LuaEnv& env, const TMapEdit::ExportDictionary& dictionary);

}  // namespace QV
