// The channel as scripts use it: listeners set from Lua, bytes as Lua strings, script errors and the
// lifetime of the script functions a channel holds.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "binding/LuaRef.h"
#include "frame/facade/QVFacade.h"
#include "frame/log/QVLog.h"
#include "net/script/WNetChannel.h"
#include "net/script/WNetManager.h"
#include "net/tests/script/FakeChannelService.h"
#include "net/wrap_Net.h"

namespace QV {
namespace {

using qvtest::FakeChannelService;
using WNet::WNetConnectStatus;
using WNet::WNetIncomingMessageType;

// Every listener notes what it got in the global `seen`; `held` keeps the functions weakly, so a test can
// tell when the channel has let go of them.
constexpr const char* kListeners = R"(
seen = {}
held = setmetatable({}, {__mode = "v"})
local function note(text) seen[#seen + 1] = text end
local listeners = {
    AddLuaOnConnectedListener = function() note("connected") end,
    AddLuaOnDisconnectListener = function() note("disconnected") end,
    AddLuaOnReconnectingListener = function() note("reconnecting") end,
    AddLuaOnReceiveListener = function(group, cmd, data)
        note(group .. "," .. cmd .. ":" .. data)
        if data == "fail" then error("handler failed on purpose") end
    end,
    AddLuaOnErrorListener = function(code, message) note("error " .. code .. " " .. message) end,
}
for setter, f in pairs(listeners) do
    channel[setter](channel, f)
    held[setter] = f
end
listeners = nil
)";

// The constructor builds a manager, one channel called "game" and a Lua environment whose script
// installs five listeners. The tests then queue messages in the fake service, call Update and read
// back what Lua noted. Nothing reaches Lua before Update, so a test may queue a whole sequence
// first.
class WNetChannelScriptTest : public testing::Test {
  protected:
    WNetChannelScriptTest() {
        QVLog::SetLogType(3);
        manager = WNetManager::Create();
        manager->Init();
        channel = manager->CreateSocketChannel("game", true);
        channel->ConnectWithDomainNameAsync("localhost", 1, 5, 10);  // registers the id
        // The order matters: the classes are registered before the channel becomes a Lua value,
        // and the global `channel` is set before the script runs, because the script indexes it at
        // once.
        RegisterNetScriptClasses(*env);
        env->Global().Set("channel", channel);
        env->DoString(kListeners, "listeners");
    }
    ~WNetChannelScriptTest() override {
        // This body runs before the members are destroyed, so the manager is torn down while the
        // Lua environment and the fake service still exist. The check covers a manager that is
        // already gone.
        if (WNetManager::Instance() != nullptr) manager->Destroy();
    }
    FakeChannelService& Service() { return *fake.service; }
    std::vector<std::string> Seen() { return env->Global().Get<std::vector<std::string>>("seen"); }
    // Two full collections run because objects finalized in the first are freed only in the
    // second. The weak table then has entries just for functions something still holds, and they
    // are counted with pairs because the keys are setter names, not a sequence.
    int Held() {
        env->DoString("collectgarbage() collectgarbage() n = 0 for _ in pairs(held) do n = n + 1 end");
        return env->Global().Get<int>("n");
    }
    // The message goes out with group 1, which is why the notes in these tests start with "1,".
    // Error code and text are left neutral.
    void QueueData(const std::string& bytes, int cmd) {
        Service().Queue("game", WNetIncomingMessageType::Data, 0, "", {bytes.begin(), bytes.end()}, 1, cmd);
    }

