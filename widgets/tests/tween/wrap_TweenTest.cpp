// Scripts drive tweens, tween objects and the tween utility through a real interpreter, frame by frame.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "frame/tests/RunScript.h"
#include "widgets/tween/TweenObject.h"
#include "widgets/wrap_Widgets.h"

namespace QV::test {
namespace {

// Each test puts C++ objects into the interpreter's globals and runs one chunk, whose own asserts
// do most of the checking. SetUp registers the widget classes and adds three helpers: one advances
// the player, two read a node's x back for the script. Inside a chunk, time moves only when it
// calls frame, so a position can be checked at an exact point of a tween. The log lines left by
// failing callbacks are out of the script's sight, so C++ checks them after the chunk returns.
class TweenBindingTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        RegisterWidgetsScriptClasses(env);
        // A step is 0.1, so frame(5) brings a tween of Duration 1 to its middle.
        env.Global().Set("frame", std::function<void(int)>([this](int n) {
                             for (int i = 0; i < n; ++i) player.RunFrame(0.1);
                         }));
        env.Global().Set("localx", std::function<float(engine::Node*)>(
                                       [](engine::Node* n) { return n->GetTransform().LocalPosition().x; }));
        env.Global().Set("worldx", std::function<float(engine::Node*)>(
                                       [](engine::Node* n) { return n->GetTransform().Position().x; }));
    }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }
    void Run(const std::string& chunk) { RunScript(env, chunk); }
    engine::Player player;
    engine::LogCapture log;
    // Members are destroyed in reverse order, so the interpreter, which holds the lambda that uses
    // player, goes before player does.
    binding::LuaEnv env;
};

TEST_F(TweenBindingTest, ScriptsBuildAndPlayGroups) {
    engine::Node* node = engine::Node::Create("title");
    env.Global().Set("obj", node->AddComponent<NR::TweenObject>());
    env.Global().Set("node", node);
    // Five frames of the linear move from 0 to 2 give x = 1, and ten more pass its end. The group
    // lasts 1, the longer of its two tweens, and its callback runs once even though the scale
    // tween loops. A missing group reads as nil, while playing or stopping one raises a script
    // error that pcall can catch.
    Run(R"(
        local linear = {keys = {{time = 0, value = 0, inTangent = 1, outTangent = 1},
                                {time = 1, value = 1, inTangent = 1, outTangent = 1}}}
        obj:AddGroup()
        local group = obj:GetGroup(0)
        local move = QV.NR.TweenPosition()
        move.Duration = 1
        move.To = {2, 0, 0}
        move.AnimationCurve = linear
        group:AddPosition(move)
        local spin = QV.NR.TweenScale()
        spin.Duration = 0.5
        spin.To = {3, 3, 3}
        spin.WrapMode = QV.NR.TweenWrapMode.Loop
        spin.AnimationCurve = linear
        group:AddScale(spin)
        obj:ResetTransform()
        assert(obj:GetGroupDuration(0) == 1)
        assert(obj:GetGroup(3) == nil)
        local done = 0
        obj:PlayGroup(0, function() done = done + 1 end)
        frame(5)
        assert(math.abs(localx(node) - 1) < 1e-4, localx(node))
        assert(move.m_Twenner.IsActive)
        frame(10)
        assert(done == 1)
        local ok, err = pcall(function() obj:PlayGroup(-1) end)
        assert(not ok and tostring(err):find("out of range"), tostring(err))
        ok, err = pcall(function() obj:Stop(7) end)
        assert(not ok and tostring(err):find("out of range"), tostring(err))
        obj:Pause()
        assert(obj.IsPause)
        obj:UnPause()
        obj:Stop()
        assert(not obj.IsPause)
    )");
}

TEST_F(TweenBindingTest, UtilityGuardsScriptCallbacks) {
    env.Global().Set("a", engine::Node::Create("a"));
    env.Global().Set("b", engine::Node::Create("b"));
    // Eleven frames make 1.1, past the end of both tweens. The error raised on completion must not
    // escape into the chunk, or the asserts after it would not run. Kill has to accept both a
    // finished tween and nil.
    Run(R"(
        QV.NR.TweenUtility.Init(200, 20)
        local t = engine.Tween.LocalMove(a, {1, 0, 0}, 0.5)
        t:SetEase(0)
        t:OnComplete(function() error("script completion failed") end)
        QV.NR.TweenUtility.Pause(t)
        QV.NR.TweenUtility.Play(t)
        local arrived = false
        QV.NR.TweenUtility.PlayerMove(b, {4, 0, 0}, 1, function() arrived = true end)
        frame(5)
        assert(math.abs(worldx(b) - 2) < 1e-4)
        frame(6)
        assert(t.IsComplete and arrived)
        QV.NR.TweenUtility.Kill(t)
        QV.NR.TweenUtility.Kill(nil)
        local guarded = QV.NR.TweenUtility.PackageCallBack(function() error("inside") end)
        guarded()
    )");
    // Two callbacks fail and each leaves two lines, so the second failure starts at index 2. The
    // count is asserted first because the indexing below would run past the end of a shorter list.
    const auto lines = log.Lines();
    ASSERT_EQ(4u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].text.find("script completion failed"));
    EXPECT_EQ(0u, lines[1].text.find("stack traceback"));
    EXPECT_NE(std::string::npos, lines[2].text.find("inside"));
}

}  // namespace
}  // namespace QV::test
