/*
 * Runs the SDK facade from start-up to login centre and version queries, against a recorded native
 * SDK, local servers and a listening bus. A start reads address templates through WLogin, sends
 * one record to the native side and lets payments begin when a successful reply comes back.
 * Configuration from the login centre then flows into WLogin's domain and PayService's address.
 * Much of this state is static or process-wide, so the fixture resets it around each test. Work
 * that finishes later needs frames from the shared player, which is why many checks wait in
 * RunUntil. The last test covers the redaction of secrets from report text by itself.
 */
#include "platform/sdk/Wsdk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "engine/content/Application.h"
#include "engine/content/PackageSettings.h"
#include "engine/content/Prefs.h"
#include "engine/content/Scenes.h"
#include "engine/core/Build.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"
#include "engine/native/NativeBridge.h"
#include "engine/native/NativeMessages.h"
#include "engine/web/HttpSettings.h"
#include "engine/web/WebRequestWorker.h"
#include "frame/events/EventDispatcher.h"
#include "frame/foundation/StageworkException.h"
#include "frame/root/Stagework.h"
#include "net/log/WLogClient.h"
#include "platform/PlatformSettings.h"
#include "platform/bridge/EventNativeHelper.h"
#include "platform/bridge/EventServiceCallback.h"
#include "platform/common/ReportRedactor.h"
#include "platform/device/QVGameActivityUtil.h"
#include "platform/login/WLogin.h"
#include "platform/pay/PayService.h"
#include "platform/standin/SdkStandIn.h"
#include "platform/tests/PlatformTestWorld.h"
#include "platform/wrap_Platform.h"
#include "tools/loginserver/LoginPeer.h"
#include "tools/testsupport/LocalHttpServer.h"
#include "tools/testsupport/TempFolder.h"
#include "tools/testsupport/TestCa.h"

namespace QV::NativeCore {
namespace {

using testsupport::HttpExchange;
using testsupport::HttpReply;

// The time step handed to the player for each frame, a thirtieth of a second.
constexpr double kFrame = 1.0 / 30.0;

// One frame loop for the whole program: the foundation takes one root per process, and the first test to
// need it finds the root an earlier start-up step made.
engine::Player* SharedPlayer() {
    // Held by pointer and never deleted, so no player destructor runs while the program's statics
    // are being torn down.
    static auto* player = new engine::Player();
    return player;
}

// A complete Sandbox configuration that tests copy and spoil one field at a time. The version is
// left empty on purpose, so that a start has to fall back to the application's own version.
WsdkConfig HexConfig() {
    WsdkConfig config;
    config.environment = WsdkEnvironment::Sandbox;
    config.gameCode = "hx";
    config.gameName = "Hex";
    config.language = "en";
    config.area = Dns::DnsArea::Global;
    config.vsn = "";
    config.channel = "gp";
    return config;
}

// Gives each test a fresh package folder, SdkStandIn, log capture and bus recorder, while the
// player and the root live as long as the process. Static state is reset both in the constructor
// and in the destructor, so a test depends neither on its place in the order nor on how the one
// before ended.
class WsdkTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        engine::Log::SetConsoleEnabled(false);
        SharedPlayer();
        // An earlier start-up step made the root: the SDK's environment set-up must reuse it.
        QVFramework::Stagework::Instance();
    }
    // The start reply made the process's log client: its thread stops before the program's statics go.
    static void TearDownTestSuite() { Log::WLogClient::Instance().Dispose(); }

    WsdkTest() {
        engine::NativeBridge::AttachCurrentThread();
        engine::PackageSettings settings;
        // Identifier and version return in expected texts: com.qv.hex as appName and as the
        // fallback SDK id, 3.2.1 as appVsn and as the default version.
        settings.identifier = "com.qv.hex";
        settings.version = "3.2.1";
        EXPECT_TRUE(engine::Application::Configure(package_.Path(), package_.Path() / "data", settings));
        EventNativeHelper::SetActivity(nullptr);
        QVGameActivityUtil::ForgetToastActivity();
        // A new object per test, so its list of recorded calls starts empty and counts such as
        // "one init" hold for that test alone.
        standIn_ = std::make_unique<standin::SdkStandIn>();
        standIn_->Install();
        Wsdk::Reset();
        WLogin::Reset();
        PayService::Instance().Reset();
        // Counts starts instead of running a probe. The lambda holds this fixture's address, so
        // the destructor must take it out again before the fixture is gone.
        Wsdk::SetProbeStarter([this] { ++probes_; });
        PlatformSettings settingsOfPlatform;
        // Both addresses appear inside the error texts the tests expect, which shows that the
        // messages take them from the settings.
        settingsOfPlatform.guideUrl = "https://guide.test/wsdk";
        settingsOfPlatform.loginConfigGuideUrl = "https://guide.test/urls";
        // Plain http to the loopback login centre is a developer build's allowance: these tests run as one in
        // every build.
        settingsOfPlatform.allowPlainHttp = true;
        PlatformSettings::Set(settingsOfPlatform);
        engine::Build::SetDeveloper(true);
    }
    // The SDK is released and its statics are reset while the SdkStandIn still exists; it goes
    // after them. Queued native messages are dropped next, so a late reply cannot reach the
    // following test.
    ~WsdkTest() override {
        Wsdk::Release();
        Wsdk::SetProbeStarter(nullptr);
        Wsdk::Reset();
        WLogin::Reset();
        standIn_.reset();
        engine::NativeMessages::Clear();
        EventNativeHelper::SetActivity(nullptr);
        QVGameActivityUtil::ForgetToastActivity();
        // One test installs its own certificate authority here, which must not stay behind for
        // others.
        engine::HttpSettings::Clear();
        PlatformSettings::Clear();
        // Puts back the flag as it was found, since it belongs to the whole process.
        engine::Build::SetDeveloper(wasDeveloper_);
    }

