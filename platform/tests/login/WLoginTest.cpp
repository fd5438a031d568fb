// The account login against the local login server on loopback (verified TLS), the SDK's stand-in for the
// native provider logins, real preferences in a temporary data folder and a log store of its own.
#include "platform/login/WLogin.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <rapidjson/document.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "binding/LuaRef.h"
#include "engine/content/Application.h"
#include "engine/content/AtomicFile.h"
#include "engine/content/PackageSettings.h"
#include "engine/content/Prefs.h"
#include "engine/core/Build.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "engine/native/NativeBridge.h"
#include "engine/native/NativeMessages.h"
#include "engine/web/HttpSettings.h"
#include "engine/web/WebRequestWorker.h"
#include "net/log/WLogClient.h"
#include "platform/PlatformSettings.h"
#include "platform/bridge/EventNativeHelper.h"
#include "platform/channel/WindowsChannelManager.h"
#include "platform/common/JsonWebToken.h"
#include "platform/common/ReportRedactor.h"
#include "platform/device/QVGameActivityUtil.h"
#include "platform/device/UtcClock.h"
#include "platform/login/LoginUtil.h"
#include "platform/qqgames/QQGamesManager.h"
#include "platform/sdk/Wsdk.h"
#include "platform/standin/SdkStandIn.h"
#include "platform/tests/LogStoreText.h"
#include "platform/tests/PlatformTestWorld.h"
#include "platform/wrap_Platform.h"
#include "tools/loginserver/LoginPeer.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::NativeCore {
namespace {

constexpr double kFrame = 1.0 / 30.0;

// One player for all tests, created on first use and never deleted, so nothing depends on when
// static objects are destroyed.
engine::Player* SharedPlayer() {
    static auto* player = new engine::Player();
    return player;
}

// One listener report of any of the three kinds, kept in a single list so that tests can check the
// order between them. A bind report carries no login type, which leaves type at None.
struct Heard {
    std::string kind;  // "login", "logout" or "bind"
    LoginType type = LoginType::None;
    WLoginResult result = WLoginResult::Success;
    std::string text;
};

// Appends every report and never filters. Tests count reports from the start of the test, so
// refusals that arrive during a call count just like replies that need frames.
class Recorder : public IWLoginListener {
  public:
    void LoginComplete(LoginType type, WLoginResult result, const std::string& text) override {
        heard.push_back({"login", type, result, text});
    }
    void LogoutComplete(LoginType type, WLoginResult result, const std::string& text) override {
        heard.push_back({"logout", type, result, text});
    }
    void BindComplete(WLoginResult result, const std::string& text) override {
        heard.push_back({"bind", LoginType::None, result, text});
    }
    std::vector<Heard> heard;
};

// The data a native provider login answers with. The parts are joined without JSON escaping, so
// they must not contain quotes or backslashes.
std::string Credentials(const std::string& plat, const std::string& uid, const std::string& token) {
    return R"({"third_plat":")" + plat + R"(","third_uid":")" + uid + R"(","third_token":")" + token +
           R"("})";
}

// Builds the whole login environment for each test: preferences, log store, native side, HTTPS
// trust and a login server on loopback. Most of this is process-wide state, so the constructor
// resets what an earlier test may have left, and the destructor undoes what it set.
class WLoginTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        engine::Log::SetConsoleEnabled(false);
        SharedPlayer();
    }

    WLoginTest() {
        engine::NativeBridge::AttachCurrentThread();
        engine::PackageSettings settings;
        settings.identifier = "com.qv.hex";
        settings.version = "3.2.1";
        EXPECT_TRUE(engine::Application::Configure(package_.Path(), package_.Path() / "data", settings));
        // The preferences file is in this folder, so the folder has to exist before anything is
        // saved.
        std::filesystem::create_directories(package_.Path() / "data");
        EXPECT_TRUE(engine::Prefs::Open(PrefsFile()));
        logClient_ = std::make_unique<Log::WLogClient>(
            Log::WLogClient::Options{package_.Path() / "QVLog.db", std::chrono::milliseconds(100000)});
        logClient_->Initialization();
        EventNativeHelper::SetActivity(nullptr);
        QVGameActivityUtil::ForgetToastActivity();
        standIn_ = std::make_unique<standin::SdkStandIn>();
        standIn_->Install();
        standIn_->SetDeviceFact("getShuMeiVelvaneID", std::string("dev-1"));
        // Both components are put back to their initial state before VerifyEnv and Initialize
        // build them up again.
        Wsdk::Reset();
        WLogin::Reset();
        Wsdk::VerifyEnv();
        // The peer signs with its own authority, so its certificate has to be the trusted one
        // before the first request; otherwise verification would refuse the connection.
        engine::HttpSettings::Set({package_.Write("ca.pem", peer_.Authority().certPem).string()});
        PlatformSettings platform;
        // Token secret and developer flag start out as a developer build would have them. The
        // developer token test changes each in turn to see it refused.
        platform.devTokenSecret = "abcdefghijklmnopqrstuvwxyz";
        PlatformSettings::Set(platform);
        engine::Build::SetDeveloper(true);
        // The base address ends with a slash here and has none where the new process is simulated;
        // the request paths must come out the same.
        WLogin::Initialize(peer_.BaseUrl() + "/", {});
        WLogin::SetWLoginListener(recorder_);
        // The provider accounts the peer accepts. Their tokens are distinctive words, so a search
        // through logs cannot hit them by accident.
        peer_.AddCredential({"google", "g-1", "gtok-secret-1"});
        peer_.AddCredential({"facebook", "f-1", "ftok-secret-2"});
    }
    ~WLoginTest() override {
        WLogin::Reset();
        Wsdk::Release();
        Wsdk::Reset();
        standIn_.reset();
        engine::NativeMessages::Clear();
        EventNativeHelper::SetActivity(nullptr);
        QVGameActivityUtil::ForgetToastActivity();
        engine::HttpSettings::Clear();
        PlatformSettings::Clear();
        UtcClock::Set(nullptr);
        engine::Time::SetTimeScale(1.0);
        engine::Build::SetDeveloper(wasDeveloper_);
        logClient_->Dispose();
    }

    std::filesystem::path PrefsFile() const { return package_.Path() / "data" / "prefs.json"; }
    void RunFrame() { SharedPlayer()->RunFrame(kFrame); }
    // Gives false when the condition is not met within the helper's limit, so callers have to
    // assert the result.
    bool RunUntil(const std::function<bool()>& done) {
        return test::RunFramesUntil(*SharedPlayer(), done, kFrame);
    }
    // Runs until the listener has heard `count` reports.
    bool RunUntilHeard(size_t count) {
        // The count is a total since the test began, including reports that arrived without a
        // frame.
        return RunUntil([&] { return recorder_->heard.size() >= count; });
    }
    // The state in which a new login is accepted: no type selected, no context and no request
    // under way. Each way a login can end has to lead back here, or the next one would be refused
    // with "Last login type did not clean".
    bool Idle() const {
        WLogin& login = WLogin::Instance();
        return login.SelectedLoginType() == LoginType::None && login.Context() == WLoginContext::Invalid &&
               !login.RequestInFlight();
    }
    std::string Saved() const { return engine::Prefs::GetString(WLogin::AutoLoginKey, ""); }
    // Gives empty text when nothing is saved, when the text is no JSON object or when it has no
    // token, so a failed save shows up as an empty token.
    std::string SavedToken() const {
        rapidjson::Document doc;
        doc.Parse(Saved().c_str());
        return doc.IsObject() && doc.HasMember("QVToken") ? doc["QVToken"].GetString() : "";
    }
    // Logs in as a guest against the peer; the listener has heard it.
    void GuestLogin() {
        // Counted from the current total, so this works at any point of a test.
        const size_t before = recorder_->heard.size();
        WLogin::Login(LoginType::Guest);
        // An assertion that fails in here leaves only this function; the calling test goes on.
        ASSERT_TRUE(RunUntilHeard(before + 1));
        ASSERT_EQ(WLoginResult::Success, recorder_->heard.back().result) << recorder_->heard.back().text;
    }
    // The native login answers with the data once.
    void NativeAnswers(int status, const std::string& data, const std::string& message = "") {
        StandIn().SetReply("Login_login", standin::Reply(status, data, message));
    }
    // Every text column of every table of the log store, after what was reported is stored.
    std::string StoredLogText() { return test::StoredLogText(*logClient_, package_.Path() / "QVLog.db"); }
    // Checks that a token appears neither in the captured log lines nor in the log store. The
    // store is percent-encoded, so the plain search relies on secrets made of characters that the
    // encoding leaves alone, such as letters, digits and dashes.
    void ExpectNowhere(const std::string& secret) {
        // Empty text is found in every string, so a token that was never obtained would make the
        // checks below meaningless.
        ASSERT_FALSE(secret.empty());
        for (const auto& line : log_.Lines())
            EXPECT_EQ(std::string::npos, line.text.find(secret)) << line.text;
        const std::string stored = StoredLogText();
        // Guards against a hollow pass: without any login report in the store, the absence of the
        // secret would prove nothing.
        EXPECT_NE(std::string::npos, stored.find("Login")) << "the login reports are in the store";
        EXPECT_EQ(std::string::npos, stored.find(secret)) << "a token reached the log store";
    }
    standin::SdkStandIn& StandIn() { return *standIn_; }

    // Declared first and so destroyed last, because the preferences and the log store have their
    // files in it.
    testsupport::TempFolder package_;
    engine::LogCapture log_;
    loginserver::LoginPeer peer_;
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
    std::unique_ptr<Log::WLogClient> logClient_;

  private:
    std::unique_ptr<standin::SdkStandIn> standIn_;
    // Initialised before the constructor's body runs, so it holds the value from before the
    // fixture switched developer mode on.
    const bool wasDeveloper_ = engine::Build::IsDeveloper();
};

