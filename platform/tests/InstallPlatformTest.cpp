// What InstallPlatform reads and installs, and the developer commands that take their values from it.
#include "platform/InstallPlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/PackageSettings.h"
#include "engine/core/Build.h"
#include "frame/base/FrameHooks.h"
#include "platform/PlatformSettings.h"
#include "platform/tests/PlatformTestWorld.h"
#include "platform/wrap_Platform.h"

namespace QV::NativeCore {
namespace {

// Undoes what its tests change in process-wide state: the platform settings, the frame hooks and
// the developer switch. A new test that changes another global has to restore it here too.
class InstallPlatformTest : public test::PlatformTestWorld {
  protected:
    // Runs after a failed ASSERT as well, which leaves only the test body, so the next test does
    // not start with these settings or a second registration of the script classes.
    ~InstallPlatformTest() override {
        PlatformSettings::Clear();
        FrameHooks::Current() = {};
        engine::Build::SetDeveloper(developer_);
    }
    // Read while the fixture is built, before a test body can switch the build kind, so the
    // destructor has the earlier value to put back.
    const bool developer_ = engine::Build::IsDeveloper();
};

TEST_F(InstallPlatformTest, ReadsItsSettingsAddsItsScriptClassesAndRefusesMalformedValuesByKey) {
    std::string error;
    // The values sit within the limits tested below: the secret has exactly 26 characters, and the
    // account id has 21 digits, more than a 64-bit integer holds but fewer than the 32 allowed.
    auto settings = engine::PackageSettings::FromJson(
        R"({"platform.standinScript":"standin.json","platform.devCommands.loginName":"Tester",)"
        R"("platform.devCommands.loginAccountId":"123456789012345678901",)"
        R"("login.devTokenSecret":"abcdefghijklmnopqrstuvwxyz","pay.notifyUrl":"https://notify.test/p"})",
        &error);
    ASSERT_TRUE(settings) << error;
    ASSERT_TRUE(InstallPlatform(*settings, &error)) << error;
    EXPECT_EQ("standin.json", PlatformSettings::Current().standinScript);
    EXPECT_EQ("Tester", PlatformSettings::Current().devLoginName);
    EXPECT_EQ("abcdefghijklmnopqrstuvwxyz", PlatformSettings::Current().devTokenSecret);
    EXPECT_EQ("https://notify.test/p", PlatformSettings::Current().payNotifyUrl);
    // Compares the whole list, so a missing registration, a second one or a leftover from another
    // test fails alike.
    EXPECT_EQ((std::vector<FrameHooks::ScriptClasses>{&RegisterPlatformScriptClasses}),
              FrameHooks::Current().scriptClasses);

    struct Case {
        const char* json;
        const char* error;
    };
    // One value per case is malformed, and the full message is compared, so both the key and the
    // stated rule are pinned down.
    const Case cases[] = {
        {R"({"platform.devCommands.loginAccountId":"12ab"})",
         R"(Setting "platform.devCommands.loginAccountId" must be 1 to 32 decimal digits.)"},
        {R"({"platform.standinScript":7})", R"(Setting "platform.standinScript" must be a text.)"},
        {R"({"login.devTokenSecret":"short"})",
         R"(Setting "login.devTokenSecret" must be 26 printable ASCII characters.)"},
        {R"({"platform.devCommands.purchaseToken":false})",
         R"(Setting "platform.devCommands.purchaseToken" must be a text.)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Loading has to succeed here: these texts are well-formed JSON, and it is InstallPlatform
        // that refuses the value.
        auto bad = engine::PackageSettings::FromJson(c.json, &error);
        ASSERT_TRUE(bad);
        EXPECT_FALSE(InstallPlatform(*bad, &error));
        EXPECT_EQ(c.error, error);
        // "Tester" comes from the successful install above, so the order of the two halves
        // matters. None of the bad texts holds a login name, so settings replaced despite the
        // refusal would show up as a different name.
        EXPECT_EQ("Tester", PlatformSettings::Current().devLoginName) << "a refused load changes nothing";
    }
}

TEST_F(InstallPlatformTest, DeveloperCommandsInjectTheirRepliesOnlyWhenConfiguredAndInDeveloperBuilds) {
    // The names are registered before a command runs, and they cover the events of the table; a
    // case with a new event needs its name here too.
    for (const char* name : {"initCallback", "Login_loginCallback", "Pay_queryUncompleteTransactionCallback",
                             "Pay_payCallback", "Social_checkNewsCallback"})
        bus_.Listen(name);
    const PlatformSettings configured = test::DevCommandSettings();

    struct Case {
        bool developer;
        bool configure;
        // A pointer to the member function lets one loop run all the commands.
        void (EventServiceCallback::*command)();
        const char* event;
        const char* raised;  // null: nothing
        // Null means that the log is not looked at, not that it has to be empty.
        const char* warning;
    };
    // The rows pair a developer build with and without settings. Init, the query for uncomplete
    // transactions and the news check answer with no settings at all, while login and pay need
    // them and otherwise only warn. The two release rows are configured and still expect nothing,
    // which shows that the build kind alone silences a command. In the expected texts "data" is
    // itself JSON kept as a text, hence the escaped quotes.
    const Case cases[] = {
        {true, false, &EventServiceCallback::InitTestFunc, "initCallback",
         R"({"statusCode":0,"data":"init success","message":null})", nullptr},
        {true, true, &EventServiceCallback::LoginTestFunc, "Login_loginCallback",
         R"({"statusCode":0,"data":"{\"third_plat\":\"\",\"third_name\":\"Tester\",\"third_uid\":\"123\",\"third_token\":\"123\"}","message":null})",
         nullptr},
        {true, false, &EventServiceCallback::LoginTestFunc, "Login_loginCallback", nullptr,
         "[EventServiceCallback] LoginTestFunc is not configured"},
        {true, false, &EventServiceCallback::PayQueryUncompleteTransactionTestFunc,
         "Pay_queryUncompleteTransactionCallback",
         R"({"statusCode":0,"data":"{\"unCompleteArray\":{\"inapp\":[],\"subs\":[]}}","message":null})",
         nullptr},
        {true, true, &EventServiceCallback::OnNativePay, "Pay_payCallback",
         R"({"statusCode":0,"data":"{\"orderId\":\"GPA.1\",\"productId\":\"com.velvane.ylt.diamond2\",\"purchaseTime\":1700000000000,\"purchaseToken\":\"token-1\",\"acknowledged\":false,\"purchaseState\":0,\"obfuscatedProfileId\":\"123456\",\"subsChange\":0}","message":null})",
         nullptr},
        {true, false, &EventServiceCallback::OnNativePay, "Pay_payCallback", nullptr,
         "[EventServiceCallback] OnNativePay is not configured"},
        {true, false, &EventServiceCallback::OnNativeSocialHasNews, "Social_checkNewsCallback",
         R"({"statusCode":0,"data":"{\"isRedPoint\":false}","message":null})", nullptr},
        {false, true, &EventServiceCallback::LoginTestFunc, "Login_loginCallback", nullptr, nullptr},
        {false, true, &EventServiceCallback::InitTestFunc, "initCallback", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.event) + (c.developer ? " developer" : " release") +
                     (c.configure ? " configured" : ""));
        // Build kind and settings are set anew for each row, and the bus and log are emptied
        // before the command, so no row depends on the one before.
        engine::Build::SetDeveloper(c.developer);
        PlatformSettings::Set(c.configure ? configured : PlatformSettings{});
        bus_.Clear();
        log_.Clear();
        (Callback().*c.command)();
        if (c.raised != nullptr) {
            // A list of exactly one text: a command that raised its event twice would fail as
            // well.
            EXPECT_EQ((std::vector<std::string>{c.raised}), bus_.TextsOf(c.event));
        } else {
            // Looks at the whole bus, not just at the row's event, so an answer under another
            // registered name would be noticed too.
            EXPECT_TRUE(bus_.Events().empty());
        }
        if (c.warning != nullptr) {
            EXPECT_TRUE(log_.Contains(engine::LogType::Warning, c.warning));
            EXPECT_FALSE(log_.Contains("123")) << "no account id in the log";
        }
    }
}

}  // namespace
}  // namespace QV::NativeCore
