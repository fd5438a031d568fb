#pragma once
// A component that runs one script class per scene object in a private environment, injects its serialized
// variables into the script object and forwards the object's life moments to it.

#include <string>

#include "binding/LuaRef.h"
#include "engine/core/Component.h"
#include "frame/script/ILuaExtension.h"
#include "frame/script/ScriptReference.h"
#include "frame/script/Variable.h"

namespace QV::UIFramework {

// Runs in the game's interpreter (LuaEnvironment::LuaEnv()). Set script and variables before the creation
// moment (add it to an inactive node, or pass them to the constructor).
class LuaBehaviour : public engine::Component, public ILuaExtension {
  public:
    LuaBehaviour() = default;
    LuaBehaviour(ScriptReference scriptRef, VariableArray vars)
        : script(std::move(scriptRef)), variables(std::move(vars)) {}

    ScriptReference script;
    VariableArray variables;

    const binding::LuaTable& GetMetatable() const override { return metatable_; }
    // The private environment; empty after destruction.
    const binding::LuaTable& ScriptEnv() const { return scriptEnv_; }

    // Runs the script class and fills the script object; a chunk that gives anything but one table raises an
    // error with an empty message and leaves the component without script object and callbacks.
    virtual void Initialize();

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    // An error of "Start" goes to engine::AsyncErrors: this moment returns normally.
    void OnStart() override;
    void OnDestroy() override;

  private:
    void InjectVariables();

    binding::LuaTable scriptEnv_;
    binding::LuaTable metatable_;
    binding::LuaFunction onAwake_, onEnable_, onDisable_, onStart_, onDestroy_;
};

}  // namespace QV::UIFramework