TEST_F(WLoginTest, GuestLoginPostsTheSectionsAndSavesTheReply) {
    // Replaces the fixture's "dev-1" so that the id found in the body can only be this one.
    StandIn().SetDeviceFact("getShuMeiVelvaneID", std::string("dev-77"));
    StandIn().SetDeviceFact("getIMEI", std::string("imei-1"));
    StandIn().SetCallFuncAnswer("Event_getTouTiaoId", std::string("tt-5"));
    peer_.SetReply("/login/visitor",
                   {200, R"({"code":0,"errmsg":"","qv_token":"tk-91x","sm_id":"2f00d","qv_account":7031})"});
    WLogin::Login(LoginType::Guest);
    ASSERT_TRUE(RunUntilHeard(1));
    const Heard& heard = recorder_->heard[0];
    EXPECT_EQ(LoginType::Guest, heard.type);
    EXPECT_EQ(WLoginResult::Success, heard.result);
    // The listener gets the server's reply exactly as it came, not a rebuilt version.
    EXPECT_EQ(R"({"code":0,"errmsg":"","qv_token":"tk-91x","sm_id":"2f00d","qv_account":7031})", heard.text);
    // Only the type and the token are saved; 2 is the guest type. The account number 7031 goes to
    // its own preference as text, and "2f00d" is kept as the device id because it starts with 2.
    EXPECT_EQ(R"({"QVLoginType":2,"QVToken":"tk-91x"})", Saved());
    EXPECT_EQ("7031", engine::Prefs::GetString("AccountID", ""));
    EXPECT_EQ("2f00d", engine::Prefs::GetString("ShuMeiID", ""));
    EXPECT_EQ(7031, WLogin::AccountId());
    EXPECT_TRUE(Idle());

    const auto seen = peer_.Requests();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("/login/visitor", seen[0].target);
    EXPECT_TRUE(seen[0].chunked);
    // Headers come as a list of pairs, so it is searched for one that has both the name and the
    // exact value.
    bool typed = false;
    for (const auto& [name, value] : seen[0].headers)
        typed = typed || (name == "Content-Type" && value == "application/json;charset=utf-8");
    EXPECT_TRUE(typed);
    rapidjson::Document body;
    body.Parse(seen[0].body.c_str());
    ASSERT_TRUE(body.IsObject()) << seen[0].body;
    std::vector<std::string> keys;
    // Members come out in document order, so comparing the lists fixes the order of the sections
    // as well as their names. The two sections below are checked the same way.
    for (const auto& m : body.GetObject()) keys.emplace_back(m.name.GetString());
    EXPECT_EQ((std::vector<std::string>{"qvid", "client", "game"}), keys);
    EXPECT_STREQ("dev-77", body["qvid"].GetString());
    std::vector<std::string> client, game;
    for (const auto& m : body["client"].GetObject()) client.emplace_back(m.name.GetString());
    for (const auto& m : body["game"].GetObject()) game.emplace_back(m.name.GetString());
    EXPECT_EQ(
        (std::vector<std::string>{"imei", "android_id", "qvid", "mac_address", "device_model", "dvice_name",
                                  "os_version", "network_type", "session_id", "hotupdate_version", "extend"}),
        client);
    EXPECT_EQ((std::vector<std::string>{"adid", "idfv", "appsflyer_id", "advertising_id", "device_token",
                                        "reserved_2", "bundle_id", "app_version", "platform", "sub_package",
                                        "language", "channel", "game_cd"}),
              game);
    EXPECT_STREQ("imei-1", body["client"]["imei"].GetString());
    EXPECT_STREQ("headless", body["client"]["dvice_name"].GetString());
    // The body carries the log client's own session id, so a login on the server can be matched
    // with the client's logs.
    EXPECT_EQ(logClient_->ClientSessionID(), body["client"]["session_id"].GetString());
    EXPECT_STREQ("tt-5", body["game"]["sub_package"].GetString());
    EXPECT_STREQ("3.2.1", body["game"]["app_version"].GetString());
    const auto tt = StandIn().CallsOf("callFunc");
    // Other callFunc calls may be made during a login, so the list is searched instead of
    // expecting a single entry.
    bool asked = false;
    for (const auto& call : tt)
        asked = asked ||
                (call.Text(0) == "Event_getTouTiaoId" && call.Text(1) == R"({"plugins":["event_toutiao"]})");
    EXPECT_TRUE(asked);
}

