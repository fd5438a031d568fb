/*
 * Prepares and resets the static state that tool host tests depend on: application paths, frame
 * hooks, the routine host provider and the log type. A test writes its modules with Script,
 * creates a LuaMain and moves time with Frame.
 */
#pragma once
// A package folder with loose tool scripts below "lua/", a player to step, and a persistent routine host
// for the tool host's next-frame closes.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/content/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "frame/base/FrameHooks.h"
#include "frame/log/QVLog.h"
#include "frame/tools/LuaMain.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::test {

class RoutineHost : public engine::Component {};

class ToolHostFixture : public testing::Test {
  protected:
    // The folders are made before Configure is given their paths, and the player exists before the
    // node that carries the routine host is created.
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        for (const char* sub : {"resources", "scenes", "streaming", "lua"})
            std::filesystem::create_directories(temp_.Path() / "package" / sub);
        ASSERT_TRUE(engine::Application::Configure(temp_.Path() / "package", temp_.Path() / "data", {}));
        FrameHooks::Current() = {};
        player_ = std::make_unique<engine::Player>();
        host_ = engine::Node::Create("host")->AddComponent<RoutineHost>();
        LuaMain::SetRoutineHost([this]() -> engine::Component* { return host_.Get(); });
    }
    void TearDown() override {
        // The provider captures this, so it is removed before the player goes and the fixture
        // dies.
        LuaMain::SetRoutineHost({});
        player_.reset();
        FrameHooks::Current() = {};
        QVLog::SetLogType(2);
    }

    void Script(const std::string& module, const std::string& source) const {
        temp_.Write("package/lua/" + module + ".lua", source);
    }
    void Frame(double delta = 0.02) { player_->RunFrame(delta); }

    // Declared first and so destroyed last: the folder outlives the other members.
    testsupport::TempFolder temp_;
    std::unique_ptr<engine::Player> player_;
    engine::Ref<RoutineHost> host_;
    engine::LogCapture log_;
};

}  // namespace QV::test
