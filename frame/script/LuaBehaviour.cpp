/*
 * Ties a component to a script object: it runs the chosen script in a private environment, keeps
 * the one table that returns, writes the configured variables into it and forwards the component's
 * lifecycle events to functions of that table. OnCreate has to come first, since the other events
 * call functions that Initialize has cached and do nothing where there is none. A script given by
 * name runs through a one-line chunk that extends this component with the module's class, while a
 * text asset runs as it stands. OnDestroy releases the script references.
 */
#include "frame/script/LuaBehaviour.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <lua.hpp>
#include <string_view>
#include <utility>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "engine/core/AsyncErrors.h"
#include "engine/core/Node.h"
#include "frame/script/LuaEnvironment.h"
#include "frame/util/QVUtility.h"

namespace QV::UIFramework {
namespace {

// One line, so the chunk's own errors report line 1.
constexpr std::string_view kClassChunk =
    "require(\"Common/System\");local cls = require(\"{0}\"); return kbrExtends(target,cls);";

// The module name as the inside of a Lua string literal: every byte other than a letter, a digit or one of
// "/_-." is written as a decimal escape, so no name can end the string or the line.
std::string LiteralText(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        // A plain char may be negative, which std::isalnum does not accept and which %03u would
        // print as a huge number.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '/' || c == '_' || c == '-' || c == '.') {
            out.push_back(c);
        } else {
            // Room for the backslash, three digits and the terminator. The escape has three digits
            // even for small bytes, so a digit behind it is not read as part of it: a quote
            // followed by 1 becomes \0341, which Lua reads as byte 34 and then "1".
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\%03u", byte);
            out += escaped;
        }
    }
    return out;
}

// The result is a view into the caller's text and must not outlive it. Text of blanks alone gives
// an empty view.
std::string_view Trim(std::string_view text) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Writes the value in the form scripts use: a colour goes in as a vector in r, g, b, a order, an
// asset reference as its key without loading the asset, and an unset value as nullptr.
template <typename Key>
void SetValue(const binding::LuaTable& table, const Key& key, const VariableValue& value) {
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                table.Set(key, nullptr);
            else if constexpr (std::is_same_v<V, Color>)
                table.Set(key, glm::vec4(v.r, v.g, v.b, v.a));
            else if constexpr (std::is_same_v<V, AssetReference>)
                table.Set(key, v.key);
            else
                table.Set(key, v);
        },
        value);
}

// Runs fn() and returns its one table result; anything else throws with an empty message.
binding::LuaTable RunForOneTable(const binding::LuaEnv& env, const binding::LuaFunction& fn) {
    binding::detail::EnvState* state = env.SharedState().get();
    lua_State* L = state->L;
    binding::detail::CallScope scope(state);
    binding::detail::EnsureStack(L, 2);
    lua_pushcfunction(L, &binding::detail::MessageHandler);
    fn.Push(L);
    // LUA_MULTRET keeps all the results so they can be counted; asking for one would pad a missing
    // result with nil and cut off extra ones.
    binding::detail::PCall(L, 0, LUA_MULTRET, scope.Base() + 1);
    // The message handler sits at Base() + 1 and the results lie above it: with a base of 4 the
    // handler is at 5, and a top of 6 means one result.
    const int results = lua_gettop(L) - (scope.Base() + 1);
    if (results != 1 || !lua_istable(L, -1)) throw binding::LuaException("", "");
    return binding::LuaTable::FromStack(L, -1);
}

}  // namespace