    // Writes the template file to the place where the start reads it. Calling it again replaces
    // the file, but templates already loaded stay in use until their map is emptied.
    void WriteUrls(const std::string& json) { package_.Write("streaming/qvw_urls.json", json); }
    void RunFrame() { SharedPlayer()->RunFrame(kFrame); }
    // Runs frames until done() holds, waiting on the web worker between frames; false after 20 s.
    bool RunUntil(const std::function<bool()>& done) {
        return test::RunFramesUntil(*SharedPlayer(), done, kFrame);
    }
    // Gives the message of a faulted task. The task must hold an error, since rethrowing a null
    // exception pointer is undefined. An error not derived from std::exception leaves this
    // function as a throw.
    template <typename T>
    static std::string ErrorText(const engine::Task<T>& task) {
        try {
            std::rethrow_exception(task.Error());
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    standin::SdkStandIn& StandIn() { return *standIn_; }

    testsupport::TempFolder package_;
    engine::LogCapture log_;
    test::BusRecorder bus_;
    int probes_ = 0;

  private:
    std::unique_ptr<standin::SdkStandIn> standIn_;
    // Initialised before the constructor's body runs, so it holds the flag's value from before the
    // body switches it on.
    const bool wasDeveloper_ = engine::Build::IsDeveloper();
};

// The set-up runs three times, with a reset before the last, and the world must still hold one
// root and one callback node.
TEST_F(WsdkTest, EnvironmentSetUpReusesTheEarlierRootAndMakesNothingTheSecondTime) {
    QVFramework::Stagework* root = QVFramework::Stagework::Instance();
    ASSERT_NE(nullptr, root);
    Wsdk::VerifyEnv();
    Wsdk::VerifyEnv();
    // Clears what the SDK remembers but not the nodes, so the next call has to find the existing
    // ones in the world.
    Wsdk::Reset();
    Wsdk::VerifyEnv();  // a set-up in a new state still finds both
    std::vector<EventServiceCallback*> callbacks;
    std::vector<QVFramework::Stagework*> roots;
    // Counts by walking the world, inactive components included, so a hidden duplicate would be
    // found too.
    for (engine::Node* node : engine::World::Current().Roots()) {
        for (auto* r : node->GetComponentsInChildren<QVFramework::Stagework>(true)) roots.push_back(r);
        for (auto* c : node->GetComponentsInChildren<EventServiceCallback>(true)) callbacks.push_back(c);
    }
    ASSERT_EQ(1u, roots.size());
    ASSERT_EQ(1u, callbacks.size());
    EXPECT_EQ(root, roots[0]);
    EXPECT_EQ("EventServiceCallback", callbacks[0]->GetNode()->Name());
    // The callback node hangs below the root, which is how it outlives a scene load along with it.
    EXPECT_EQ(root->GetNode(), callbacks[0]->GetNode()->Parent());
    EXPECT_TRUE(root->GetNode()->SurvivesSceneLoads());
    EXPECT_TRUE(callbacks[0]->GetNode()->SurvivesSceneLoads()) << "kept across a scene load with its root";
    // This message would show that a second root had been attempted and turned down, which is not
    // the same as reusing the first.
    EXPECT_FALSE(log_.Contains("Already created Stagework Manager"));
}

// Every live component of a type in the world, inactive ones too.
template <typename T>
std::vector<T*> AllOf() {
    std::vector<T*> found;
    for (engine::Node* node : engine::World::Current().Roots())
        for (T* t : node->GetComponentsInChildren<T>(true)) found.push_back(t);
    return found;
}

// Checks both halves of the promise: a scene load leaves the two nodes and their values alone, and
// a repeated start finds them instead of adding more.
TEST_F(WsdkTest, StartMakesTheLoginAndPayNodesOnceAndTheyKeepTheirStateAcrossASceneLoad) {
    WriteUrls(R"({"domain":"d.test","vsn_addr":"https://{0}/lc","wpay_addr":"https://pay.{0}/"})");
    const std::string ok = R"({"statusCode":0,"data":"","message":""})";
    // Goes through start, successful native reply and login centre request. The result of Init is
    // dropped because the second run is meant to return false.
    const auto start = [&] {
        static_cast<void>(Wsdk::Init(HexConfig()));
        Wsdk::OnNativeInit(ok);
        Wsdk::RequestLoginCenter([](bool, const std::string&) {}, 0, 0);
    };
    start();
    const std::vector<WLogin*> logins = AllOf<WLogin>();
    const std::vector<PayService*> pays = AllOf<PayService>();
    ASSERT_EQ(1u, logins.size());
    ASSERT_EQ(1u, pays.size());
    EXPECT_EQ("WLogin", logins[0]->GetNode()->Name());
    EXPECT_EQ("QVPayService", pays[0]->GetNode()->Name());
    // Unlike the callback node, these two stand at the top of the world, so they must survive
    // scene loads by themselves.
    EXPECT_EQ(nullptr, logins[0]->GetNode()->Parent());
    EXPECT_EQ(nullptr, pays[0]->GetNode()->Parent());
    // A Ref turns false once its object is destroyed, so the checks after the load can tell a
    // surviving node from a remade one.
    const engine::Ref<WLogin> login = logins[0];
    const engine::Ref<PayService> pay = pays[0];
    // The control: a plain node that must disappear, proving that the load really cleared the
    // world.
    const engine::Ref<engine::Node> level = engine::Node::Create("Level");

    ASSERT_TRUE(engine::Scenes::LoadText("next", R"({"name":"next","nodes":[]})"));
    // The load takes effect in this frame, so the checks on survival have to follow it.
    RunFrame();
    EXPECT_FALSE(level) << "the scene load retired the nodes that do not survive it";
    ASSERT_TRUE(login);
    ASSERT_TRUE(pay);
    EXPECT_EQ(login.Get(), &WLogin::Instance());
    EXPECT_EQ(pay.Get(), &PayService::Instance());
    EXPECT_EQ("https://d.test/lc", WLogin::LoginBaseUrl());
    EXPECT_EQ("https://pay.d.test", PayService::Instance().PayServerUrl());
    EXPECT_TRUE(PayService::Instance().NativeStarted());

    start();  // refused as already initialised; the reply and the configuration reach the same two
    EXPECT_TRUE(log_.Contains("Wsdk already initialized"));
    EXPECT_EQ((std::vector<WLogin*>{login.Get()}), AllOf<WLogin>());
    EXPECT_EQ((std::vector<PayService*>{pay.Get()}), AllOf<PayService>());
    // Scene state outlives the fixture, so the scene loaded here is dropped by hand.
    engine::Scenes::Reset();
}

// Separates what belongs to the node from what is static. Losing a node costs the former, while
// templates and domain remain.
TEST_F(WsdkTest, ADestroyedLoginOrPayNodeIsMadeAgainOnNextUseKeepingTheStaticHalf) {
    WriteUrls(R"({"domain":"d.test","vsn_addr":"https://{0}/lc","wpay_addr":"https://pay.{0}"})");
    ASSERT_TRUE(WLogin::InitUrlsIfNeeded().Result());
    WLogin::RequestDomain("id", "", [](bool, const std::string&) {});
    WLogin::SetAccountId(9);
    ASSERT_EQ("https://d.test/lc", WLogin::LoginBaseUrl());
    ASSERT_EQ("https://pay.d.test", PayService::Instance().PayServerUrl());
    // Takes effect at once, so the two checks for emptiness need no frame in between.
    engine::DestroyImmediate(WLogin::Instance().GetNode());
    engine::DestroyImmediate(PayService::Instance().GetNode());
    ASSERT_TRUE(AllOf<WLogin>().empty());
    ASSERT_TRUE(AllOf<PayService>().empty());

    EXPECT_EQ(PlatformSettings::Current().loginDefaultBaseUrl, WLogin::LoginBaseUrl());
    // The account id was 9 on the destroyed node; the new one starts at 0.
    EXPECT_EQ(0, WLogin::AccountId());
    EXPECT_EQ("https://d.test/lc", WLogin::GetLoginCenterUrl()) << "templates and domain are static";
    EXPECT_EQ("", PayService::Instance().PayServerUrl());
    // The reads above made the nodes again, and several reads still leave one of each.
    ASSERT_EQ(1u, AllOf<WLogin>().size());
    ASSERT_EQ(1u, AllOf<PayService>().size());
    EXPECT_TRUE(WLogin::Instance().GetNode()->SurvivesSceneLoads());
    EXPECT_TRUE(PayService::Instance().GetNode()->SurvivesSceneLoads());
}

TEST_F(WsdkTest, InitSendsTheStartRecordThenStartsLoginAndProbeOnceOnly) {
    WriteUrls(R"({"domain":"lc.test","vsn_addr":"https://{0}/lc","wgate_addr":"{0}:9"})");
    engine::Task<bool> first = Wsdk::Init(HexConfig());
    // With the template file at hand the start finishes inside the call, so its result can be read
    // without running a frame.
    ASSERT_TRUE(first.IsDone());
    EXPECT_TRUE(first.Result());
    const auto inits = StandIn().CallsOf("init");
    ASSERT_EQ(1u, inits.size());
    // The session id differs between runs, so the expected record is built from the log client's
    // current one.
    const std::string session = Log::WLogClient::Current().ClientSessionID();
    EXPECT_EQ(R"({"environment":0,"loginCenterUrl":"https://lc.test/lc","gameCode":"hx","gameName":"Hex",)"
              R"("language":"en","area":0,"vsn":"3.2.1","channel":"gp","sessionId":")" +
                  session + "\"}",
              inits[0].Text(0));
    // This argument and the next name the node and the callback through which the native side
    // replies, so they must match the node the environment set-up makes.
    EXPECT_EQ("EventServiceCallback", inits[0].Text(1));
    EXPECT_EQ("initCallback", inits[0].Text(2));
    EXPECT_EQ(inits[0].Text(0), Wsdk::WsdkInfoJson());
    EXPECT_EQ(1, probes_);
    // Compared as an ordered list, so the sequence of the entries counts as well as their values.
    const WLogin::Templates gameInfo = {
        {"channel", "gp"}, {"language", "en"}, {"channel_tag", ""}, {"game_cd", "hx"}};
    EXPECT_EQ(gameInfo, WLogin::GameInfo());
    EXPECT_TRUE(log_.Contains("Wsdk初始化参数未设置vsn,默认使用Application.version请求vsn数据"));
    // The toast is not there when Init returns. Frames are run until it is recorded, and it must
    // have been shown on the UI thread.
    ASSERT_TRUE(RunUntil([&] { return !StandIn().CallsOf("makeText").empty(); }));
    const auto toasts = StandIn().CallsOf("makeText");
    EXPECT_TRUE(toasts[0].onUiThread);

    // A repeated start answers false without a fault, and neither the native call nor the probe is
    // made again.
    engine::Task<bool> second = Wsdk::Init(HexConfig());
    ASSERT_TRUE(second.IsDone());
    EXPECT_FALSE(second.Result());
    EXPECT_TRUE(log_.Contains("Wsdk already initialized"));
    EXPECT_EQ(1u, StandIn().CallsOf("init").size());
    EXPECT_EQ(1, probes_);
}

// A start counts as made even when the templates cannot be read. A caller cannot simply try again;
// Reset has to come first, as other tests here do.
TEST_F(WsdkTest, InitFailedAtTheTemplatesStillRefusesASecondStart) {
    engine::Task<bool> first = Wsdk::Init(HexConfig());  // no qvw_urls.json
    ASSERT_TRUE(first.IsDone());
    EXPECT_FALSE(first.Result());
    EXPECT_TRUE(
        log_.Contains("域名配置文件读取出错：请参考文档进行配置：https://guide.test/urls，或者找中台"));
    // The file is supplied now, so the second refusal comes from the earlier start and not from
    // missing templates.
    WriteUrls(R"({"vsn_addr":"https://{0}"})");
    engine::Task<bool> second = Wsdk::Init(HexConfig());
    EXPECT_FALSE(second.Result());
    EXPECT_TRUE(log_.Contains("Wsdk already initialized"));
    EXPECT_TRUE(StandIn().CallsOf("init").empty());
}

TEST_F(WsdkTest, SandboxStartChecksItsFieldsInOrderAndProductionSendsWhatItIsGiven) {
    struct Case {
        WsdkEnvironment environment;
        bool gameCode, gameName, language;
        const char* error;  // null: sent
    };
    // Each Sandbox row fills one more field than the row before, so the error names the first one
    // missing, in the order gameCode, gameName, language. The Production row lacks all three and
    // is still sent.
    const Case cases[] = {
        {WsdkEnvironment::Sandbox, false, false, false,
         "Wsdk初始化参数未设置gameCode,无法完成初始化；参考文档:https://guide.test/wsdk"},
        {WsdkEnvironment::Sandbox, true, false, false,
         "Wsdk初始化参数未设置gameName,无法完成初始化；参考文档:https://guide.test/wsdk"},
        {WsdkEnvironment::Sandbox, true, true, false,
         "Wsdk初始化参数未设置language,无法完成初始化；参考文档:https://guide.test/wsdk"},
        {WsdkEnvironment::Production, false, false, false, nullptr},
    };
    WriteUrls(R"({"vsn_addr":"https://{0}"})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error ? c.error : "production");
        // Needed for each case, since a failed start would otherwise make the next one answer
        // "already initialized".
        Wsdk::Reset();
        WsdkConfig config = HexConfig();
        config.environment = c.environment;
        if (!c.gameCode) config.gameCode.reset();
        // Set to empty text where the other two are removed altogether: both forms count as
        // missing.
        if (!c.gameName) config.gameName = "";
        if (!c.language) config.language.reset();
        engine::Task<bool> init = Wsdk::Init(config);
        ASSERT_TRUE(init.IsDone());
        if (c.error) {
            ASSERT_TRUE(init.IsFaulted());
            EXPECT_EQ(c.error, ErrorText(init));
            // The message alone would not show the type. A StageworkException is caught silently,
            // and anything else fails the test.
            try {
                std::rethrow_exception(init.Error());
            } catch (const QVFramework::StageworkException&) {
            } catch (...) {
                ADD_FAILURE() << "not a StageworkException";
            }
        } else {
            EXPECT_TRUE(init.Result());
        }
    }
    // The three Sandbox cases stopped before the native call, so the single record belongs to
    // Production.
    EXPECT_EQ(1u, StandIn().CallsOf("init").size());
}

// Without an identifier in the package settings the values come from ApplicationData.json, so an
// empty file leaves the start with nothing to send.
TEST_F(WsdkTest, WithoutAnApplicationIdentifierAnEmptyApplicationDataFailsTheStart) {
    // Replaces the settings the constructor applied, which did have both values.
    engine::PackageSettings settings;  // no identifier, no version
    ASSERT_TRUE(engine::Application::Configure(package_.Path(), package_.Path() / "data", settings));
    package_.Write("streaming/ApplicationData.json", "");
    engine::Task<bool> init = Wsdk::Init(HexConfig());
    ASSERT_TRUE(init.IsDone());
    EXPECT_FALSE(init.Result());
    EXPECT_TRUE(log_.Contains("读取ApplicationData.json文件失败，请检查此路径：" +
                              engine::Application::StreamingAssetsPath() + "/ApplicationData.json"));
    // The failed read was not remembered: once the file has content, both getters return its
    // values.
    package_.Write("streaming/ApplicationData.json", R"({"identifier":"com.qv.file","version":"0.9"})");
    EXPECT_EQ("com.qv.file", Wsdk::GetApplicationIdentifier());
    EXPECT_EQ("0.9", Wsdk::GetApplicationVersion());
}

// Calls the reply handler directly with a failure and then a success. No frame is run, so nothing
// but these two texts is expected on the bus.
TEST_F(WsdkTest, NativeStartReplyTellsTheScriptsAndReleasesThePaymentsOnlyOnSuccess) {
    bus_.Listen("InitCallback");
    WriteUrls(R"({"vsn_addr":"https://{0}"})");
    ASSERT_TRUE(Wsdk::Init(HexConfig()).Result());
    const std::string failed = R"({"statusCode":1,"data":"","message":"no network"})";
    Wsdk::OnNativeInit(failed);
    // A non-zero statusCode leaves payments waiting; the later reply with 0 starts them.
    EXPECT_FALSE(PayService::Instance().NativeStarted());
    EXPECT_TRUE(log_.Contains("Native init sdk failed with message no network"));
    const std::string ok = R"({"statusCode":0,"data":"init success","message":""})";
    Wsdk::OnNativeInit(ok);
    EXPECT_TRUE(PayService::Instance().NativeStarted());
    // The scripts hear both replies, the failed one too, and the text is passed on unchanged.
    EXPECT_EQ((std::vector<std::string>{failed, ok}), bus_.TextsOf("InitCallback"));
    EXPECT_EQ(1u, StandIn().CallsOf("init").size()) << "no retry";
    EXPECT_EQ("hx", Log::WLogClient::Current().GameCd());
}

// Follows the whole way that the test before cut short. The native answer arrives as
// "initCallback", reaches OnNativeInit and goes out to the scripts as "InitCallback"; the two
// names differ only in the case of one letter.
TEST_F(WsdkTest, NativeInitReplyReachesOnNativeInitThroughTheBus) {
    bus_.Listen("InitCallback");
    WriteUrls(R"({"vsn_addr":"https://{0}"})");
    ASSERT_TRUE(Wsdk::Init(HexConfig()).Result());  // the stand-in answers init with success
    ASSERT_TRUE(RunUntil([&] { return !bus_.TextsOf("InitCallback").empty(); }));
    EXPECT_TRUE(PayService::Instance().NativeStarted());
}

TEST_F(WsdkTest, CallsGoNativeUnlessTheBusHasTheNameAndReleaseKeepsTheCallbackNode) {
    // An empty native value stands for no answer. CallFunction then returns nothing, and GetWsdkId
    // falls back to the application identifier.
    StandIn().SetCallFuncAnswer("Utils_getWsdkId", engine::NativeValue{});
    EXPECT_EQ("3.2.1", Wsdk::CallFunction("AppVersion", "x"));
    EXPECT_TRUE(StandIn().CallsOf("callFunc").empty()) << "AppVersion is answered here";
    EXPECT_EQ(std::nullopt, Wsdk::CallFunction("Utils_getWsdkId", ""));
    EXPECT_EQ("com.qv.hex", Wsdk::GetWsdkId());
    StandIn().SetCallFuncAnswer("Utils_getWsdkId", std::string("wsdk-7"));
    EXPECT_EQ("wsdk-7", Wsdk::GetWsdkId());

    // The reply to a service is announced under the service's name with "Callback" added, here
    // Chat_open and Chat_openCallback.
    bus_.Listen("Chat_openCallback");
    StandIn().SetReply("Chat_open", standin::Reply(0, "opened"));
    Wsdk::CallService("Chat_open", R"({"qv_token":"secret"})");
    ASSERT_EQ(1u, StandIn().CallsOf("callFuncWithCallback").size());
    EXPECT_FALSE(log_.Contains("secret")) << "arguments are never logged";
    ASSERT_TRUE(RunUntil([&] { return !bus_.TextsOf("Chat_openCallback").empty(); }));

    std::vector<std::string> heard;
    QVFramework::StageworkAction<const std::string&> listener(
        [&](const std::string& t) { heard.push_back(t); });
    // From here the bus knows the name "Chat_open", so the next call goes to this listener and the
    // native count stays at 1.
    Wsdk::Subscribe("Chat_open", listener);
    Wsdk::CallService("Chat_open", "{}");
    EXPECT_EQ(std::vector<std::string>{"{}"}, heard);
    EXPECT_EQ(1u, StandIn().CallsOf("callFuncWithCallback").size());
    // The listener is local and writes to a local list, so it must leave the bus before the test
    // ends.
    Wsdk::Unsubscribe("Chat_open", listener);

    EXPECT_TRUE(QVFramework::EventDispatcher::ContainsEvent("initCallback"));
    // Takes the SDK's handler for the native start reply off the bus, while the node that receives
    // native messages stays in the world.
    Wsdk::Release();
    EXPECT_FALSE(QVFramework::EventDispatcher::ContainsEvent("initCallback"));
    EXPECT_NE(nullptr, engine::World::Current().FindFirst<EventServiceCallback>());
}

TEST_F(WsdkTest, RolesAreWrittenWithTheirOptionalEntriesAtTheTopAndEnteringTheGameIsKept) {
    WriteUrls(R"({"vsn_addr":"https://{0}"})");
    ASSERT_TRUE(Wsdk::Init(HexConfig()).Result());
    // The "clan" entry is nested under "optional" here but is written at the top level. Fields
    // missing from the input are written as empty text.
    const std::string json = R"({"accountId":"9","sid":"3","userId":"r5","optional":{"clan":"12"}})";
    RoleInfo role;
    ASSERT_TRUE(role.FromJson(json));
    EXPECT_EQ(R"({"accountId":"9","sid":"3","serverName":"","userId":"r5","userName":"","level":"","vip":"",)"
              R"("token":"","avatar":"","sessionId":"","clan":"12"})",
              role.ToJson());
    Wsdk::RoleEnterGame(role);
    ASSERT_EQ(1u, StandIn().CallsOf("enterGame").size());
    EXPECT_EQ(role.ToJson(), StandIn().CallsOf("enterGame")[0].Text(0));
    // The role that entered is remembered, so later readers get the same text that was sent to the
    // native side.
    EXPECT_EQ(role.ToJson(), Wsdk::RoleInfoJson());
    Wsdk::RoleEnterGameForLua(json);
    EXPECT_EQ(json, StandIn().CallsOf("enterGame")[1].Text(0)) << "the scripts' text goes unchanged";

    struct Case {
        const char* json;
        const char* error;
    };
    // Each row leaves out one required field: accountId, then userId, reported as RoleId, then
    // sid, reported as ServerId. The checks apply because Init ran with a Sandbox configuration.
    const Case checks[] = {
        {R"({"sid":"3","userId":"r5"})",
         "Wsdk角色信息未设置AccountId,将影响Wsdk中其他模块运行；参考文档:https://guide.test/wsdk"},
        {R"({"accountId":"9","sid":"3"})",
         "Wsdk角色信息未设置RoleId,将影响Wsdk中其他模块运行；参考文档:https://guide.test/wsdk"},
        {R"({"accountId":"9","userId":"r5"})",
         "Wsdk角色信息未设置ServerId,将影响Wsdk中其他模块运行；参考文档:https://guide.test/wsdk"},
    };
    for (const Case& c : checks) {
        SCOPED_TRACE(c.json);
        try {
            Wsdk::RoleCreatedForLua(c.json);
            ADD_FAILURE() << "no throw";
        } catch (const QVFramework::StageworkException& e) {
            EXPECT_EQ(c.error, std::string(e.what()));
        }
    }
    // Levelling up needs other fields than creating a role: level, vip and sessionId, one of them
    // missing in each row.
    const Case levels[] = {
        {R"({"vip":"1","sessionId":"s"})", "Wsdk角色信息未设置level,将影响WLog日志上报"},
        {R"({"level":"2","sessionId":"s"})", "Wsdk角色信息未设置vip,将影响WLog日志上报"},
        {R"({"level":"2","vip":"1"})", "Wsdk角色信息未设置sessionId,将影响WLog日志上报"},
    };
    for (const Case& c : levels) {
        SCOPED_TRACE(c.json);
        EXPECT_THROW(Wsdk::RoleLevelUpForLua(c.json), QVFramework::StageworkException);
    }
    // The exception comes before the native call, so an incomplete role is never handed over.
    EXPECT_TRUE(StandIn().CallsOf("createRole").empty());
    EXPECT_TRUE(StandIn().CallsOf("levelUp").empty());
}

TEST_F(WsdkTest, ReadersBeforeInitUseAnEmptyProductionRecord) {
    // With no start made, the record in use is an empty Production one, so even "{}" reaches the
    // native side. A warning is logged instead of an error.
    Wsdk::RoleCreatedForLua("{}");  // Production: no check
    EXPECT_EQ(1u, StandIn().CallsOf("createRole").size());
    EXPECT_TRUE(log_.Contains("Wsdk is not initialized"));
    bool answered = false;
    Wsdk::RequestLoginCenter([&](bool, const std::string&) { answered = true; }, 0, 0);
    // The callback runs inside the call; a caller must be ready for it before the request returns.
    EXPECT_TRUE(answered);
    const Wsdk::RspVsn none = Wsdk::GetVsnConfig();
    EXPECT_FALSE(none.isSuccess);

    // Environment 0 is Sandbox. There an empty version means that the start was skipped, and the
    // same request now throws instead of answering.
    Wsdk::UpdateWsdkInfo(R"({"environment":0,"vsn":""})");  // Sandbox without a version
    try {
        Wsdk::RequestLoginCenter([](bool, const std::string&) {}, 0, 0);
        ADD_FAILURE() << "no throw";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(
            std::string(
                "需要先调用Wsdk初始化,无法正常请求LoginCenter配置数据；参考文档:https://guide.test/wsdk"),
            e.what());
    }
}

TEST_F(WsdkTest, VersionQueryRefusesAddressesItCannotUse) {
    std::vector<std::shared_ptr<Wsdk::RspVsn>> records;
    // Gathers the records. Each refusal below is delivered before RequestVsn returns, so no frames
    // are run.
    auto keep = [&](std::shared_ptr<Wsdk::RspVsn> r) { records.push_back(std::move(r)); };
    Wsdk::RequestVsn(1, keep, 0, 1.0f);
    ASSERT_EQ(1u, records.size());
    // No configuration has been received yet, so there is no address to query.
    EXPECT_EQ("request login center config first,no valid wgate address ", records[0]->errorMsg);
    struct Case {
        const char* wgate;
        std::string error;
    };
    // The first address has no colon, the second has more than one separator, and the third has a
    // port that is not a number. Each must end in a failed record, the last with the number
    // parser's message.
    const Case cases[] = {
        {"host", "Not a valid wgate address host,contact with kbr server"},
        {"::1:9", "Not a valid wgate address ::1:9,contact with kbr server"},
        {"h:x", "Input string was not in a correct format."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wgate);
        records.clear();
        // Hands the configuration over as if the login centre had answered, so no server is
        // needed.
        Wsdk::Config::OnRequestLoginCenterCompleted(
            true, std::string(R"({"wpay_addr":"https://pay.test/","wgate_addr":")") + c.wgate + "\"}");
        Wsdk::RequestVsn(1, keep, 0, 1.0f);
        ASSERT_EQ(1u, records.size());
        EXPECT_FALSE(records[0]->isSuccess);
        EXPECT_EQ(c.error, records[0]->errorMsg);
    }
    // The same configuration also set the pay server's address, without its closing slash.
    EXPECT_EQ("https://pay.test", PayService::Instance().PayServerUrl());
    std::string text;
    // The script form delivers the record as JSON text, with null for what is absent. The address
    // in use is still "h:x" from the last case.
    Wsdk::RequestVsnForLua(
        1, [&](const std::string& t) { text = t; }, 0, 1.0f);
    EXPECT_EQ(R"({"isSuccess":false,"errorMsg":"Input string was not in a correct format.","vsn":null,)"
              R"("cdnUrl":null,"md5":null,"storeUrl":null,"disableApkDownload":false,"speedCheckFile":null})",
              text);
}

TEST_F(WsdkTest, VersionRecordOfAFullConfiguration) {
    // A non-zero errno gives a failed record carrying errmsg. Version and hash are then absent,
    // while the address list is present but empty.
    RspFullCfg failed;
    ASSERT_TRUE(failed.FromJson(R"({"errno":5,"errmsg":"down"})"));
    const Wsdk::RspVsn a = Wsdk::GetVsnConfig(&failed);
    EXPECT_FALSE(a.isSuccess);
    EXPECT_EQ("down", a.errorMsg);
    EXPECT_EQ(std::nullopt, a.vsn);
    EXPECT_EQ(std::nullopt, a.md5);
    EXPECT_EQ(std::vector<std::string>{}, a.cdnUrl);
    RspFullCfg full;
    // The version object is nested: its "vsn" and "md5" become fields at the top of the record.
    ASSERT_TRUE(full.FromJson(R"({"errno":0,"vsn":{"vsn":"1.2","md5":"ab"},"cdnUrl":["https://c1"]})"));
    const Wsdk::RspVsn b = Wsdk::GetVsnConfig(&full);
    EXPECT_TRUE(b.isSuccess);
    EXPECT_EQ("1.2", b.vsn);
    EXPECT_EQ("ab", b.md5);
    EXPECT_EQ(std::vector<std::string>{"https://c1"}, b.cdnUrl);
}

TEST_F(WsdkTest, EntityTagOfAUrl) {
    // Each path stands for one outcome: a tag, a success without one, "not modified", and a server
    // error for any other path.
    testsupport::LocalHttpServer server([](const HttpExchange& e) -> HttpReply {
        if (e.target == "/tag") return {200, {{"ETag", "\"v1\""}}, ""};
        if (e.target == "/none") return {200, {}, ""};
        if (e.target == "/same") return {304, {}, ""};
        return {500, {}, ""};
    });
    auto tag = Wsdk::GetUrlEtagWrap(server.Url("/tag"));
    auto none = Wsdk::GetUrlEtagWrap(server.Url("/none"));
    auto same = Wsdk::GetUrlEtagWrap(server.Url("/same"));
    auto broken = Wsdk::GetUrlEtagWrap(server.Url("/broken"));
    // All four requests are under way together, so one wait covers them.
    ASSERT_TRUE(RunUntil([&] { return tag.IsDone() && none.IsDone() && same.IsDone() && broken.IsDone(); }));
    // The quotes belong to the tag and are kept.
    EXPECT_EQ("\"v1\"", tag.Result());
    // Absent and empty differ: a success without the header gives no value, a 304 gives empty
    // text, and a 500 faults the task.
    EXPECT_EQ(std::nullopt, none.Result());
    EXPECT_EQ("", same.Result());
    EXPECT_TRUE(broken.IsFaulted());
    const auto exchanges = server.Exchanges();
    ASSERT_FALSE(exchanges.empty());
    // HEAD asks for the headers without the body, and the conditional header is present even
    // though no earlier tag was passed in.
    EXPECT_EQ("HEAD", exchanges[0].method);
    ASSERT_NE(nullptr, exchanges[0].Header("If-None-Match"));
}

TEST_F(WsdkTest, TemplatesFillTheDomainAndChooseTheEnvironment) {
    WriteUrls(R"({"vsn_addr":"https://{0}/lc","wgate_addr":"{0}:9","env":"2"})");
    ASSERT_TRUE(WLogin::InitUrlsIfNeeded().Result());
    EXPECT_EQ(std::nullopt, WLogin::Domain());
    EXPECT_EQ("https:///lc", WLogin::GetLoginCenterUrl()) << "no domain fills in as empty text";
    struct Case {
        const char* env;
        WsdkEnvironment before, after;
        bool formatError;
    };
    // Values 2 and 3 select Production and 1 selects Sandbox. An unlisted number or empty text
    // leaves the environment as it was, and text that is no number throws without changing it. The
    // starting value is chosen so that a wrong change would show.
    const Case cases[] = {
        {"2", WsdkEnvironment::Sandbox, WsdkEnvironment::Production, false},
        {"3", WsdkEnvironment::Sandbox, WsdkEnvironment::Production, false},
        {"1", WsdkEnvironment::Production, WsdkEnvironment::Sandbox, false},
        {"7", WsdkEnvironment::Sandbox, WsdkEnvironment::Sandbox, false},
        {"-1", WsdkEnvironment::Production, WsdkEnvironment::Production, false},
        {"", WsdkEnvironment::Sandbox, WsdkEnvironment::Sandbox, false},
        {"x", WsdkEnvironment::Sandbox, WsdkEnvironment::Sandbox, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env);
        // Replaces the loaded templates, so each case sees just its own env value.
        WLogin::SetLoginConfigDicTemp({{"vsn_addr", "https://{0}"}, {"env", c.env}});
        WsdkConfig config;
        config.environment = c.before;
        if (c.formatError) {
            EXPECT_THROW(WLogin::InitEnv(config), std::invalid_argument);
        } else {
            WLogin::InitEnv(config);
        }
        EXPECT_EQ(c.after, config.environment);
    }
    // A second read keeps the map; an emptied map is read again.
    WriteUrls(R"({"domain":"d.test","vsn_addr":"https://{0}/v2"})");
    // Answers true without reading the file again, so the template from the last case is still
    // there and not the "/v2" one just written.
    ASSERT_TRUE(WLogin::InitUrlsIfNeeded().Result());
    EXPECT_EQ("https://{0}", WLogin::LoginConfigDicTemp()[0].second);
    // Emptying the map is what makes the next call read the file.
    WLogin::SetLoginConfigDicTemp({});
    ASSERT_TRUE(WLogin::InitUrlsIfNeeded().Result());
    EXPECT_EQ("https://d.test/v2", WLogin::GetLoginCenterUrl());
    WLogin::SetLoginConfigDicTemp({});
    std::filesystem::remove(package_.Path() / "streaming/qvw_urls.json");
    EXPECT_FALSE(WLogin::InitUrlsIfNeeded().Result());
    EXPECT_TRUE(
        log_.Contains("域名配置文件读取出错：请参考文档进行配置：https://guide.test/urls，或者找中台"));
    // With neither a map nor a file there is no vsn_addr entry to fill in, so asking for the
    // address throws.
    EXPECT_THROW(WLogin::GetLoginCenterUrl(), std::out_of_range);
}

// Shows how the answer is put together from the filled templates and the stored full
// configuration, and when it is passed on to the native side.
TEST_F(WsdkTest, RequestDomainAnswersAtOnceAndOverlaysTheStoredFullConfiguration) {
    WriteUrls(
        R"({"domain":"d.test","vsn_addr":"https://{0}/lc","wpay_addr":"https://pay.{0}","wgate_addr":"{0}:9"})");
    ASSERT_TRUE(WLogin::InitUrlsIfNeeded().Result());
    auto stored = std::make_shared<RspFullCfg>();
    // Stored values win only where they hold text: this replaces "d.test:9", the empty wpay_addr
    // below leaves the template's address, and wchat_addr is added because no template has it.
    stored->wgate_addr = "10.0.0.1:7";
    stored->wchat_addr = "https://chat";
    stored->wpay_addr = "";
    Wsdk::SetRspFullCfg(stored);
    std::optional<std::pair<bool, std::string>> answer;
    Wsdk::RequestLoginCenter([&](bool ok, const std::string& text) { answer.emplace(ok, text); }, 3, 5);
    // No frame has run, so the answer was given inside the call.
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->first);
    const std::string expected =
        R"({"vsn_addr":"https://d.test/lc","wpay_addr":"https://pay.d.test","wgate_addr":"10.0.0.1:7",)"
        R"("cluster_type":1,"wchat_addr":"https://chat"})";  // added addresses follow the cluster type
    EXPECT_EQ(expected, answer->second);
    EXPECT_EQ(expected, Wsdk::LoginCenterConfig());
    EXPECT_EQ("https://pay.d.test", PayService::Instance().PayServerUrl());
    EXPECT_EQ("https://d.test/lc", WLogin::LoginBaseUrl());
    ASSERT_EQ(1u, StandIn().CallsOf("setConfigUrl").size());
    EXPECT_EQ(expected, StandIn().CallsOf("setConfigUrl")[0].Text(0));

    // Neither the templates nor a stored configuration now name a pay server. The domain from the
    // file is still d.test.
    WLogin::SetLoginConfigDicTemp({{"vsn_addr", "https://{0}"}});
    Wsdk::SetRspFullCfg(nullptr);
    answer.reset();
    WLogin::RequestDomain("id", "1", [&](bool ok, const std::string& text) { answer.emplace(ok, text); });
    EXPECT_EQ(R"({"vsn_addr":"https://d.test","cluster_type":1})", Wsdk::LoginCenterConfig()) << "stored";
    EXPECT_EQ(1u, StandIn().CallsOf("setConfigUrl").size()) << "without a pay server it is not sent";
}

// Chooses the reply by the "sid" in the request. The comma is part of the search text, so 1 does
// not also match 10; a full_cfg request with another number falls through to the 404.
HttpReply LoginCentre(const HttpExchange& e) {
    if (e.target == "/lc/full_cfg" && e.body.find("\"sid\":1,") != std::string::npos)
        return {
            200, {}, R"({"errno":0,"cluster_addr":"d2.test","cluster_type":4,"wgate_addr":"127.0.0.1:5"})"};
    if (e.target == "/lc/full_cfg" && e.body.find("\"sid\":2,") != std::string::npos)
        return {200, {}, R"({"cluster_addr":"d3.test","errno":"bad"})"};
    if (e.target == "/lc/full_cfg" && e.body.find("\"sid\":3,") != std::string::npos) return {200, {}, ""};
    if (e.target == "/lc/get_notice") return {200, {}, "not json"};
    return {404, {}, "no"};
}

TEST_F(WsdkTest, FullConfigurationFromTheLoginCentreMovesTheDomain) {
    testsupport::LocalHttpServer server(&LoginCentre);
    WriteUrls(std::string(R"({"domain":"d.test","vsn_addr":"http://127.0.0.1:)") +
              std::to_string(server.Port()) + R"(/lc","wpay_addr":"https://pay.{0}"})");
    WsdkConfig config = HexConfig();
    // Set explicitly, so that the body below shows the configured version and the application's
    // 3.2.1 side by side.
    config.vsn = "1.0";
    ASSERT_TRUE(Wsdk::Init(config).Result());

    auto first = Wsdk::GetLoginCenterFullConfig(1);
    ASSERT_TRUE(RunUntil([&] { return first.IsDone(); }));
    ASSERT_NE(nullptr, first.Result());
    EXPECT_EQ("127.0.0.1:5", first.Result()->wgate_addr);
    // The reply's cluster_addr replaces the domain, and the pay template is filled again with it:
    // pay.d.test becomes pay.d2.test.
    EXPECT_EQ("d2.test", WLogin::Domain());
    EXPECT_EQ("https://pay.d2.test", PayService::Instance().PayServerUrl());
    EXPECT_TRUE(Wsdk::LoginCenterConfig().find("\"cluster_type\":4") != std::string::npos);
    const auto exchanges = server.Exchanges();
    ASSERT_EQ(1u, exchanges.size());
    EXPECT_EQ("POST", exchanges[0].method);
    EXPECT_EQ("application/json;charset=utf-8", *exchanges[0].Header("Content-Type"));
    EXPECT_EQ(R"({"vsn":"1.0","appVsn":"3.2.1","sid":1,"appName":"com.qv.hex","fullPack":0})",
              exchanges[0].body);

    auto second = Wsdk::GetLoginCenterFullConfig(2);  // JSON, but no full configuration
    ASSERT_TRUE(RunUntil([&] { return second.IsDone(); }));
    // Compares pointers: an errno that is not a number makes the record unusable, so the caller
    // gets the object stored by the first request. The cluster_addr of that same reply was still
    // taken, as the next line shows.
    EXPECT_EQ(first.Result(), second.Result()) << "the stored record stays";
    EXPECT_EQ("d3.test", WLogin::Domain());

    auto empty = Wsdk::GetLoginCenterFullConfig(3);
    ASSERT_TRUE(RunUntil([&] { return empty.IsDone(); }));
    // An empty body is treated likewise and returns the stored record.
    EXPECT_EQ(first.Result(), empty.Result());

    auto missing = Wsdk::GetLoginCenterFullConfig(4);
    ASSERT_TRUE(RunUntil([&] { return missing.IsDone(); }));
    // An HTTP failure does not fall back to the stored record. It gives one with errno -1 and a
    // message beginning with the status code.
    EXPECT_EQ(-1, missing.Result()->errno_);
    // A search that may match only at position 0, so this tests how the text begins.
    EXPECT_EQ(0u, missing.Result()->errmsg->rfind("code:404,error:", 0)) << *missing.Result()->errmsg;

    auto notice = Wsdk::GetNotice(1, "m");
    ASSERT_TRUE(RunUntil([&] { return notice.IsDone(); }));
    // The notice request did succeed, but its body is not JSON, which also ends as -1.
    EXPECT_EQ(-1, notice.Result().errno_);
    auto servers = Wsdk::GetServerList();
    ASSERT_TRUE(servers.IsDone());
    // No account id is set, so the request is refused on the spot with its own number, -100.
    EXPECT_EQ(-100, servers.Result().errno_);
    EXPECT_EQ("Need login first", servers.Result().errmsg);
    // Four configuration requests and one notice.
    EXPECT_EQ(5u, server.Exchanges().size()) << "the server list sent nothing";
}

TEST_F(WsdkTest, LoginCentreRequestsThatCannotBeMadeAnswerErrnoMinusOne) {
    // Nothing listens on this port, so the connection fails before there is any HTTP status, and
    // the message carries code 0.
    const unsigned short closed = testsupport::ClosedLoopbackPort();
    WLogin::SetLoginConfigDicTemp({{"vsn_addr", "http://127.0.0.1:" + std::to_string(closed)}});
    auto unreachable = WLogin::GetFullLoginCenterConfig(1, "1");
    ASSERT_TRUE(RunUntil([&] { return unreachable.IsDone(); }));
    EXPECT_EQ(-1, unreachable.Result()->errno_);
    EXPECT_EQ(0u, unreachable.Result()->errmsg->rfind("code:0,", 0));

    // An account id gets past the "Need login first" refusal and exposes the next condition, a
    // full configuration.
    WLogin::SetAccountId(7);
    auto noConfig = WLogin::GetServerList();
    EXPECT_EQ("Need full config first", noConfig.Result().errmsg);
    EXPECT_EQ(-1, noConfig.Result().errno_);

    PlatformSettings strict = PlatformSettings::Current();
    // Withdraws the allowance the fixture gave. The address is then refused before any connection,
    // so the task is done without a frame.
    strict.allowPlainHttp = false;
    PlatformSettings::Set(strict);
    auto plain = WLogin::GetFullLoginCenterConfig(1, "1");
    ASSERT_TRUE(plain.IsDone());
    EXPECT_NE(std::string::npos, plain.Result()->errmsg->find("plain http refused"));
}

// Goes the scripts' way in one run: constant names, start, calls, roles, login centre and version
// query. The address "h:x" makes the version query fail at once, so no server is needed.
TEST_F(WsdkTest, ScriptsStartTheSdkCallItAndQueryTheVersionThroughTheFacade) {
    WriteUrls(
        R"({"domain":"d.test","vsn_addr":"https://{0}/lc","wpay_addr":"https://pay.{0}","wgate_addr":"h:x"})");
    binding::LuaEnv env;
    // Must come before the script, which looks the classes up by name in its first lines.
    RegisterPlatformScriptClasses(env);
    bus_.Listen("Chat_openCallback");
    StandIn().SetReply("Chat_open", standin::Reply(0, "opened"));
    try {
        env.DoString(R"(
            local Wsdk = QV.NativeCore.Wsdk
            assert(Wsdk.InitCallback == "InitCallback")
            assert(QV.NativeCore.Wsdk.Chat.Open == "Chat_open")
            assert(QV.NativeCore.Wsdk.Utility.AppVersion == "AppVersion")
            local N = QV.NativeCore.Wsdk
            local names = {
                {N.Login.LoginBegin, "Login_login"}, {N.Login.LoginOut, "Login_logout"},
                {N.LoginCallback.LoginOutAntiTimeOut, "Login_antiTimeOut"},
                {N.LoginCallback.LoginOpenAntiDialogCallback, "Login_openAntiDialogCallback"},
                {N.Social.Open, "Social_open"}, {N.Social.IsRedPoint, "Social_checkNews"},
                {N.SocialCallback.Close, "OnNativeCloseSocial"}, {N.SocialCallback.IsRedPoint, "OnSocialHasNewsCallback"},
                {N.Customer.Open, "Customer_open"}, {N.CustomerCallback.Close, "OnCustomerClose"},
                {N.CustomerCallback.IsRedPoint, "OnCustomerHasNewsCallback"},
                {N.Chat.PmOpen, "Chat_pmOpen"}, {N.ChatCallback.IsRedPoint, "OnNativeHasChatNewsCallback"},
                {N.ChatCallback.Close, "OnNativeCloseChatCallback"}, {N.ChatCallback.Open, "Chat_openCallback"},
                {N.ChatCallback.PmOpen, "Chat_pmOpenCallback"},
                {N.Utility.RequestAttCallback, "OnNativeRequestIOSAtt"},
                {N.Utility.ConfirmHasExitDialogCallback, "ExitDialogCallback"},
                {N.Utility.ShowExitDialog, "Login_showExitDialogCallback"}, {N.Utility.GetWsdkId, "Utils_getWsdkId"},
                {N.Utility.GetTouTiaoId, "Event_getTouTiaoId"}, {N.Utility.ChooseSystemMedia, "ChooseSystemMedia"},
                {N.SocialService, "SocialService"}, {N.RnService, "RnService"},
            }
            for i, pair in ipairs(names) do assert(pair[1] == pair[2], pair[2]) end
            heard = {}
            Wsdk.Subscribe("InitCallback", function(text) heard[#heard + 1] = text end)
            Wsdk.InitForLua('{"environment":0,"gameCode":"hx","gameName":"Hex","language":"en","area":0,'
                .. '"vsn":"","channel":"gp"}')
            assert(Wsdk.WsdkInfoJson:find('"vsn":"3.2.1"', 1, true), Wsdk.WsdkInfoJson)
            assert(Wsdk.CallFunction("AppVersion", "x") == "3.2.1")
            assert(Wsdk.GetApplicationVersion() == "3.2.1")
            Wsdk.CallService("Chat_open", "{}")
            local role = QV.NativeCore.RoleInfo()
            role.accountId = "9"; role.sid = "3"; role.userId = "r5"
            role:SetOptional("clan", "12")
            QV.NativeCore.DeviceUtility.RoleEnterGame(role)
            assert(QV.NativeCore.DeviceUtility.GetBundleId() == "com.qv.hex")
            answered = nil
            Wsdk.RequestLoginCenter(function(ok, text) answered = ok end, 0, 0)
            assert(answered == true)
            assert(Wsdk.LoginCenterConfig:find('"wgate_addr":"h:x"', 1, true))
            vsn = nil
            Wsdk.RequestVsnForLua(1, function(text) vsn = text end, 0, 1.0)
            assert(vsn:find('"isSuccess":false', 1, true), vsn)
            assert(QV.NativeCore.WLogin.GetLoginCenterUrl() == "https://d.test/lc")
            assert(Wsdk.GetVsnConfig(nil):find('"isSuccess":false', 1, true))
        )",
                     "sdk");
        // The service reply arrives while frames run, so the script cannot check it in the same
        // chunk.
        ASSERT_TRUE(RunUntil([&] { return !bus_.TextsOf("Chat_openCallback").empty(); }));
        // The first chunk left "heard" as a global, so this one can read it. One entry means that
        // the native start reply reached the script's listener once.
        env.DoString(
            R"(assert(#heard == 1 and heard[1]:find('"statusCode":0', 1, true), tostring(heard[1])))",
            "heard");
    } catch (const binding::LuaException& e) {
        // A failed assert in the script arrives here as an exception and is reported with its
        // message.
        ADD_FAILURE() << e.what();
    }
    // An absent field is written as empty text here as well, so a role built in a script looks
    // like one read from JSON.
    EXPECT_EQ(R"({"accountId":"9","sid":"3","serverName":"","userId":"r5","userName":"","level":"","vip":"",)"
              R"("token":"","avatar":"","sessionId":"","clan":"12"})",
              StandIn().CallsOf("enterGame").at(0).Text(0));
    EXPECT_EQ(1u, StandIn().CallsOf("init").size());
}

TEST_F(WsdkTest, LoginCentreOverVerifiedTlsAnswersBothConfigurations) {
    loginserver::LoginPeer peer;
    std::string error;
    // One reply is a configuration with an empty cluster_addr, the other a 404, so success and
    // failure both pass over TLS.
    ASSERT_TRUE(peer.ApplyReplyFile(
        R"({"/full_cfg":{"body":{"errno":0,"cluster_addr":"","wgate_addr":"127.0.0.1:9","vsn":{"vsn":"1.0","md5":"m"}}},)"
        R"("/get_notice":{"status":404,"body":"none"}})",
        &error))
        << error;
    const std::string ca = package_.Write("ca.pem", peer.Authority().certPem).string();
    // The peer's certificate is signed by its own authority. Without this setting the connection
    // could not be verified.
    engine::HttpSettings::Set({ca});
    PlatformSettings strict = PlatformSettings::Current();
    // With plain http refused, an answer can only have come over https.
    strict.allowPlainHttp = false;
    PlatformSettings::Set(strict);
    // The domain is the peer's complete base address and the template is just "{0}", so the login
    // centre address is exactly that address.
    WriteUrls(R"({"domain":")" + peer.BaseUrl() + R"(","vsn_addr":"{0}","wpay_addr":"https://pay"})");
    ASSERT_TRUE(WLogin::InitUrlsIfNeeded().Result());
    auto full = WLogin::GetFullLoginCenterConfig(3, "1.0");
    ASSERT_TRUE(RunUntil([&] { return full.IsDone(); }));
    ASSERT_NE(nullptr, full.Result());
    EXPECT_EQ("127.0.0.1:9", full.Result()->wgate_addr);
    EXPECT_EQ(peer.BaseUrl(), WLogin::Domain()) << "an empty cluster_addr keeps the domain";
    // Called without an argument, this reads the full configuration that the request has just
    // stored.
    EXPECT_EQ("1.0", Wsdk::GetVsnConfig().vsn);
    auto notice = WLogin::GetNotice(1, "m");
    ASSERT_TRUE(RunUntil([&] { return notice.IsDone(); }));
    EXPECT_EQ(-1, notice.Result().errno_);
    EXPECT_EQ(0u, notice.Result().errmsg->rfind("code:404,", 0));
    const auto seen = peer.Requests();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("/full_cfg", seen[0].target);
    // The notice's two arguments become language and md5. The requests ran one after the other, so
    // the second seen is the notice.
    EXPECT_EQ(R"({"language":1,"md5":"m","appName":"com.qv.hex","cluster_type":0})", seen[1].body);
}

TEST(ReportRedactorTest, SecretsGoAtAnyDepthAndInsideJsonStrings) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A secret goes together with its whole value, be it text, object or array. Text that is
    // itself JSON is cleaned and rewritten without spaces, while other text inside a field stays
    // as it is. Input that is not JSON as a whole is replaced by its length: 7 bytes of object
    // plus 9 of " trailing" give 16. Empty input stays empty.
    const Case cases[] = {
        {R"({"a":1,"qv_token":"t"})", R"({"a":1})"},
        {R"({"x":{"third_token":"t","k":[{"openkey":"o","v":2}]}})", R"({"x":{"k":[{"v":2}]}})"},
        {R"({"data":"{\"purchaseToken\":\"p\",\"id\":3}"})", R"({"data":"{\"id\":3}"})"},
        {R"([{"receipt_data":"r"},{"third_receipt":"r"}])", R"([{},{}])"},
        {R"({"transactionId":"ios-tx-1","isCacheForRetry":true})", R"({"isCacheForRetry":true})"},
        {R"({"qv_token":{"a":[1,{"qv_token":2}],"b":{}},"c":[{"openkey":[[]]},3]})", R"({"c":[{},3]})"},
        {R"({"d":"{ \"x\" : [ 1 , 2 ] }","e":" [\"openkey\"] ","f":"{not json"})",
         R"({"d":"{\"x\":[1,2]}","e":"[\"openkey\"]","f":"{not json"})"},
        {R"({"a":1} trailing)", "<text of 16 bytes>"},
        {"token=abc", "<text of 9 bytes>"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.out, ReportRedactor::Redact(c.in));
    }
}

}  // namespace
}  // namespace QV::NativeCore