    // Members are built from top to bottom and destroyed in reverse. The fake service must
    // therefore come first: it is in place before the constructor creates the manager, and it
    // outlives the environment, the channel and the manager.
    qvtest::FakeServiceScope fake;
    std::shared_ptr<WNetManager> manager;
    std::shared_ptr<WNetChannel> channel;
    std::unique_ptr<binding::LuaEnv> env = std::make_unique<binding::LuaEnv>();
};

TEST_F(WNetChannelScriptTest, ListenersGetTheBytesEightBitCleanAndEveryKind) {
    // The explicit length of 5 is needed: built from the literal alone, the string would end at
    // its first zero byte and be empty.
    const std::string bytes("\0a\0\xff\0", 5);
    QueueData(bytes, 7);
    Service().QueueStatus("game", WNetConnectStatus::Connected);
    Service().QueueStatus("game", WNetConnectStatus::Reconnecting);
    Service().QueueStatus("game", WNetConnectStatus::Disconnected);
    Service().Queue("game", WNetIncomingMessageType::ErrorMessage, 20001, "buffer full");
    // One Update delivers all five queued messages, and the notes must come in queue order, not
    // grouped by kind.
    channel->Update();
    EXPECT_EQ((std::vector<std::string>{"1,7:" + bytes, "connected", "reconnecting", "disconnected",
                                        "error 20001 buffer full"}),
              Seen());
}

TEST_F(WNetChannelScriptTest, ScriptErrorLeavesUpdateWithItsTextAndTheRestComeNextUpdateInOrder) {
    QueueData("fail", 1);
    QueueData("second", 2);
    QueueData("third", 3);
    // The listener notes the message before it raises the error, so "1,1:fail" is in `seen` even
    // though its call failed. The exception ends this Update with two messages still queued.
    try {
        channel->Update();
        FAIL() << "the script error should leave Update";
    } catch (const binding::LuaException& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("handler failed on purpose")) << e.what();
    }
    EXPECT_EQ(1, Service().recycled) << "the failing message went back to the pool";
    EXPECT_EQ(std::vector<std::string>{"1,1:fail"}, Seen());
    // The second Update starts with "second": the failed message is not delivered again and the
    // two behind it are not lost. That makes three recycled messages in all.
    channel->Update();
    EXPECT_EQ((std::vector<std::string>{"1,1:fail", "1,2:second", "1,3:third"}), Seen());
    EXPECT_EQ(3, Service().recycled);
}

TEST_F(WNetChannelScriptTest, FunctionsGoWithTheChannelAndAreReplacedByNil) {
    // The script dropped its own table of listeners, so these five are alive through the channel
    // alone. Clearing the receive listener leaves four.
    EXPECT_EQ(5, Held());
    env->DoString("channel:AddLuaOnReceiveListener(nil)");
    EXPECT_EQ(4, Held()) << "a cleared listener is released";
    QueueData("dropped", 1);
    channel->Update();
    EXPECT_EQ(std::vector<std::string>{}, Seen());

    // Three owners let go in turn: the manager, the test's pointer and the Lua global. The
    // collection inside Held then frees the Lua side of the channel before the functions are
    // counted.
    EXPECT_TRUE(manager->DestroySocketChannel("game"));
    channel.reset();
    env->DoString("channel = nil");
    EXPECT_EQ(0, Held()) << "the destroyed channel held its functions to the end";
}

TEST_F(WNetChannelScriptTest, ListenerThatReplacesItselfFinishesItsCallAndTheNextMessageMeetsTheNewOne) {
    // The running listener installs its successor and then forces two collections before its last
    // statement. If replacing it released anything the running call still needs, that statement
    // would fail.
    env->DoString(R"(
        channel:AddLuaOnReceiveListener(function(group, cmd, data)
            channel:AddLuaOnReceiveListener(function(_, _, later) seen[#seen + 1] = "new " .. later end)
            collectgarbage()
            collectgarbage()
            seen[#seen + 1] = "old " .. data
        end)
    )");
    QueueData("first", 1);
    QueueData("second", 2);
    channel->Update();
    // Both messages belong to one Update, so the listener is looked up afresh for the second
    // message rather than fixed when the pass starts.
    EXPECT_EQ((std::vector<std::string>{"old first", "new second"}), Seen());
}

TEST_F(WNetChannelScriptTest, FunctionsAreNeverCalledOnceTheEnvironmentIsDisposed) {
    // The channel still holds its listeners here while their environment is disposed. The messages
    // must still be taken and recycled, and the connect status still recorded, without any Lua
    // call.
    env->Dispose();
    QueueData("late", 1);
    Service().QueueStatus("game", WNetConnectStatus::Connected);
    Service().Queue("game", WNetIncomingMessageType::ErrorMessage, 20002, "send failed");
    channel->Update();  // reaches the disposed functions: nothing runs, nothing fails
    EXPECT_EQ(3, Service().recycled);
    EXPECT_EQ(WNetConnectStatus::Connected, channel->LastConnectStatus());
    // Goes one step further than disposal: the environment object itself is destroyed, and the
    // channel must still handle a message, the fourth recycled.
    env.reset();
    QueueData("later", 2);
    channel->Update();
    EXPECT_EQ(4, Service().recycled);
}

// Below a second every pass would count as a missed heartbeat and the first session would never open.
TEST_F(WNetChannelScriptTest, HeartbeatTimesBelowOneSecondAreRefusedBeforeAnythingConnects) {
    std::shared_ptr<WNetChannel> fresh = manager->CreateSocketChannel("beat", true);
    env->Global().Set("fresh", fresh);
    // The count is not zero at this point, because the fixture's constructor has already connected
    // "game". The checks below compare against it.
    const std::size_t before = Service().connects.size();
    // Two bad values times two connect methods give four calls. The final `true` makes find match
    // plain text, so the characters of the message are not read as a Lua pattern.
    env->DoString(R"(
        for _, seconds in ipairs({0, -5}) do
            for _, connect in ipairs({"ConnectWithDomainName", "ConnectWithDomainNameAsync"}) do
                local ok, err = pcall(fresh[connect], fresh, "gate.example", 7001, 5, seconds)
                local expected = "heartBeatTime must be at least 1 second, got " .. seconds
                assert(not ok and tostring(err):find(expected, 1, true), connect .. ": " .. tostring(err))
            end
        end
    )");
    EXPECT_EQ(before, Service().connects.size()) << "a refused call connects nothing";
    // One second is the smallest accepted value. The same call with 1 connects once and passes the
    // interval on unchanged.
    env->DoString(R"(fresh:ConnectWithDomainNameAsync("gate.example", 7001, 5, 1))");
    ASSERT_EQ(before + 1, Service().connects.size());
    EXPECT_EQ("gate.example", Service().connects.back().address);
    EXPECT_EQ(1.0f, Service().connects.back().configuration.HeartBeatInterval());
}

// Scripts reach the manager through the facade and call it as an object; a handle kept past UnInit reads
// destroyed instead of reaching the destroyed manager.
TEST(WNetManagerScriptTest, FacadeFieldIsTheManagerAndAKeptHandleReadsDestroyedAfterUnInit) {
    // The fake must be in place before the facade creates the manager. As the first local it is
    // also destroyed last, after the environment.
    qvtest::FakeServiceScope fake;
    QVFacade::Install<WNetManager>();
    QVFacade::Init();
    binding::LuaEnv env;
    RegisterNetScriptClasses(env);
    // rawequal ignores any __eq metamethod, so this proves that reading the field twice yields the
    // same Lua object. The RoleId written here is read back from C++ below.
    env.DoString(
        "m = QV.QVFacade.WnetMgr\n"
        "assert(m ~= nil and rawequal(m, QV.QVFacade.WnetMgr))\n"
        "assert(m:CreateSocketChannel('script', true) ~= nil)\n"
        "m.RoleId = 42; assert(m.RoleId == 42)\n");
    ASSERT_NE(nullptr, QVFacade::WnetMgr());
    EXPECT_EQ(42u, QVFacade::WnetMgr()->RoleId());

    QVFacade::UnInit();
    // `m.CreateSocketChannel` is evaluated before pcall starts, so looking up a method on a
    // destroyed handle must still work and just the call fails. Reading the property fails by
    // itself, hence the wrapping function.
    env.DoString(
        "assert(QV.QVFacade.WnetMgr == nil and IsNull(m), 'gone')\n"
        "local ok, err = pcall(m.CreateSocketChannel, m, 'script', true)\n"
        "assert(not ok and err:find('object destroyed', 1, true), err)\n"
        "ok, err = pcall(function() return m.RoleId end)\n"
        "assert(not ok and err:find('object destroyed', 1, true), err)");
    // A second Init creates another manager. The field shows the new one, while the old handle
    // stays destroyed and is not tied to its successor.
    QVFacade::Init();
    env.DoString("assert(not IsNull(QV.QVFacade.WnetMgr) and IsNull(m), 'replaced')");
    QVFacade::UnInit();
}

}  // namespace
}  // namespace QV
