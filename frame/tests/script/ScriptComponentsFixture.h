/*
 * Starts the shared LuaEnvironment inside a temporary application layout and serves required
 * modules from a map instead of from disk. SetUp configures the application before the interpreter
 * starts, then adds the loader and registers the frame classes. Tests put source text into
 * modules, run chunks through Env, read results with Global and advance time with player.
 */
#pragma once
// A running game interpreter with the frame's script classes and in-memory modules, over a frame loop.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/content/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "frame/script/LuaEnvironment.h"
#include "frame/wrap_Frame.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::testing_support {

// Returns a new table that holds the target and finds its missing keys in cls.
constexpr const char* kSystemModule = R"(
    function kbrExtends(target, cls)
        return setmetatable({target = target}, {__index = cls})
    end)";

class ScriptComponentsTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        std::filesystem::create_directories(root / "package/streaming");
        std::filesystem::create_directories(root / "data");
        ASSERT_TRUE(engine::Application::Configure(root / "package", root / "data", {}));
        LuaEnvironment::Init();
        modules["Common/System"] = kSystemModule;
        // The name is recorded before the lookup, so required also lists modules that were not
        // found. The map is read at load time, so a test can add modules after SetUp.
        Env().AddLoader([this](std::string& name) -> std::optional<std::string> {
            required.push_back(name);
            const auto found = modules.find(name);
            if (found == modules.end()) return std::nullopt;
            return found->second;
        });
        RegisterFrameScriptClasses(Env());
    }
    // The frame after Dispose lets work put off to the next frame run while the player still
    // exists.
    void TearDown() override {
        LuaEnvironment::Dispose();
        player.RunFrame(0.0);
    }

    binding::LuaEnv& Env() { return *LuaEnvironment::LuaEnv(); }
    template <typename T>
    T Global(const char* name) {
        return Env().Global().Get<T>(name);
    }

    engine::Player player;
    // Must stay above root, which is initialised from it; members are built in the order they are
    // declared.
    testsupport::TempFolder folder;
    const std::filesystem::path root = folder.Path();
    std::map<std::string, std::string> modules;
    std::vector<std::string> required;
};

}  // namespace QV::testing_support