// The "VisitorLogin" report carries the body as the report redactor writes it: the body itself when that
// changes nothing, else with JSON held in a value compacted and cleaned of secrets; logins in a row with the
// same extend data, and extend data that changes between them, each report their own body's text.
TEST_F(WLoginTest, TheGuestLoginReportIsItsBodyAsTheRedactorWritesIt) {
    // One guest login whose body carries the given extend data and sub package. The flag says
    // whether the report must equal the body.
    struct Case {
        const char* name;
        const char* extend;      // the log client's extend data
        const char* subPackage;  // the native answer the "game" section carries
        bool sameAsBody;
        const char* secret;  // in the body, never in the report; null: none
    };
    // The order matters: each row builds on the one before, first changing the extend data, then
    // repeating it unchanged. The last row puts its secret into the native answer, with spaces in
    // the JSON, so its report differs from the body both by compacting and by cleaning.
    const Case cases[] = {
        {"compact and without secrets", R"({"a":"1","b":2})", "tt-5", true, nullptr},
        {"the extend data changed", R"({"c":"3"})", "tt-5", true, nullptr},
        {"a secret in the extend data", R"({"qv_token":"tk-in-extend","d":[1,2]})", "tt-5", false,
         "tk-in-extend"},
        {"the same extend data again", R"({"qv_token":"tk-in-extend","d":[1,2]})", "tt-5", false,
         "tk-in-extend"},
        {"spaced JSON from the native side", R"({"e":"5"})",
         R"( { "third_token" : "tt-secret", "x" : [ 1 ] } )", false, "tt-secret"},
    };
    std::vector<std::string> bodies;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(logClient_->UpdateExtendJson(c.extend));
        StandIn().SetCallFuncAnswer("Event_getTouTiaoId", std::string(c.subPackage));
        GuestLogin();
        // Taken right after its login, so bodies[i] belongs to cases[i].
        bodies.push_back(peer_.Requests().back().body);
        if (c.secret != nullptr) {
            // The secret must really be in the body, or its absence from the report would show
            // nothing.
            EXPECT_NE(std::string::npos, bodies.back().find(c.secret)) << bodies.back();
        }
    }
    // The reports' texts, in the order reported; the store keeps each record percent-encoded.
    const auto decoded = [](std::string_view text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            // Turns "%7B" back into "{" and skips the two digits. A percent sign without two
            // characters after it is copied as it is.
            if (text[i] == '%' && i + 2 < text.size()) {
                out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(text[i] == '+' ? ' ' : text[i]);
            }
        }
        return out;
    };
    std::vector<std::string> reported;
    const std::string stored = StoredLogText();
    // Walks the store text line by line. For the last line find gives npos, which is cut to the
    // size, and the next start then lies past the end and stops the loop.
    for (size_t at = 0, end = 0; at < stored.size(); at = end + 1) {
        end = std::min(stored.find('\n', at), stored.size());
        // "%7B" is an encoded "{": other columns are skipped before any decoding or parsing.
        if (stored.compare(at, 3, "%7B") != 0) continue;
        rapidjson::Document entity;
        entity.Parse(decoded(std::string_view(stored).substr(at, end - at)).c_str());
        if (!entity.IsObject() || !entity.HasMember("event_value") || !entity["event_value"].IsString())
            continue;
        rapidjson::Document value;
        // The event value is JSON held as text inside the record, so it needs a second parse
        // before the event's name and its extra text can be read.
        value.Parse(entity["event_value"].GetString());
        if (!value.IsObject() || !value.HasMember("event_info")) continue;
        const auto& info = value["event_info"];
        if (std::string(info["name"].GetString()) == "VisitorLogin")
            reported.emplace_back(info["extra"].GetString());
    }
    // One report for each login. This has to hold before the loop below indexes both lists
    // together.
    ASSERT_EQ(std::size(cases), reported.size()) << stored;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Comparing with the redactor alone would also pass if it changed nothing, so the next
        // checks state independently whether the text may equal the body and that the secret is
        // gone.
        EXPECT_EQ(ReportRedactor::Redact(bodies[i]), reported[i]);
        EXPECT_EQ(cases[i].sameAsBody, bodies[i] == reported[i]);
        if (cases[i].secret != nullptr) {
            EXPECT_EQ(std::string::npos, reported[i].find(cases[i].secret));
        }
    }
}

TEST_F(WLoginTest, DeviceIdOfAReplyIsStoredOnlyWhenItStartsWithTwo) {
    peer_.SetReply("/login/visitor",
                   {200, R"({"code":0,"errmsg":"","qv_token":"tk-1","sm_id":"3abc","qv_account":5})"});
    WLogin::Login(LoginType::Guest);
    ASSERT_TRUE(RunUntilHeard(1));
    EXPECT_EQ(WLoginResult::Success, recorder_->heard[0].result);
    // The login itself succeeds; only the id "3abc" is left out, whereas "2f00d" in the guest
    // login test is stored.
    EXPECT_EQ("", engine::Prefs::GetString("ShuMeiID", ""));
}

TEST_F(WLoginTest, AutoLoginKeepsTheSavedTypeAndSurvivesANewProcess) {
    WLogin::Login(LoginType::AutoLogin);
    // Both refusals below are reported during the call, with no frame run.
    ASSERT_EQ(1u, recorder_->heard.size());
    EXPECT_EQ(WLoginResult::Failed, recorder_->heard[0].result);
    EXPECT_EQ("Last login data is empty.", recorder_->heard[0].text);
    // A saved type without a token is a different failure from nothing being saved, and it has its
    // own text.
    engine::Prefs::SetString(WLogin::AutoLoginKey, R"({"QVLoginType":2})");
    WLogin::Login(LoginType::AutoLogin);
    ASSERT_EQ(2u, recorder_->heard.size());
    EXPECT_EQ("Invalid QVToken", recorder_->heard[1].text);
    // Clears the broken entry so that the guest login starts with nothing saved.
    engine::Prefs::SetString(WLogin::AutoLoginKey, "");
    EXPECT_TRUE(peer_.Requests().empty());

    GuestLogin();
    const std::string guestToken = SavedToken();
    // A new process on the same data folder: the preferences read again, a fresh component.
    ASSERT_TRUE(engine::Prefs::Open(PrefsFile()));
    WLogin::Reset();
    WLogin::Initialize(peer_.BaseUrl(), {});
    // The component was reset, so the listener has to be set again.
    WLogin::SetWLoginListener(recorder_);
    // Known before any login, because it is read from the saved data.
    EXPECT_EQ(LoginType::Guest, WLogin::GetLoginType());
    WLogin::Login(LoginType::AutoLogin);
    // The fourth report: two refusals, the guest login, then this automatic one.
    ASSERT_TRUE(RunUntilHeard(4));
    EXPECT_EQ(LoginType::AutoLogin, recorder_->heard[3].type);
    EXPECT_EQ(WLoginResult::Success, recorder_->heard[3].result) << recorder_->heard[3].text;
    const auto seen = peer_.Requests();
    ASSERT_EQ("/login/fast", seen.back().target);
    // The token sent is the one the guest login saved, now read back from the preferences.
    EXPECT_NE(std::string::npos, seen.back().body.find(R"({"qv_token":")" + guestToken + "\""));
    rapidjson::Document saved;
    saved.Parse(Saved().c_str());
    // The report names AutoLogin, but what is saved keeps the original type. If AutoLogin were
    // stored, the next start would no longer know that this is a guest.
    EXPECT_EQ(2, saved["QVLoginType"].GetInt()) << "the guest stays a guest";
    EXPECT_TRUE(Idle());
}

