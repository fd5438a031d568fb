/*
 * Runs QQGamesChannel, and the QQGamesManager that owns one, against a local lobby peer whose plan
 * says how it treats each connection. The channel tests drive the main-thread work themselves
 * through Until, while the manager tests run world frames that do it for them. A send names the
 * reply command it waits for, and its callback runs once when that reply is taken in. The tests
 * follow connecting, reconnecting, lost connections and the exit message, then the manager's start
 * of a listed program.
 */
#include "platform/qqgames/QQGamesChannel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "binding/LuaRef.h"
#include "engine/content/Application.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "platform/PlatformSettings.h"
#include "platform/qqgames/QQGamesManager.h"
#include "platform/tests/PlatformTestWorld.h"
#include "platform/wrap_Platform.h"
#include "tools/qqlobby/LobbyPeer.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::NativeCore {
namespace {

using namespace std::chrono_literals;
using State = QQGamesChannel::WorkState;
using qqlobby::Behaviour;

// Runs the channel's main-thread work until done() holds; false after 60 s.
bool Until(QQGamesChannel& channel, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // The condition is tested before the deadline and before Update, so one that already holds
    // returns true without any work being done.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        channel.Update();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Each reply as it reached its callback, and the thread it ran on.
struct Replies {
    std::vector<std::string> texts;
    std::vector<std::thread::id> threads;
    // The callback keeps the address of this object, so the object must not move or end while the
    // channel may still run it.
    QQGamesChannel::Callback Callback() {
        return [this](const std::string& reply) {
            texts.push_back(reply);
            threads.push_back(std::this_thread::get_id());
        };
    }
};

// In these tests each refused connect logs one error, so this also counts the refusals.
size_t ErrorCount(const engine::LogCapture& log) {
    return log.Count(engine::LogType::Error);
}

TEST(QQGamesChannelTest, ConnectsToTheLobbyAndRunsEachReplyCallbackOnceOnTheMainThread) {
    qqlobby::LobbyPeer peer;
    QQGamesChannel channel;
    channel.Initialization(peer.Port(), "A7");
    // Initialization does not wait for the connect to end, so a caller must wait for Connected
    // before a send can reach the lobby.
    EXPECT_EQ(State::Connecting, channel.State());
    EXPECT_EQ("ws://127.0.0.1:" + std::to_string(peer.Port()) + "/websocket/A7", channel.Url());
    ASSERT_TRUE(Until(channel, [&] { return channel.State() == State::Connected; }));
    EXPECT_EQ(std::vector<std::string>{"/websocket/A7"}, peer.Attempts());

    Replies pay;
    // The second argument is the command of the awaited reply, not of the message sent: the peer
    // answers "pay" with "pay_close".
    channel.SendMessage(R"({"cmd":"pay","param":"p"})", "pay_close", pay.Callback());
    ASSERT_TRUE(Until(channel, [&] { return !pay.texts.empty(); }));
    EXPECT_EQ(std::vector<std::string>{R"({"cmd":"pay_close"})"}, pay.texts);
    EXPECT_EQ(std::this_thread::get_id(), pay.threads[0]);
    // A second "pay_close" finds no callback waiting: the first one ran once and was removed.
    channel.SendMessage(R"({"cmd":"pay"})", "", nullptr);
    // This reply serves as a marker. Messages on one connection stay in order, so once "web_close"
    // has called back, the second "pay_close" has been taken in too.
    Replies web;
    channel.SendMessage(R"({"cmd":"open_web"})", "web_close", web.Callback());
    ASSERT_TRUE(Until(channel, [&] { return !web.texts.empty(); }));
    EXPECT_EQ(1u, pay.texts.size());
    // The two "pay" messages and the "open_web".
    EXPECT_EQ(3u, peer.Texts().size());
}

TEST(QQGamesChannelTest, SecondWaitForTheSameReplyFailsWithTheDuplicateKeyError) {
    qqlobby::LobbyPeer peer;
    // A silent lobby leaves the first wait open, which the duplicate needs; with an answer the
    // name could be free again.
    peer.SetPlan({Behaviour::Silent});
    QQGamesChannel channel;
    channel.Initialization(peer.Port(), "A7");
    ASSERT_TRUE(Until(channel, [&] { return channel.State() == State::Connected; }));
    channel.SendMessage(R"({"cmd":"open_web"})", "web_close", [](const std::string&) {});
    try {
        channel.SendMessage(R"({"cmd":"open_web"})", "web_close", [](const std::string&) {});
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("An item with the same key has already been added. Key: web_close", e.what());
    }
}

TEST(QQGamesChannelTest, ADeeplyNestedLobbyTextIsDroppedWithAWarningAndTheChannelGoesOn) {
    qqlobby::LobbyPeer peer;
    QQGamesChannel channel;
    channel.Initialization(peer.Port(), "A7");
    ASSERT_TRUE(Until(channel, [&] { return channel.State() == State::Connected; }));
    engine::LogCapture log;
    // Read without recursion: a million open brackets cannot exhaust the stack.
    peer.SetReplyOverride(std::string(1'000'000, '['));
    Replies pay;
    channel.SendMessage(R"({"cmd":"pay"})", "pay_close", pay.Callback());
    // The warning is the only sign that the text was taken in, as a dropped text runs no callback.
    ASSERT_TRUE(Until(channel, [&] {
        return log.Contains(engine::LogType::Warning, "QQGamesChannel: a message without a command");
    }));
    EXPECT_TRUE(pay.texts.empty());
    peer.SetReplyOverride("");
    // The first callback is still waiting for "pay_close", and a second wait under that name would
    // throw, so this send brings no callback and its reply goes to the first one.
    channel.SendMessage(R"({"cmd":"pay"})", "", nullptr);
    ASSERT_TRUE(Until(channel, [&] { return !pay.texts.empty(); }));
    EXPECT_EQ(std::vector<std::string>{R"({"cmd":"pay_close"})"}, pay.texts);
    EXPECT_EQ(State::Connected, channel.State());
}

TEST(QQGamesChannelTest, SendsWhileConnectingOrDisconnectedCallBackEmptyAndSendNothing) {
    qqlobby::LobbyPeer peer;
    // The entries are used one for each connection: the first is closed by the lobby, the second
    // answers.
    peer.SetPlan({Behaviour::Close, Behaviour::Answer});
    QQGamesChannel channel;
    channel.Initialization(peer.Port(), "A7");
    Replies early;
    channel.SendMessage(R"({"cmd":"pay"})", "pay_close", early.Callback());
    EXPECT_EQ(std::vector<std::string>{""}, early.texts);  // at once, and no callback waits

    // The first connection is closed by the lobby: a send then reconnects and calls back "".
    ASSERT_TRUE(Until(channel, [&] { return channel.State() == State::Disconnect; }));
    Replies late;
    // This send has two effects: it calls back before it returns, and it starts the connect that
    // the next wait relies on.
    channel.SendMessage(R"({"cmd":"pay"})", "pay_close", late.Callback());
    EXPECT_EQ(std::vector<std::string>{""}, late.texts);
    ASSERT_TRUE(Until(channel, [&] { return channel.State() == State::Connected; }));
    EXPECT_EQ(2u, peer.Attempts().size());
    // The reconnect worked, and an open sets the count back to 0.
    EXPECT_EQ(0, channel.ReconnectCount());

    Replies answered;
    channel.SendMessage(R"({"cmd":"pay","n":3})", "pay_close", answered.Callback());
    ASSERT_TRUE(Until(channel, [&] { return !answered.texts.empty(); }));
    const auto texts = peer.Texts();
    // Only the send made while connected arrived; its "n" tells it from the two earlier ones,
    // which were not kept for later.
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ(R"({"cmd":"pay","n":3})", texts[0].text);
}

TEST(QQGamesChannelTest, RefusedConnectsGetAtMostThreeReconnectsInARowUntilAnOpen) {
    engine::LogCapture log;
    qqlobby::LobbyPeer peer;
    // Three refusals, an open the lobby closes at once, then refusals for good.
    peer.SetPlan(
        {Behaviour::Refuse, Behaviour::Refuse, Behaviour::Refuse, Behaviour::Close, Behaviour::Refuse});
    QQGamesChannel channel;
    channel.Initialization(peer.Port(), "A7");
    ASSERT_TRUE(Until(channel, [&] { return channel.State() == State::Disconnect; }));
    // The first connect and two reconnects are refused and the third reconnect opens: four
    // attempts, three errors. The close by the lobby starts no reconnect of its own, so the state
    // rests at Disconnect.
    EXPECT_EQ(4u, peer.Attempts().size());
    EXPECT_EQ(3u, ErrorCount(log));
    EXPECT_EQ(0, channel.ReconnectCount());

    // The open reset the count: a send starts three more tries. Each error reconnects before it is logged,
    // so once the third is logged no further try is on its way.
    channel.SendMessage(R"({"cmd":"pay"})", "", nullptr);
    ASSERT_TRUE(Until(channel, [&] { return ErrorCount(log) >= 6; }));
    // The send's own connect counts as the first of the three tries, so attempts 5, 6 and 7 follow
    // the earlier four, and the errors grow from three to six.
    EXPECT_EQ(7u, peer.Attempts().size());
    EXPECT_EQ(3, channel.ReconnectCount());
    // Refusals leave the state at Connecting even after the last try, so code that waits for
    // Disconnect would not notice that the tries are used up.
    EXPECT_EQ(State::Connecting, channel.State());
    EXPECT_TRUE(peer.Texts().empty());
}

// Gives the manager tests an engine world whose frames also run the manager's channel.
class QQGamesManagerTest : public test::PlatformTestWorld {
  protected:
    // One test ends with Instance returning null; this call clears such a leftover so that the
    // next test can get a manager.
    QQGamesManagerTest() { QQGamesManager::ForgetReleaseForTest(); }
    ~QQGamesManagerTest() override {
        // The command line and the settings belong to the whole process and would otherwise reach
        // the next test.
        engine::Application::SetCommandLine({});
        PlatformSettings::Clear();
    }
    // Same wait as Until, but it runs whole frames, since here the manager and not the test drives
    // the channel.
    bool FramesUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            RunFrame();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
};

TEST_F(QQGamesManagerTest, StartsFromTheLaunchArgumentsAndTellsTheLobbyWhenTheGameExits) {
    qqlobby::LobbyPeer peer;
    PlatformSettings settings;
    settings.qqgamesAppId = 1109;
    PlatformSettings::Set(settings);
    QQGamesManager* manager = QQGamesManager::Instance();
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ("@QQGamesManager", manager->GetNode()->Name());
    EXPECT_EQ(1109, manager->AppId);

    try {
        // No command line has been set yet, so the error from reading the launch arguments comes
        // through to the caller.
        manager->Initialization();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("CommandLine is null", e.what());
    }
    // An empty id or port 0 starts nothing and leaves the manager ready for another start.
    const std::string port = "port=" + std::to_string(peer.Port());
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"qvclient", "id=A7", "port=0"}, {"qvclient", "id=", port}}) {
        engine::Application::SetCommandLine(args);
        manager->Initialization();
        EXPECT_FALSE(manager->Initialized());
        EXPECT_EQ(nullptr, manager->Channel());
    }
    // Without a channel the manager drops the command and its callback, unlike a channel that is
    // not connected, which calls back at once.
    manager->SendCommand("pay", "{}", "pay_close", [](const std::string&) { FAIL() << "no channel"; });

    engine::Application::SetCommandLine({"qvclient", "id=A7", "key=K9", "pfkey=P3", port});
    manager->Initialization();
    ASSERT_TRUE(manager->Initialized());
    EXPECT_EQ("K9", manager->Key);
    EXPECT_EQ("P3", manager->Pfkey);
    QQGamesChannel* channel = manager->Channel();
    ASSERT_NE(nullptr, channel);
    manager->Initialization();  // once only
    EXPECT_EQ(channel, manager->Channel());
    ASSERT_TRUE(FramesUntil([&] { return channel->State() == State::Connected; }));

    std::vector<std::string> replies;
    // The two waits use different reply names, so both can be open at the same time.
    manager->OpenWindow(
        "https://news.qv.example/", "News", "a b", [&](const std::string& r) { replies.push_back(r); }, 800,
        600);
    manager->SendCommand("pay", R"({"x":1})", "pay_close",
                         [&](const std::string& r) { replies.push_back(r); });
    // The frames run the channel's main-thread work.
    ASSERT_TRUE(FramesUntil([&] { return replies.size() == 2; }));
    EXPECT_EQ((std::vector<std::string>{R"({"cmd":"web_close"})", R"({"cmd":"pay_close"})"}), replies);

    // Scripts see the same manager, without its key and without StartProcess.
    binding::LuaEnv env;
    RegisterPlatformScriptClasses(env);
    // The peer's port is known only at run time, so the script gets it as a global to compare
    // with.
    env.Global().Set("port", static_cast<int>(peer.Port()));
    try {
        // A hidden member may either raise an error or read as nil; the loop accepts both. The two
        // sends at the end can reuse the reply names because the earlier waits have been answered.
        env.DoString(R"(
            local M = QV.NativeCore.QQGamesManager.Instance
            assert(M.Id == "A7" and M.Pfkey == "P3" and M.Port == port and M.AppId == 1109)
            assert(M.State == QV.NativeCore.QQGamesChannel.WorkState.Connected)
            for _, hidden in ipairs({"Key", "StartProcess"}) do
                local ok, value = pcall(function() return M[hidden] end)
                assert(not ok or value == nil, hidden)
            end
            M.GameCode = "hx"
            M.GameId = 7
            assert(M.GameCode == "hx" and M.GameId == 7)
            heard = {}
            M:SendCommand("pay", "{}", "pay_close", function(r) heard[#heard + 1] = r end)
            M:OpenWindow("https://x.qv.example/", "X", "", function(r) heard[#heard + 1] = r end, 1, 2)
        )",
                     "lobby");
    } catch (const binding::LuaException& e) {
        FAIL() << e.what();
    }
    // The callbacks fill the script's table during the frames, so its length is read again through
    // a small chunk after each one.
    ASSERT_TRUE(FramesUntil([&] {
        env.DoString("count = #heard", "count");
        return env.Global().Get<int>("count") == 2;
    }));

    engine::Destroy(manager->GetNode());
    RunFrame();
    // Once the manager is destroyed, Instance gives null and does not make a new one.
    EXPECT_EQ(nullptr, QQGamesManager::Instance());
    // Two texts come from C++, two from the script and the last from the exit. The peer may
    // receive them after the frame has ended, hence the wait.
    ASSERT_TRUE(peer.WaitForTexts(5, 60s));
    const auto texts = peer.Texts();
    // Only the param is escaped, from "a b" to "a%20b"; the address stays as it was given.
    EXPECT_EQ(R"({"cmd":"open_web","param":"a%20b","caption":"News","width":800,"height":600,)"
              R"("url":"https://news.qv.example/"})",
              texts[0].text);
    EXPECT_EQ(R"({"cmd":"pay","param":"%7B%22x%22%3A1%7D"})", texts[1].text);
    EXPECT_EQ(R"({"cmd":"pay","param":"%7B%7D"})", texts[2].text);
    EXPECT_EQ("{'cmd':'game_exit'}", texts[4].text);
}

TEST_F(QQGamesManagerTest, StartsOnlyListedProgramsByBareNameWithTheLaunchArguments) {
    QQGamesManager* manager = QQGamesManager::Instance();
    ASSERT_NE(nullptr, manager);
    PlatformSettings settings;
    settings.qqgamesAllowedProcesses = {"probe"};
    PlatformSettings::Set(settings);
    engine::Application::SetCommandLine({"qvclient", "id=A7", "key=K9", "port=0"});
    manager->Initialization();  // reads the arguments; port 0 starts no channel
    // The name must equal the list entry "probe": even "probe.exe", the file that is started in
    // the end, is refused.
    for (const std::string name : {"other", "../probe", "/bin/sh", "probe.exe", ""}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(manager->StartProcess(name), std::invalid_argument);
    }

    // The listed program of the current folder gets the arguments, each followed by a blank, as one.
    testsupport::TempFolder folder;
    // The probe writes its first argument and a bar into a file named after itself. If the
    // arguments came separately, only "qvclient" would stand before the bar, which also makes the
    // trailing blank visible.
    const auto probe = folder.Write("probe.exe", "#!/bin/sh\nprintf '%s|' \"$1\" > \"$0.args\"\n");
    std::filesystem::permissions(probe, std::filesystem::perms::owner_all);
    const auto before = std::filesystem::current_path();
    // The program is looked up in the current folder. That folder is shared by the whole process,
    // so it is put back right after the start.
    std::filesystem::current_path(folder.Path());
    manager->StartProcess("probe");
    std::filesystem::current_path(before);
    const auto written = folder.Path() / "probe.exe.args";
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::string text;
    // The program runs on its own, so the file may be missing or still empty; the text then stays
    // empty and the loop tries again until the deadline.
    while (text.empty() && std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(written);
        std::getline(in, text);
        if (text.empty()) std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ("qvclient id=A7 key=K9 port=0 |", text);
}

}  // namespace
}  // namespace QV::NativeCore
