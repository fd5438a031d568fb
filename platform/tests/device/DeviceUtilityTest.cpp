// Device facts against the stand-in's device class, over a real preferences file and a fixed UTC clock.
#include "platform/device/DeviceUtility.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/content/Application.h"
#include "engine/content/Prefs.h"
#include "engine/native/NativeException.h"
#include "net/log/InitInfo.h"
#include "platform/device/UtcClock.h"
#include "platform/tests/PlatformTestWorld.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::NativeCore {
namespace {

// Opens the preferences on a file in a temporary folder and fixes the clock at the start of 2025
// UTC, so that ids built from the time can be compared literally. Clock and preferences are
// process-wide, so the destructor puts both back.
class DeviceUtilityTest : public test::PlatformTestWorld {
  protected:
    DeviceUtilityTest() {
        engine::Prefs::Open(prefsFile_);
        UtcClock::Set([] { return std::chrono::sys_days{std::chrono::year{2025} / 1 / 1}; });
    }
    ~DeviceUtilityTest() override {
        UtcClock::Set({});
        engine::Prefs::DeleteAll();
    }
    // Counts the native calls since the test began, so the expected numbers are running totals and
    // not per-step counts.
    size_t Asked(const char* method) { return StandIn().CallsOf(method).size(); }

    // Declared before prefsFile_, which is built from its path during member initialisation.
    testsupport::TempFolder temp_;
    const std::filesystem::path prefsFile_ = temp_.Path() / "prefs.json";
};

TEST_F(DeviceUtilityTest, TheStoredFingerprintIdSpareTheNativeCallAndReachesTheLogMasked) {
    StandIn().SetDeviceFact("getShuMeiVelvaneID", std::string("2q7"));
    EXPECT_EQ("2q7", DeviceUtility::GetShuMeiVelvaneID().value_or(""));
    EXPECT_EQ("2q7", DeviceUtility::GetShuMeiVelvaneIDInternal().value_or(""));
    // Nothing is stored under "ShuMeiID" yet, so the two reads above each went to the native side.
    EXPECT_EQ(2u, Asked("getShuMeiVelvaneID")) << "an empty preference asks every time";
    EXPECT_FALSE(engine::Prefs::HasKey("ShuMeiID")) << "the native answer is not stored";

    engine::Prefs::SetString("ShuMeiID", "2a9f31c4d5");
    EXPECT_EQ("2a9f31c4d5", DeviceUtility::GetShuMeiVelvaneID().value_or(""));
    // Still 2: once the preference holds an id, it is returned without a native call.
    EXPECT_EQ(2u, Asked("getShuMeiVelvaneID"));
    EXPECT_TRUE(log_.Contains("Android smid is->2a9f***"));
    EXPECT_FALSE(log_.Contains("2a9f31c4d5"));
    // The mask shows the first four characters and then "***", as in "2a9f***" above. An id of
    // just four characters would be shown whole by that rule, so it is hidden completely.
    EXPECT_EQ("***", DeviceUtility::MaskedId("2a9f"));
}

TEST_F(DeviceUtilityTest, TheInstallOnceIdIsMadeOnceFromTheIdAndTheUtcTicksAndKept) {
    StandIn().SetDeviceFact("getShuMeiVelvaneID", std::string("2q7"));
    // The id, a dash, then the clock in 100-nanosecond ticks since the start of year 1: 739251
    // days times 864000000000 ticks a day is 638712864000000000.
    EXPECT_EQ("2q7-638712864000000000", DeviceUtility::GetOnceVelvaneIDForInstall());
    // Changing both inputs, the id and the clock, shows that the second call returns the kept
    // value and does not build a new one.
    engine::Prefs::SetString("ShuMeiID", "2changed");
    UtcClock::Set({});
    EXPECT_EQ("2q7-638712864000000000", DeviceUtility::GetOnceVelvaneIDForInstall());
    // Stored and saved under its key.
    engine::Prefs::DeleteAll();
    // The values in memory were just deleted, so the id read back here has to come from the file.
    ASSERT_TRUE(engine::Prefs::Open(prefsFile_));
    EXPECT_EQ("2q7-638712864000000000", engine::Prefs::GetString(DeviceUtility::OnceVelvaneID_Key));
    EXPECT_FALSE(DeviceUtility::EnableOnceQVIdForInstall());
}

TEST_F(DeviceUtilityTest, TheLogDeviceRecordGetsTheFifteenFactsAndKeepsTheRest) {
    // Ties a native method and its answer to the record field it must fill. The field is a pointer
    // to member, so one loop can check them all.
    struct Fact {
        const char* method;
        engine::NativeValue answer;
        std::string Log::DeviceInfo::*field;
        const char* expected;
    };
    // These fourteen rows and app_version, checked separately below, make the fifteen facts. The
    // network type is an integer on the native side and becomes the text "13".
    const Fact facts[] = {
        {"getGoogleAdvertisingID", std::string("adid-1"), &Log::DeviceInfo::adid, "adid-1"},
        {"getAndroidId", std::string("android-1"), &Log::DeviceInfo::android_id, "android-1"},
        {"getAppflyerID", std::string("af-1"), &Log::DeviceInfo::appsflyer_id, "af-1"},
        {"getDeviceModel", std::string("QV-1"), &Log::DeviceInfo::device_model, "QV-1"},
        {"getDeviceName", std::string("tablet"), &Log::DeviceInfo::device_name, "tablet"},
        {"getGoogleDeviceToken", engine::NativeValue{}, &Log::DeviceInfo::device_token, ""},  // null as ""
        {"getShuMeiVelvaneID", std::string("2sm"), &Log::DeviceInfo::sm_id, "2sm"},
        {"getIDfv", std::string("idfv-1"), &Log::DeviceInfo::idfv, "idfv-1"},
        {"getIMEI", std::string("imei-1"), &Log::DeviceInfo::imei, "imei-1"},
        {"getSystemLanguage", std::string("de"), &Log::DeviceInfo::language, "de"},
        {"getMacAddress", std::string("02:00"), &Log::DeviceInfo::mac_address, "02:00"},
        {"getNetworkType", int32_t{13}, &Log::DeviceInfo::network_type, "13"},
        {"getOS", std::string("14"), &Log::DeviceInfo::os_version, "14"},
        {"getOAId", std::string("oaid-1"), &Log::DeviceInfo::oaid, "oaid-1"},
    };
    for (const Fact& fact : facts) ASSERT_TRUE(StandIn().SetDeviceFact(fact.method, fact.answer));
    Log::DeviceInfo info;
    // ip, extend and platform are not device facts and must come through untouched. device_token
    // is one, so its old text has to be replaced even though the native answer is null.
    info.ip = "10.0.0.1";
    info.extend = "{\"k\":1}";
    info.platform = "kept";
    info.device_token = "stale";
    DeviceUtility::SetWlogClientDeviceInfo(info);
    for (const Fact& fact : facts) {
        SCOPED_TRACE(fact.method);
        EXPECT_EQ(fact.expected, info.*fact.field);
    }
    EXPECT_EQ(engine::Application::Version(), info.app_version);
    EXPECT_EQ("10.0.0.1", info.ip);
    EXPECT_EQ("{\"k\":1}", info.extend);
    EXPECT_EQ("kept", info.platform);
}

TEST_F(DeviceUtilityTest, FactsComeFromTheirNativeMethodsAndJavaErrorsReachTheCaller) {
    struct Flag {
        int32_t value;
        bool started;
    };
    // Only 1 counts as started; the value 2 is there to rule out a plain non-zero test.
    for (const Flag flag : {Flag{1, true}, Flag{0, false}, Flag{2, false}}) {
        StandIn().SetDeviceFact("nativeActivityStartFlag", flag.value);
        EXPECT_EQ(flag.started, DeviceUtility::GetActivityStartFlag()) << flag.value;
    }
    // Larger than 32 bits can hold, so a narrowing anywhere on the way would change it.
    StandIn().SetDeviceFact("getTotalSpace", int64_t{64'000'000'000});
    EXPECT_EQ(64'000'000'000, DeviceUtility::GetTotalSpace("/data"));
    EXPECT_EQ("/data", StandIn().CallsOf("getTotalSpace").at(0).Text(0));
    EXPECT_GT(DeviceUtility::GetAvailableSpace(temp_.Path().string()), 0) << "the host's own free space";
    DeviceUtility::CopyToClipboard("copied");
    EXPECT_EQ("copied", DeviceUtility::PasteTextByClipboard().value_or(""));
    EXPECT_EQ("", DeviceUtility::GetIDFAI());
    // No country was set, which gives no value; the throwing answer below must reach the caller
    // instead of turning into the same empty result.
    EXPECT_FALSE(DeviceUtility::GetCountry().has_value());

    StandIn().SetDeviceFact("getCountry",
                            standin::Answer::Throwing({"java.lang.SecurityException", "no locale"}));
    try {
        DeviceUtility::GetCountry();
        ADD_FAILURE() << "nothing thrown";
    } catch (const engine::NativeException& e) {
        // The text is the Java class name, a colon and a space, then the Java message.
        EXPECT_STREQ("java.lang.SecurityException: no locale", e.what());
    }
}

}  // namespace
}  // namespace QV::NativeCore