TEST_F(WLoginTest, NativeLoginSendsTheTypeAndTakesProviderCredentials) {
    struct Case {
        LoginType type;
        const char* sent;
    };
    // The type is sent with its first letter in lower case, which turns QQ into "qQ" and
    // WeChatMiniGame into "weChatMiniGame". Domestic sends no type at all.
    const Case cases[] = {{LoginType::Google, R"({"loginType":"google","showLogin":true})"},
                          {LoginType::Domestic, R"({"showLogin":true})"},
                          {LoginType::QQ, R"({"loginType":"qQ","showLogin":true})"},
                          {LoginType::WeChatMiniGame, R"({"loginType":"weChatMiniGame","showLogin":true})"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(LoginTypeExtension::Name(c.type));
        StandIn().ClearCalls();
        // Status 1 ends the login as cancelled and passes the native message on, which lets each
        // row finish without the server.
        NativeAnswers(1, "", "closed");
        const size_t before = recorder_->heard.size();
        WLogin::Login(c.type);
        ASSERT_TRUE(RunUntilHeard(before + 1));
        const auto calls = StandIn().CallsOf("callFuncWithCallback");
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ("Login_login", calls[0].Text(0));
        EXPECT_EQ(c.sent, calls[0].Text(1));
        EXPECT_EQ(c.type, recorder_->heard.back().type);
        EXPECT_EQ(WLoginResult::Cancel, recorder_->heard.back().result);
        EXPECT_EQ("closed", recorder_->heard.back().text);
    }

    NativeAnswers(0, Credentials("google", "g-1", "gtok-secret-1"));
    WLogin::Login(LoginType::Google);
    // Four cancelled logins came before, so this is the fifth report.
    ASSERT_TRUE(RunUntilHeard(5));
    EXPECT_EQ(WLoginResult::Success, recorder_->heard.back().result) << recorder_->heard.back().text;
    const auto seen = peer_.Requests();
    // One request in total: the cancelled logins never reached the server.
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("/login/third", seen[0].target);
    rapidjson::Document body;
    body.Parse(seen[0].body.c_str());
    std::vector<std::string> keys;
    for (const auto& m : body.GetObject()) keys.emplace_back(m.name.GetString());
    EXPECT_EQ((std::vector<std::string>{"third_plat", "third_uid", "third_token", "extra", "bundle_id",
                                        "client", "game"}),
              keys);
    rapidjson::Document saved;
    saved.Parse(Saved().c_str());
    // 4 is the Google type. The provider's own token is not what is saved; the saved one comes
    // from the server's reply.
    EXPECT_EQ(4, saved["QVLoginType"].GetInt());
    // Both tokens of this login are looked for: the provider's, which was sent, and the server's,
    // which was received.
    ExpectNowhere("gtok-secret-1");
    ExpectNowhere(SavedToken());
}

TEST_F(WLoginTest, NativeRepliesEndTheLoginAsTheirStatusSays) {
    struct Case {
        int status;
        std::string data;
        WLoginResult result;
        std::string text;
    };
    // Status 0 still fails if the token is empty or the data is no JSON. Of the other two
    // statuses, -100 is reported as NativeFailed and 7 as a plain Failed, both with the native
    // message as text.
    const Case cases[] = {
        {0, R"({"qv_token":"","qv_account":"5"})", WLoginResult::Failed, "Native not have qv_token"},
        {-100, "", WLoginResult::NativeFailed, "use another way"},
        {7, "", WLoginResult::Failed, "use another way"},
        {0, "not json", WLoginResult::Failed, "Server response data error: invalid json."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        NativeAnswers(c.status, c.data, "use another way");
        const size_t before = recorder_->heard.size();
        WLogin::Login(LoginType::Facebook);
        ASSERT_TRUE(RunUntilHeard(before + 1));
        EXPECT_EQ(c.result, recorder_->heard.back().result);
        EXPECT_EQ(c.text, recorder_->heard.back().text);
        EXPECT_TRUE(Idle());
    }
    // Calls the native completion directly with nothing in it. No login is running, yet the
    // listener still hears the failure, as the fifth report.
    WLogin::OnNativeLoginComplete("");
    EXPECT_EQ("Json args is empty..", recorder_->heard.back().text);

    // The native SDK logged in itself: done at once, nothing sent, nothing saved.
    NativeAnswers(0, R"({"qv_token":"native-tk-55","qv_account":"8123"})");
    WLogin::Login(LoginType::Google);
    ASSERT_TRUE(RunUntilHeard(6));
    EXPECT_EQ(WLoginResult::Success, recorder_->heard.back().result);
    EXPECT_EQ(R"({"qv_token":"native-tk-55","qv_account":"8123"})", recorder_->heard.back().text);
    // Here the account id arrives as text, "8123", and is turned into the number.
    EXPECT_EQ(8123, WLogin::AccountId());
    EXPECT_EQ("", Saved());
    EXPECT_TRUE(peer_.Requests().empty());
    ExpectNowhere("native-tk-55");
}

TEST_F(WLoginTest, ServerRepliesThatCannotBeUsedFailWithTheirText) {
    struct Case {
        int status;
        const char* body;
        WLoginResult result;
        const char* text;  // a prefix for the status case
    };
    // From the transport inwards: an HTTP error status, then replies without a code, with an error
    // code with and without a message, with code 0 but no token, and finally JSON that is no
    // object. Only the HTTP error is reported as ServerResponseError.
    const Case cases[] = {
        {500, "boom", WLoginResult::ServerResponseError,
         "Server rspCode error: code not 0. code is->500,msg->HTTP"},
        {200, R"({"errmsg":"x"})", WLoginResult::Failed, "Server response data error: no code."},
        {200, R"({"code":7,"errmsg":"banned"})", WLoginResult::Failed, "banned"},
        {200, R"({"code":7})", WLoginResult::Failed, "Not have errormsg"},
        {200, R"({"code":0,"errmsg":""})", WLoginResult::Failed, "Server response data error: no qv_token."},
        {200, R"([1,2])", WLoginResult::Failed, "Server response data error: invalid json."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        peer_.SetReply("/login/visitor", {c.status, c.body});
        const size_t before = recorder_->heard.size();
        WLogin::Login(LoginType::Guest);
        ASSERT_TRUE(RunUntilHeard(before + 1));
        EXPECT_EQ(LoginType::Guest, recorder_->heard.back().type);
        EXPECT_EQ(c.result, recorder_->heard.back().result);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Only the HTTP row needs it, as its text goes on with the transport's own message.
        EXPECT_EQ(0u, recorder_->heard.back().text.rfind(c.text, 0)) << recorder_->heard.back().text;
        EXPECT_TRUE(Idle());
    }
    // A scripted code from the peer's own table, and an account id that is no number.
    peer_.SetReply("/login/visitor", {200, "", 9});
    WLogin::Login(LoginType::Guest);
    // Six replies from the table came before, so this is the seventh report.
    ASSERT_TRUE(RunUntilHeard(7));
    EXPECT_EQ("scripted error", recorder_->heard.back().text);
    peer_.SetReply("/login/visitor", {200, R"({"code":0,"qv_token":"t-2","qv_account":"77"})"});
    WLogin::Login(LoginType::Guest);
    ASSERT_TRUE(RunUntilHeard(8));
    EXPECT_EQ(WLoginResult::Success, recorder_->heard.back().result);
    // The server's account id counts only as a JSON number. "77" is text, so the login succeeds
    // but leaves no account behind, unlike the native login, which accepts text.
    EXPECT_EQ("", engine::Prefs::GetString("AccountID", ""));
    EXPECT_EQ(0, WLogin::AccountId());
}

TEST_F(WLoginTest, ASecondLoginIsRefusedAndTheRunningOneCompletes) {
    loginserver::PathReply slow;
    slow.delay = std::chrono::milliseconds(300);
    peer_.ClearReply("/login/visitor");
    // No frame runs until the checks below, so this login is still under way when the next three
    // calls are made.
    WLogin::Login(LoginType::Guest);
    WLogin::Login(LoginType::Google);
    WLogin::GetMobileVerifyCode("13800000000");
    WLogin::Bind(LoginType::Facebook);
    // All three refusals came during the calls themselves, in call order.
    ASSERT_EQ(3u, recorder_->heard.size());
    // Asking for a code counts as a MobileCode login. The refused bind arrives as a login report
    // with its provider, since a bind report would carry no type.
    const LoginType refusedTypes[] = {LoginType::Google, LoginType::MobileCode, LoginType::Facebook};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(refusedTypes[i], recorder_->heard[i].type);
        EXPECT_EQ(WLoginResult::Failed, recorder_->heard[i].result);
        EXPECT_EQ("Last login type did not clean", recorder_->heard[i].text);
    }
    EXPECT_EQ(LoginType::Guest, WLogin::Instance().SelectedLoginType()) << "the running login goes on";
    ASSERT_TRUE(RunUntilHeard(4));
    EXPECT_EQ(LoginType::Guest, recorder_->heard[3].type);
    EXPECT_EQ(WLoginResult::Success, recorder_->heard[3].result);
    // The refused calls left no trace: the only request is the guest's, and the native side was
    // never asked.
    EXPECT_EQ(1u, peer_.Requests().size());
    EXPECT_TRUE(StandIn().CallsOf("callFuncWithCallback").empty());
}

TEST_F(WLoginTest, AnUnansweredRequestTimesOutInRealTimeAndItsLateReplyIsIgnored) {
    // A request the peer will never answer: its path, the call that sends it and the text its
    // time-out must give.
    struct Case {
        const char* path;
        std::function<void()> start;
        const char* text;
    };
    const Case cases[] = {
        {"/login/visitor", [] { WLogin::Login(LoginType::Guest); }, "Request visitor login timeout."},
        {"/login/sms", [] { WLogin::MobileVerifyCodeLogin("13800000000", "123456", 60); },
         "Request third login timeout."},
        {"/login/fast",
         [] {
             // An automatic login needs saved data. The bind in the next row needs it too, because
             // type 2 makes it look like a saved guest, so these two rows cannot change places.
             engine::Prefs::SetString(WLogin::AutoLoginKey, R"({"QVLoginType":2,"QVToken":"tk-old"})");
             WLogin::Login(LoginType::AutoLogin);
         },
         "Request fast login timeout."},
        {"/bind/third",
         [this] {
             // A bind asks the provider first and posts only with its credentials, so the native
             // side has to answer for the request to go out.
             NativeAnswers(0, Credentials("facebook", "f-1", "ftok-secret-2"));
             WLogin::Bind(LoginType::Facebook);
         },
         "Request visitor bind timeout."},
    };
    engine::FakeClock clock;
    engine::Time::SetTimeScale(0.0);  // real time runs on while the game is paused
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        loginserver::PathReply silent;
        silent.silent = true;
        peer_.SetReply(c.path, silent);
        // Serves as the request count too: each earlier row made one request and one report, so
        // the two totals are equal here.
        const size_t before = recorder_->heard.size();
        c.start();
        // Waits until the peer has the request, so that the time-out under test is one of a
        // request really sent.
        ASSERT_TRUE(RunUntil([&] { return peer_.Requests().size() > before; }));
        // No time-out may come at 29 seconds, but one must have come at 29 + 1.5 = 30.5.
        clock.Advance(29.0);
        RunFrame();
        EXPECT_EQ(before, recorder_->heard.size());
        clock.Advance(1.5);
        RunFrame();
        ASSERT_EQ(before + 1, recorder_->heard.size());
        EXPECT_EQ(WLoginResult::Failed, recorder_->heard.back().result);
        EXPECT_EQ(c.text, recorder_->heard.back().text);
        EXPECT_TRUE(Idle());
    }
    // The requests were aborted: a reply that would have come changes nothing.
    for (int i = 0; i < 10; ++i) RunFrame();
    EXPECT_EQ(4u, recorder_->heard.size());
    // A time-out of the automatic login keeps the saved token, so the player can try again.
    EXPECT_EQ(R"({"QVLoginType":2,"QVToken":"tk-old"})", Saved());

    // Each time-out belongs to its own request: a new login after one is not failed by the old one.
    peer_.ClearReply("/login/visitor");
    GuestLogin();
    // Goes beyond the old requests' limit once more. The fifth report is the guest login's; a
    // leftover timer would add a sixth.
    clock.Advance(31.0);
    RunFrame();
    EXPECT_EQ(5u, recorder_->heard.size());
}

TEST_F(WLoginTest, SmsCodesAreCheckedThenAskedForAndUsed) {
    struct Case {
        std::function<void()> call;
        const char* text;
    };
    // The number must have eleven digits: ten and twelve are both refused. An empty code is
    // refused too, and none of the three reaches the server.
    const Case checks[] = {
        {[] { WLogin::GetMobileVerifyCode("1380000000"); }, "无效的手机号码"},
        {[] { WLogin::GetMobileVerifyCode("138000000001"); }, "无效的手机号码"},
        {[] { WLogin::MobileVerifyCodeLogin("13800000000", "", 60); }, "请输入验证码"},
    };
    for (const Case& c : checks) {
        c.call();
        EXPECT_EQ(c.text, recorder_->heard.back().text);
    }
    EXPECT_TRUE(peer_.Requests().empty());

    UtcClock::TimePoint now = std::chrono::system_clock::now();
    // The clock reads the local variable, so moving now forward moves the time the login sees.
    UtcClock::Set([&] { return now; });
    EXPECT_EQ(0, WLogin::GetNextVerifyCodeTime());
    WLogin::GetMobileVerifyCode("13800000000");
    ASSERT_TRUE(RunUntilHeard(4));
    // The code was sent all the same: the peer gives it out below. Its reply goes through the same
    // check as a login's and has no token, hence this text.
    EXPECT_EQ("Server response data error: no qv_token.", recorder_->heard.back().text)
        << "a code request answers without a token";
    EXPECT_EQ(60, WLogin::GetNextVerifyCodeTime());
    now += std::chrono::milliseconds(20500);
    // 60 minus 20.5 leaves 39.5 seconds, of which only whole ones are given.
    EXPECT_EQ(39, WLogin::GetNextVerifyCodeTime());
    // Refused while the wait is running, at once and without a second request.
    WLogin::GetMobileVerifyCode("13800000000");
    EXPECT_EQ("获取验证码过于频繁", recorder_->heard.back().text);
    EXPECT_EQ(1u, peer_.Requests().size());
    now += std::chrono::seconds(40);
    // 60.5 seconds have passed by now; the wait stops at 0 and does not turn negative.
    EXPECT_EQ(0, WLogin::GetNextVerifyCodeTime());

    // Read from the peer directly, in place of the text message a player would get.
    const std::string code = peer_.SmsCode("13800000000");
    ASSERT_EQ(6u, code.size());
    WLogin::MobileVerifyCodeLogin("13800000000", code, 30);
    EXPECT_EQ(LoginType::MobileCode, WLogin::Instance().SelectedLoginType());
    ASSERT_TRUE(RunUntilHeard(6));
    EXPECT_EQ(LoginType::MobileCode, recorder_->heard.back().type);
    EXPECT_EQ(WLoginResult::Success, recorder_->heard.back().result) << recorder_->heard.back().text;
    EXPECT_TRUE(Idle());
    const auto seen = peer_.Requests();
    EXPECT_NE(std::string::npos,
              seen.back().body.find(R"({"step":"login","phone":"13800000000","verifycode":")" + code));
}

TEST_F(WLoginTest, BindNeedsASavedGuestAndRecordsTheProvider) {
    // A guest is no provider to bind to. This refusal comes as a bind report, with its own result
    // code.
    WLogin::Bind(LoginType::Guest);
    ASSERT_EQ(1u, recorder_->heard.size());
    EXPECT_EQ("bind", recorder_->heard[0].kind);
    EXPECT_EQ(WLoginResult::BindInvalidThirdType, recorder_->heard[0].result);
    EXPECT_EQ("Invalid ThirdType : Guest", recorder_->heard[0].text);

    NativeAnswers(0, Credentials("google", "g-1", "gtok-secret-1"));
    WLogin::Login(LoginType::Google);
    ASSERT_TRUE(RunUntilHeard(2));
    // The saved login is now Google's. Only a guest can be bound, so this is refused before the
    // provider is asked.
    WLogin::Bind(LoginType::Facebook);
    EXPECT_EQ(WLoginResult::Failed, recorder_->heard.back().result);
    EXPECT_EQ("Must Guest Login firstly, ThirdType : Facebook", recorder_->heard.back().text);

    GuestLogin();
    // Kept because the bind has to send exactly this token to say which guest is meant.
    const std::string guestToken = SavedToken();
    NativeAnswers(0, Credentials("facebook", "f-1", "ftok-secret-2"));
    WLogin::Bind(LoginType::Facebook);
    // The fifth report, after the invalid type, the Google login, the refused bind and the guest
    // login.
    ASSERT_TRUE(RunUntilHeard(5));
    EXPECT_EQ("bind", recorder_->heard.back().kind);
    EXPECT_EQ(WLoginResult::Success, recorder_->heard.back().result);
    EXPECT_EQ(LoginType::Facebook, WLogin::VisitorBindPlat());
    // After a bind the provider is recorded beside the login type and does not replace it: still
    // Guest, with Facebook as its bound provider.
    EXPECT_EQ(LoginType::Guest, WLogin::GetLoginType());
    const auto seen = peer_.Requests();
    ASSERT_EQ("/bind/third", seen.back().target);
    rapidjson::Document body;
    body.Parse(seen.back().body.c_str());
    std::vector<std::string> keys;
    for (const auto& m : body.GetObject()) keys.emplace_back(m.name.GetString());
    EXPECT_EQ((std::vector<std::string>{"qvid", "qv_token", "third_plat", "third_uid", "third_token", "extra",
                                        "bundle_id"}),
              keys);
    EXPECT_EQ(guestToken, body["qv_token"].GetString());

    // A bind reply without the provider, and one with a provider the client does not know.
    struct Case {
        const char* body;
        WLoginResult result;
        const char* text;
    };
    // A reply that names no provider is the server's error; one that names an unknown provider is
    // a plain failure.
    const Case cases[] = {
        {R"({"code":0,"qv_token":"t-3","qv_account":1})", WLoginResult::ServerResponseError,
         "Server Not have param Third_Plat,Bind failed."},
        {R"({"code":0,"qv_token":"t-3","qv_account":1,"third_plat":"steam"})", WLoginResult::Failed,
         "Invalid bind result : steam"},
    };
    for (const Case& c : cases) {
        peer_.SetReply("/bind/third", {200, c.body});
        // Each bind uses up one native answer, so every round sets it again.
        NativeAnswers(0, Credentials("facebook", "f-1", "ftok-secret-2"));
        const size_t before = recorder_->heard.size();
        WLogin::Bind(LoginType::Facebook);
        ASSERT_TRUE(RunUntilHeard(before + 1));
        // A bind whose reply cannot be used is reported through LoginComplete, while the
        // successful one above came through BindComplete.
        EXPECT_EQ("login", recorder_->heard.back().kind);
        EXPECT_EQ(c.result, recorder_->heard.back().result);
        EXPECT_EQ(c.text, recorder_->heard.back().text);
        EXPECT_TRUE(Idle());
    }
    EXPECT_EQ(LoginType::Guest, WLogin::GetLoginType()) << "a bind keeps the saved type";
    ExpectNowhere(guestToken);
    ExpectNowhere("ftok-secret-2");
}

TEST_F(WLoginTest, LogoutClearsAGuestAtOnceAndAsksTheNativeSideOtherwise) {
    GuestLogin();
    // For a guest all is done within the call: the report is there with no frame run, and the
    // saved login and account are gone.
    WLogin::Logout();
    ASSERT_EQ(2u, recorder_->heard.size());
    EXPECT_EQ("logout", recorder_->heard[1].kind);
    EXPECT_EQ(WLoginResult::Success, recorder_->heard[1].result);
    EXPECT_EQ("LoginType is other.", recorder_->heard[1].text);
    EXPECT_EQ("", Saved());
    EXPECT_EQ("", engine::Prefs::GetString("AccountID", ""));
    EXPECT_EQ(0, WLogin::AccountId());
    EXPECT_TRUE(StandIn().CallsOf("callFuncWithCallback").empty());

    NativeAnswers(0, Credentials("google", "g-1", "gtok-secret-1"));
    WLogin::Login(LoginType::Google);
    ASSERT_TRUE(RunUntilHeard(3));
    // Read now, because the logout erases it and the log check at the end still needs it.
    const std::string googleToken = SavedToken();
    StandIn().SetReply("Login_logout", standin::Reply(0, "bye"));
    WLogin::Logout();
    // A provider's logout is finished only when the native side answers, so frames have to run
    // first.
    ASSERT_TRUE(RunUntilHeard(4));
    EXPECT_EQ("logout", recorder_->heard[3].kind);
    EXPECT_EQ(WLoginResult::Success, recorder_->heard[3].result);
    EXPECT_NE(std::string::npos, recorder_->heard[3].text.find("bye"));
    EXPECT_EQ("", Saved());
    // An empty native reply is reported as a failure, even with no logout pending.
    WLogin::OnNativeLogoutComplete("");
    EXPECT_EQ(WLoginResult::Failed, recorder_->heard.back().result);
    EXPECT_EQ("JsonArgs is empty...", recorder_->heard.back().text);

    // Nothing saved: the native side is asked.
    StandIn().ClearCalls();
    WLogin::Logout();
    ASSERT_EQ(1u, StandIn().CallsOf("callFuncWithCallback").size());
    EXPECT_EQ("Login_logout", StandIn().CallsOf("callFuncWithCallback")[0].Text(0));
    ExpectNowhere(googleToken);
}

TEST_F(WLoginTest, SavedLoginIsOwnerOnlyAtRestAndNeverLogged) {
    GuestLogin();
    ASSERT_TRUE(engine::Prefs::WaitForBackgroundSaves());  // a login's save is written off the main thread
    struct stat info {};
    ASSERT_EQ(0, ::stat(PrefsFile().c_str(), &info));
    // The mask drops the file type bits, so this compares the permissions alone: read and write
    // for the owner, nothing for others.
    EXPECT_EQ(0600u, info.st_mode & 0777);
    const std::string token = SavedToken();
    // The automatic login saves again, and rewriting the file must not widen its permissions.
    WLogin::Login(LoginType::AutoLogin);
    ASSERT_TRUE(RunUntilHeard(2));
    EXPECT_EQ(WLoginResult::Success, recorder_->heard.back().result);
    ASSERT_TRUE(engine::Prefs::WaitForBackgroundSaves());
    ASSERT_EQ(0, ::stat(PrefsFile().c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777);
    ExpectNowhere(token);
    // The automatic login may have brought a new token, so both the old and the current one are
    // looked for.
    ExpectNowhere(SavedToken());
}

// Decodes base64url without padding.
std::string FromBase64Url(std::string text) {
    // Back to the standard alphabet: "-" becomes "+" and "_" becomes "/". Everything else stays,
    // and the padding is restored next because the decoder takes whole groups of four.
    for (char& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (text.size() % 4 != 0) text += '=';
    std::string out(text.size(), '\0');
    // The decoder counts padding as zero bytes: "Zg==" gives three bytes, "f" and two zeros, which
    // are trimmed below. On bad input it returns -1, which becomes an empty result.
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    out.resize(static_cast<size_t>(n < 0 ? 0 : n));
    while (!out.empty() && out.back() == '\0') out.pop_back();
    return out;
}

TEST_F(WLoginTest, DeveloperTokenLoginIsRefusedOutsideDeveloperBuildsAndSignsWithTheSetting) {
    // Gives the message of the thrown error, or a fixed text if there was none, so a single
    // comparison checks both that it was thrown and what it says.
    auto thrown = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const std::logic_error& e) {
            return std::string(e.what());
        }
        return std::string("nothing thrown");
    };
    engine::Build::SetDeveloper(false);
    EXPECT_EQ("Don't use this API in release mode", thrown([] { WLogin::LocalTokenLogin(7031, 900); }));
    EXPECT_TRUE(recorder_->heard.empty());
    EXPECT_EQ("", Saved());

    engine::Build::SetDeveloper(true);
    // Settings as they are by default hold no secret. Even a developer build has to stop here,
    // before anything is reported.
    PlatformSettings none;
    PlatformSettings::Set(none);
    EXPECT_EQ("Developer token secret is not configured", thrown([] { WLogin::LocalTokenLogin(7031, 900); }));
    EXPECT_TRUE(recorder_->heard.empty());

    PlatformSettings with;
    with.devTokenSecret = "abcdefghijklmnopqrstuvwxyz";
    PlatformSettings::Set(with);
    // A fixed time makes the whole token predictable, including its signature.
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1800000000));
    UtcClock::Set([now] { return now; });
    EXPECT_EQ("Don't use this API in release mode", thrown([] { WLogin::LocalTokenLogin(7031, 900); }));
    ASSERT_EQ(1u, recorder_->heard.size());
    EXPECT_EQ(WLoginResult::Success, recorder_->heard[0].result);
    const std::string token = SavedToken();
    // The token is header, payload and signature with a dot between each. Neither part contains a
    // dot itself, so the first and the last one mark the borders.
    const size_t dot1 = token.find('.'), dot2 = token.rfind('.');
    ASSERT_NE(dot1, dot2);
    EXPECT_EQ(R"({"alg":"HS256","typ":"JWT"})", FromBase64Url(token.substr(0, dot1)));
    // The expiry is the fixed time plus the lifetime given: 1800000000 + 900 = 1800000900. The
    // substring leaves out both dots.
    EXPECT_EQ(R"({"qvAccountId":7031,"expire":1800000900})",
              FromBase64Url(token.substr(dot1 + 1, dot2 - dot1 - 1)));
    // The signature covers header and payload with the dot between them, but not the second dot.
    // It is computed again here with OpenSSL, independently of the code under test.
    const std::string input = token.substr(0, dot2);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), with.devTokenSecret.data(), static_cast<int>(with.devTokenSecret.size()),
         reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mac), length), FromBase64Url(token.substr(dot2 + 1)));
    // In the reported text the account is a string, while the token's payload holds it as a
    // number.
    EXPECT_EQ("{\"qv_token\":\"" + token + "\",\"qv_account\":\"7031\"}", recorder_->heard[0].text);
}