void LuaBehaviour::Initialize() {
    binding::LuaEnv* env = LuaEnvironment::LuaEnv();
    if (env == nullptr) throw binding::LuaException("the script environment is not running", "");

    scriptEnv_ = env->NewTable();
    {
        binding::LuaTable meta = env->NewTable();
        // Names the script does not define are read from the globals, while its own global
        // assignments land in scriptEnv_ and do not reach other scripts.
        meta.Set("__index", env->Global());
        env->SetMetatable(scriptEnv_, meta);
    }
    // Has to be set before the chunk runs, because the class chunk passes `target` to kbrExtends.
    scriptEnv_.Set("target", this);

    // Lua names the chunk in its error messages, so an error in the script of a node "Shop" points
    // to LuaBehaviour(Shop).
    const std::string chunkName =
        QVFramework::QVUtility::Format("{0}({1})", "LuaBehaviour", GetNode()->Name());
    binding::LuaTable object;
    if (script.Type() == ScriptReferenceType::ManualName || script.Type() == ScriptReferenceType::Filename) {
        std::string module = script.Filename();
        // "app.ui.Shop" and "app/ui/Shop" thus name the same module.
        std::replace(module.begin(), module.end(), '.', '/');
        const std::string text = QVFramework::QVUtility::Format(kClassChunk, LiteralText(module));
        const binding::LuaFunction chunk = env->LoadString(text, chunkName, &scriptEnv_);
        object = RunForOneTable(*env, chunk);
    } else {
        // Without an asset an empty chunk is run; it returns no table, so RunForOneTable throws
        // and OnCreate fails.
        const engine::Asset* text = script.Text().Get();
        const binding::LuaFunction chunk =
            env->LoadString(text ? text->Text() : std::string_view(), chunkName, &scriptEnv_);
        object = RunForOneTable(*env, chunk);
    }
    metatable_ = std::move(object);

    // Comes before the first callback, so Awake already sees the values.
    InjectVariables();

    // The functions are looked up once: a script that later puts another function under one of
    // these names in its table does not change what is called.
    onAwake_ = metatable_.GetFunction("Awake");
    onEnable_ = metatable_.GetFunction("Enable");
    onDisable_ = metatable_.GetFunction("Disable");
    onStart_ = metatable_.GetFunction("Start");
    onDestroy_ = metatable_.GetFunction("Destroy");
}

void LuaBehaviour::InjectVariables() {
    for (const Variable& variable : variables.Variables()) {
        const std::string_view name = Trim(variable.Name());
        if (name.empty()) continue;
        const VariableValue value = variable.GetValue();
        binding::LuaTable autoTable;
        try {
            // A variable " title " is trimmed to "title" and looked up as "_auto_title". If that
            // is a table, its "value" field gets the value and the object's own "title" is left
            // alone; otherwise "title" is set directly.
            autoTable = metatable_.GetTable(QVFramework::QVUtility::Format("_auto_{0}", name));
        } catch (const binding::LuaException&) {
            // not a table under that key: the plain field is set
        }
        if (autoTable)
            SetValue(autoTable, std::string_view("value"), value);
        else
            SetValue(metatable_, name, value);
    }
}

void LuaBehaviour::OnCreate() {
    try {
        Initialize();
    } catch (...) {
        // Inert from here on; the private environment stays until destruction.
        metatable_.Reset();
        onAwake_.Reset();
        onEnable_.Reset();
        onDisable_.Reset();
        onStart_.Reset();
        onDestroy_.Reset();
        throw;
    }
    // Outside the try block: an error in Awake reaches the caller too, but the object and its
    // callbacks stay in place and later events still run.
    if (onAwake_) onAwake_.Call(this);
}

void LuaBehaviour::OnEnable() {
    if (onEnable_) onEnable_.Call(this);
}

void LuaBehaviour::OnDisable() {
    if (onDisable_) onDisable_.Call(this);
}

void LuaBehaviour::OnStart() {
    if (!onStart_) return;
    // A standard exception in Start is reported with the node and goes no further, while errors in
    // the other callbacks pass to the caller.
    try {
        onStart_.Call(this);
    } catch (const std::exception& e) {
        engine::AsyncErrors::Report(e.what(), GetNode());
    }
}

void LuaBehaviour::OnDestroy() {
    // The destructor does the release, so it also happens when Destroy throws, and the references
    // stay valid while Destroy runs.
    struct Release {
        LuaBehaviour& self;
        ~Release() {
            self.onAwake_.Reset();
            self.onEnable_.Reset();
            self.onDisable_.Reset();
            self.onStart_.Reset();
            self.onDestroy_.Reset();
            self.metatable_.Reset();
            self.scriptEnv_.Reset();
        }
    } release{*this};
    if (onDestroy_) onDestroy_.Call(this);
}

}  // namespace QV::UIFramework