TEST_F(WLoginTest, ScriptsReachEveryOperationAndTheListenerCallsOnlyTheFunctionsGiven) {
    binding::LuaEnv env;
    RegisterPlatformScriptClasses(env);
    try {
        // The listener is created without a logout function, so the LogoutComplete call must do
        // nothing and raise no error. After the listener is set to nil, one more Bind is made: the
        // count of binds staying at 2 shows that the old listener is no longer called.
        env.DoString(R"(
            local N = QV.NativeCore
            local W = N.WLogin
            logins, binds = {}, {}
            local listener = N.LoginUtil.Create(function(t, r, text) logins[#logins + 1] = text end, nil,
                function(r, text) binds[#binds + 1] = {r, text} end)
            W.SetWLoginListener(listener)
            W.Bind(N.LoginType.Guest)
            assert(binds[1][1] == N.WLoginResult.BindInvalidThirdType and binds[1][2] == "Invalid ThirdType : Guest")
            W.GetMobileVerifyCode("138")
            W.MobileVerifyCodeLogin("13800000000", "", 60)
            assert(logins[1] == "无效的手机号码" and logins[2] == "请输入验证码", tostring(logins[1]))
            listener:LogoutComplete(N.LoginType.Guest, N.WLoginResult.Success, "dropped")
            listener:BindComplete(N.WLoginResult.Failed, "direct")
            assert(binds[2][2] == "direct")
            W.AccountIDLogin(3)
            W.UseOnceQVIdForInstall(false)
            W.LoginOpenAntiDialog()
            assert(W.TryWindowsLogin() == false)
            assert(W.VisitorBindPlat() == N.LoginType.None)
            assert(N.WLoginContext.Bind == 2)
            W.SetWLoginListener(nil)
            W.Bind(N.LoginType.None)
            assert(#binds == 2)
        )",
                     "surface");
    } catch (const binding::LuaException& e) {
        ADD_FAILURE() << e.what();
    }
    // Of all the operations the script ran, only the dialog call reaches the native side this way.
    ASSERT_EQ(1u, StandIn().CallsOf("callFuncWithCallback").size());
    EXPECT_EQ("Login_openAntiDialog", StandIn().CallsOf("callFuncWithCallback")[0].Text(0));
    LoginUtil::SaveLoginType(LoginType::Google);
    // This preference holds a plain 1 for "has logged in", not the type. Saving None makes
    // GetLoginType false again, as the later script test shows.
    EXPECT_EQ(1, engine::Prefs::GetInt("login_util_has_login_type", 0));
}

TEST_F(WLoginTest, WindowsLoginIsTheLobbyLoginOnTheLobbyChannelOnlyAndNeverReportsItsKey) {
    using Channel = WindowsChannelManager::Channel;
    WindowsChannelManager& channels = WindowsChannelManager::Instance();
    QQGamesManager* lobby = QQGamesManager::Instance();
    ASSERT_NE(nullptr, lobby);
    // The lobby's id and key take the place of provider credentials and are sent as third_uid and
    // third_token.
    lobby->Id = "A7";
    lobby->Key = "K9-lobby-secret";
    peer_.AddCredential({"qqlobby", "A7", "K9-lobby-secret"});
    // On every other channel the call answers false and has no effect: no request is sent and no
    // login is left selected.
    for (const Channel channel : {Channel{0}, Channel::official, Channel::cnofficial}) {
        channels.SetChannel(channel);
        EXPECT_FALSE(WLogin::TryWindowsLogin());
    }
    EXPECT_TRUE(peer_.Requests().empty());
    EXPECT_TRUE(Idle());

    channels.SetChannel(Channel::qqGames);
    // "access_token" names the environment: "1" in Sandbox, "0" in Production.
    const struct {
        const char* info;
        const char* accessToken;
    } cases[] = {{R"({"environment":0})", "1"}, {R"({"environment":1})", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info);
        // Switches the environment just before the login, which has to read it anew each time.
        Wsdk::UpdateWsdkInfo(c.info);
        const size_t before = recorder_->heard.size();
        ASSERT_TRUE(WLogin::TryWindowsLogin());
        ASSERT_TRUE(RunUntilHeard(before + 1));
        EXPECT_EQ(LoginType::QQGmaes, recorder_->heard.back().type);
        EXPECT_EQ(WLoginResult::Success, recorder_->heard.back().result) << recorder_->heard.back().text;
        const auto seen = peer_.Requests();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ("/login/third", seen.back().target);
        rapidjson::Document body;
        body.Parse(seen.back().body.c_str());
        ASSERT_TRUE(body.IsObject()) << seen.back().body;
        std::vector<std::string> keys;
        for (const auto& m : body.GetObject()) keys.emplace_back(m.name.GetString());
        // A different body from the native providers' one: it has access_token and sub_plat, and
        // lacks extra and bundle_id.
        EXPECT_EQ((std::vector<std::string>{"third_plat", "third_uid", "third_token", "access_token",
                                            "client", "game", "sub_plat"}),
                  keys);
        EXPECT_STREQ("qqlobby", body["third_plat"].GetString());
        EXPECT_STREQ("A7", body["third_uid"].GetString());
        EXPECT_STREQ("K9-lobby-secret", body["third_token"].GetString());
        EXPECT_STREQ(c.accessToken, body["access_token"].GetString());
        EXPECT_STREQ("qqgame", body["sub_plat"].GetString());
    }
    // Saved like any other login, so an automatic login can follow it.
    EXPECT_EQ(LoginType::QQGmaes, WLogin::GetLoginType());
    ExpectNowhere("K9-lobby-secret");
    // The channel manager is a singleton that the fixture does not reset, so later tests would
    // otherwise run on the lobby channel.
    channels.SetChannel(Channel{0});
}

TEST(JsonWebTokenTest, Base64UrlHasNoPaddingAndTheUrlAlphabet) {
    struct Case {
        std::string in, out;
    };
    // One, two and three bytes give two, three and four characters, with no "=" to fill up. The
    // last row would be "+/8=" in standard base64, so it covers both replaced characters as well
    // as the dropped padding.
    const Case cases[] = {{"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xfb\xff", "-_8"}};
    for (const Case& c : cases) EXPECT_EQ(c.out, JsonWebToken::Base64Url(c.in));
}

// Copies the length of the script's table into a global that C++ can read. The script must have
// created heard as a global table before, or taking its length raises an error.
int HeardInLua(binding::LuaEnv& env) {
    env.DoString("heardCount = #heard", "count");
    return env.Global().Get<int>("heardCount");
}

TEST_F(WLoginTest, ScriptsLogInThroughLoginUtilAndReadTheResult) {
    binding::LuaEnv env;
    RegisterPlatformScriptClasses(env);
    try {
        // heard is deliberately a global, so that the later chunk and HeardInLua can reach it; the
        // locals end with this chunk. No frame runs inside it, so the login's reply cannot arrive
        // before the chunk is done. The LoginUtil flag used in between is separate from the type
        // WLogin saves.
        env.DoString(R"(
            local W = QV.NativeCore.WLogin
            heard = {}
            local listener = QV.NativeCore.LoginUtil.Create(function(t, r, text)
                heard[#heard + 1] = {t, r, text}
            end, nil, nil)
            W.SetWLoginListener(listener)
            assert(QV.NativeCore.LoginTypeExtension.ToPlatform(QV.NativeCore.LoginType.QQ) == "qQ")
            assert(W.GetLoginType() == QV.NativeCore.LoginType.None)
            W.Login(QV.NativeCore.LoginType.Guest)
            QV.NativeCore.LoginUtil.SaveLoginType(QV.NativeCore.LoginType.Guest)
            assert(QV.NativeCore.LoginUtil.GetLoginType() == true)
            QV.NativeCore.LoginUtil.SaveLoginType(QV.NativeCore.LoginType.None)
            assert(QV.NativeCore.LoginUtil.GetLoginType() == false)
            assert(QV.NativeCore.LoginUtil.VERSION_JSON == "VERSION_JSON")
            QV.NativeCore.LoginUtil.VERSION_JSON = "v2"
            assert(QV.NativeCore.LoginUtil.VERSION_JSON == "v2")
            assert(W.GetNextVerifyCodeTime() == 0)
            assert(QV.NativeCore.WLoginResult.NativeFailed == -103)
        )",
                     "login");
        // The script is asked again after each frame, since the report now lands in Lua and not in
        // the recorder.
        ASSERT_TRUE(RunUntil([&] { return HeardInLua(env) >= 1; }));
        // Runs as a second chunk because it needs the reply. A guest's logout is reported within
        // the call, so the unchanged count right after it shows that a missing logout function is
        // skipped quietly.
        env.DoString(R"(
            assert(heard[1][1] == QV.NativeCore.LoginType.Guest)
            assert(heard[1][2] == QV.NativeCore.WLoginResult.Success, heard[1][3])
            assert(QV.NativeCore.WLogin.GetLoginType() == QV.NativeCore.LoginType.Guest)
            assert(QV.NativeCore.Wsdk.GetAccountID() ~= "")
            QV.NativeCore.WLogin.Logout()  -- no logout function was given: nothing is heard
            assert(#heard == 1)
            assert(QV.NativeCore.Wsdk.GetAccountID() == "")
            QV.NativeCore.WLogin.ClearLoginInfo()
            local ok, err = pcall(QV.NativeCore.WLogin.LocalTokenLogin, 1, 2)
            assert(not ok and tostring(err):find("Don't use this API in release mode", 1, true), tostring(err))
        )",
                     "after");
    } catch (const binding::LuaException& e) {
        ADD_FAILURE() << e.what();
    }
    // The script changed a static that outlives this test. It is put back after the try block, so
    // a script error does not prevent it.
    LoginUtil::VERSION_JSON = "VERSION_JSON";
}

}  // namespace
}  // namespace QV::NativeCore
