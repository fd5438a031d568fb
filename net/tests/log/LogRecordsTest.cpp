/*
 * Checks how the record holder behind the log client fills, merges, saves and restores what it
 * reports about device, user and session. The tests drive a LogRecords through its setters, read
 * the result back with Snapshot(), and compare whole JSON texts, so key order and the difference
 * between null and an empty text count as well as the values. Saved state goes through the
 * process-wide engine::Prefs, which the fixture opens on a file in its own temporary folder before
 * each test. Tests of saving reload that file first, while tests of restoring put texts into Prefs
 * and then call Restore() on a new LogRecords.
 */
#include "net/log/LogRecords.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "frame/util/JsonValue.h"
#include "frame/util/QVUtilityJson.h"
#include "net/log/InitInfo.h"
#include "tools/testsupport/TempFolder.h"

namespace {

using QV::Log::DeviceInfo;
using QV::Log::DeviceInfoEventValue;
using QV::Log::ExtraDeviceInfo;
using QV::Log::InitInfo;
using QV::Log::LogRecords;
using QV::Log::SessionDeviceInfo;
using QV::Log::SimpleUserInfo;
using QV::Log::UserInfo;
using QVFramework::JsonDictionary;
using QVFramework::QVUtility;

class LogRecordsTest : public testing::Test {
  protected:
    // The console switch is process-wide, so TearDown turns it back on for later tests. A failed
    // ASSERT here makes gtest skip the test body, so no test runs without its preferences open.
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        ASSERT_TRUE(engine::Prefs::Open(prefsFile_));
    }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }

    // What a restarted process would read.
    std::string SavedText(const char* key) {
        // Dropping the values in memory before reopening means the text returned can only come
        // from the file. A setter that changed Prefs without saving would yield an empty text or
        // an older one here.
        engine::Prefs::DeleteAll();
        // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
        // so compile only in void functions.
        EXPECT_TRUE(engine::Prefs::Open(prefsFile_));
        return engine::Prefs::GetString(key);
    }

    // Must stay declared before prefsFile_: members are initialized in declaration order, and that
    // path is built from folder_.Path().
    testsupport::TempFolder folder_;
    const std::filesystem::path prefsFile_ = folder_.Path() / "prefs.json";
    LogRecords records_;
};

TEST_F(LogRecordsTest, RecordsWriteTheirFieldsInOrder) {
    DeviceInfo device;
    device.adid = "a";
    device.platform = "Android";
    // The user part of this value carries just two keys, bundle_id and session_id, unlike the ten
    // of a full UserInfo.
    DeviceInfoEventValue deviceValue{device, SimpleUserInfo{"com.qv.game", "S1"}};
    struct Case {
        const char* what;
        std::string json;
        std::string expected;
    };
    // Unset texts of DeviceInfo and UserInfo are written as "", while those of the session and
    // extra records are written as null. In the last case the device record is nested as a JSON
    // object, not as a quoted text.
    const Case cases[] = {
        {"device info", QVUtility::Json::ToJson(device),
         "{\"adid\":\"a\",\"idfv\":\"\",\"sm_id\":\"\",\"imei\":\"\",\"android_id\":\"\",\"device_token\":"
         "\"\","
         "\"mac_address\":\"\",\"device_model\":\"\",\"device_name\":\"\",\"os_version\":\"\",\"language\":"
         "\"\","
         "\"network_type\":\"\",\"appsflyer_id\":\"\",\"app_version\":\"\",\"ip\":\"\",\"oaid\":\"\","
         "\"extend\":\"\","
         "\"platform\":\"Android\"}"},
        {"user info", QVUtility::Json::ToJson(UserInfo{}),
         "{\"bundle_id\":\"\",\"server_id\":\"\",\"user_id\":\"\",\"session_id\":\"\",\"user_name\":\"\","
         "\"account\":\"\",\"lv\":\"\",\"vip\":\"\",\"platform\":\"\",\"sub_package\":\"\"}"},
        {"session device info", QVUtility::Json::ToJson(SessionDeviceInfo{}),
         "{\"hotupdate_version\":null,\"net_type\":0,\"net_strength\":0,\"tx_bandwidth\":0,\"rx_bandwidth\":"
         "0,"
         "\"is_pc_emulator\":0}"},
        {"extra device info", QVUtility::Json::ToJson(ExtraDeviceInfo{}),
         "{\"hotupdate_version\":null,\"sm_id\":null,\"appsflyer_id\":null,\"app_version\":null,"
         "\"device_model\":null,\"device_name\":null,\"os_version\":null,\"net_type\":0,\"net_strength\":0,"
         "\"tx_bandwidth\":0,\"rx_bandwidth\":0,\"is_pc_emulator\":0}"},
        {"device-info value", QVUtility::Json::ToJson(deviceValue),
         "{\"device_info\":" + QVUtility::Json::ToJson(device) +
             ",\"user_info\":{\"bundle_id\":\"com.qv.game\",\"session_id\":\"S1\"}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, c.json);
    }
    EXPECT_EQ("2006", InitInfo{}.GameCd);
}

TEST_F(LogRecordsTest, SetUserInfoKeepsPlatformSubPackageAndSessionId) {
    records_.SetClientSessionId("S1");
    // Update edits the record in place, which is how sub_package gets its first value; SetUserInfo
    // would keep the old one instead.
    records_.Update([](InitInfo& info) {
        info.UserInfo.platform = "Android";
        info.UserInfo.sub_package = "gp";
    });
    UserInfo user;
    user.user_id = "u7";
    user.server_id = "3";
    user.platform = "Android";
    user.sub_package = "";  // still keeps the previous one
    user.session_id = "other";
    records_.SetUserInfo(user);

    const UserInfo now = records_.Snapshot().UserInfo;
    EXPECT_EQ("u7", now.user_id);
    EXPECT_EQ("3", now.server_id);
    EXPECT_EQ("Android", now.platform);
    EXPECT_EQ("gp", now.sub_package);
    EXPECT_EQ("S1", now.session_id);
    // The saved text has to equal the merged record, with "gp" and "S1" in it, not the record that
    // was passed in.
    EXPECT_EQ(QVUtility::Json::ToJson(now), SavedText(LogRecords::kUserInfoKey));
}

TEST_F(LogRecordsTest, UpdateUserInfoKeepsTheClientSessionId) {
    records_.SetClientSessionId("S1");
    // The arguments are level, VIP level and a session id; the last one loses to the id set by
    // SetClientSessionId.
    records_.UpdateUserInfo("12", "3", "someone else's");
    const UserInfo now = records_.Snapshot().UserInfo;
    EXPECT_EQ("12", now.lv);
    EXPECT_EQ("3", now.vip);
    EXPECT_EQ("S1", now.session_id);
    EXPECT_EQ(QVUtility::Json::ToJson(now), SavedText(LogRecords::kUserInfoKey));
}

TEST_F(LogRecordsTest, ExtendInfoMergesIntoTheDeviceRecordAndIsSaved) {
    JsonDictionary first;
    first.Set("a", 1);
    first.Set("b", "x");
    records_.UpdateExtendInfo(first, true);  // merged, neither applied nor saved
    EXPECT_EQ("", records_.GetExtendDataJson());

    // This call merges over the postponed values and applies both: a goes from 1 to 2 but keeps
    // its first place, b stays, and c is appended.
    ASSERT_TRUE(records_.UpdateExtendJson("{\"c\":true,\"a\":2}"));
    EXPECT_EQ("{\"a\":2,\"b\":\"x\",\"c\":true}", records_.GetExtendDataJson());
    EXPECT_EQ(records_.GetExtendDataJson(), records_.Snapshot().DeviceInfo.extend);
    EXPECT_EQ("{\"a\":2,\"b\":\"x\",\"c\":true}", SavedText(LogRecords::kExtendInfoKey));

    // Valid JSON that is not an object is refused as a whole, and the merged data stays as it was.
    EXPECT_FALSE(records_.UpdateExtendJson("[1]"));
    EXPECT_EQ("{\"a\":2,\"b\":\"x\",\"c\":true}", records_.GetExtendDataJson());
}

TEST_F(LogRecordsTest, RestoreBringsBackTheSavedRecords) {
    engine::Prefs::SetString(
        LogRecords::kUserInfoKey,
        "{\"bundle_id\":\"old\",\"server_id\":\"9\",\"user_id\":\"u7\",\"session_id\":\"old\","
        "\"user_name\":\"Ann\",\"account\":\"acc\",\"lv\":\"12\",\"vip\":\"3\","
        "\"platform\":\"iOS\",\"sub_package\":\"old\"}");
    engine::Prefs::SetString(LogRecords::kExtendInfoKey, "{\"a\":1}");
    LogRecords restored;
    // Restore reads the texts currently held by Prefs, so the two SetString calls above need no
    // save.
    restored.Restore();

    const InitInfo info = restored.Snapshot();
    EXPECT_EQ("acc", info.UserInfo.account);
    EXPECT_EQ("u7", info.UserInfo.user_id);
    EXPECT_EQ("12", info.UserInfo.lv);
    EXPECT_EQ("3", info.UserInfo.vip);
    // Only those four come back.
    EXPECT_EQ("", info.UserInfo.server_id);
    EXPECT_EQ("", info.UserInfo.user_name);
    EXPECT_EQ("", info.UserInfo.bundle_id);
    EXPECT_EQ("", info.UserInfo.platform);
    EXPECT_EQ("{\"a\":1}", info.DeviceInfo.extend);

    // The restored text also has to be the base of later merges: a comes from Prefs, b from this
    // call. Restoring just the text in the device record would lose a here.
    ASSERT_TRUE(restored.UpdateExtendJson("{\"b\":2}"));
    EXPECT_EQ("{\"a\":1,\"b\":2}", restored.GetExtendDataJson());
}

TEST_F(LogRecordsTest, UnreadableSavedTextsAreIgnored) {
    struct Case {
        const char* user;
        const char* extend;
    };
    // Each pair covers broken JSON or JSON of the wrong shape; an object with only an unknown key
    // leaves every user field at its default.
    const Case cases[] = {
        {"{", "{"},           {"[1]", "[1]"}, {"\"text\"", "42"}, {"{\"unknown\":1}", "{\"a\":"},
        {"{\"lv\":5}", "[]"},  // lv is a text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        engine::Prefs::SetString(LogRecords::kUserInfoKey, c.user);
        engine::Prefs::SetString(LogRecords::kExtendInfoKey, c.extend);
        // A new object for each case, so the b merged at the end of one case can't show up in the
        // next.
        LogRecords restored;
        restored.Restore();
        EXPECT_EQ(QVUtility::Json::ToJson(UserInfo{}), QVUtility::Json::ToJson(restored.Snapshot().UserInfo));
        EXPECT_EQ("", restored.GetExtendDataJson());
        ASSERT_TRUE(restored.UpdateExtendJson("{\"b\":2}"));  // nothing unreadable was merged
        EXPECT_EQ("{\"b\":2}", restored.GetExtendDataJson());
    }
}

TEST_F(LogRecordsTest, DeviceInfoFromTheBridgeKeepsExtendAndPlatform) {
    records_.Update([](InitInfo& info) { info.DeviceInfo.platform = "Android"; });
    ASSERT_TRUE(records_.UpdateExtendJson("{\"a\":1}"));
    // Every field set here differs from what the records hold, so each check below shows whether
    // the given or the earlier value won.
    DeviceInfo given;
    given.ip = "10.0.0.1";
    given.extend = "{}";
    given.platform = "other";
    given.sm_id = "sm";
    given.app_version = "1.2";
    given.appsflyer_id = "af";
    given.device_model = "m";
    given.device_name = "n";
    given.os_version = "14";
    given.imei = "860001234";
    records_.SetDeviceInfo(given);

    const InitInfo info = records_.Snapshot();
    EXPECT_EQ("", info.DeviceInfo.ip);
    EXPECT_EQ("{\"a\":1}", info.DeviceInfo.extend);
    EXPECT_EQ("Android", info.DeviceInfo.platform);
    EXPECT_EQ("860001234", info.DeviceInfo.imei);
    // The six texts from sm_id to os_version are carried over into the extra record too. The
    // version and network fields have other setters and keep their defaults.
    EXPECT_EQ(
        "{\"hotupdate_version\":null,\"sm_id\":\"sm\",\"appsflyer_id\":\"af\",\"app_version\":\"1.2\","
        "\"device_model\":\"m\",\"device_name\":\"n\",\"os_version\":\"14\",\"net_type\":0,\"net_strength\":"
        "0,"
        "\"tx_bandwidth\":0,\"rx_bandwidth\":0,\"is_pc_emulator\":0}",
        QVUtility::Json::ToJson(info.ExtraDeviceInfo));
}

TEST_F(LogRecordsTest, SessionFactsSetBothDeviceRecords) {
    records_.SetHotUpdateVersion("1.0.4");
    records_.SetNetType(1);
    records_.SetEmulatorFlag(1);
    // Down maps to rx and up to tx: 300 becomes rx_bandwidth and 50 becomes tx_bandwidth.
    ASSERT_TRUE(records_.ApplySignalData("{\"signalStrength\":4,\"downBandWith\":300,\"upBandWith\":50}"));
    // A text where a number is expected makes the call fail; the snapshot is taken afterwards, so
    // the strength of 4 below proves the earlier values survived.
    EXPECT_FALSE(records_.ApplySignalData("{\"signalStrength\":\"strong\"}"));  // changes nothing

    const InitInfo info = records_.Snapshot();
    EXPECT_EQ(
        "{\"hotupdate_version\":\"1.0.4\",\"net_type\":1,\"net_strength\":4,\"tx_bandwidth\":50,"
        "\"rx_bandwidth\":300,\"is_pc_emulator\":1}",
        QVUtility::Json::ToJson(info.SessionDeviceInfo));
    EXPECT_EQ("1.0.4", info.ExtraDeviceInfo.hotupdate_version);
    EXPECT_EQ(1, info.ExtraDeviceInfo.net_type);
    EXPECT_EQ(4, info.ExtraDeviceInfo.net_strength);
    EXPECT_EQ(50, info.ExtraDeviceInfo.tx_bandwidth);
    EXPECT_EQ(300, info.ExtraDeviceInfo.rx_bandwidth);
    EXPECT_EQ(1, info.ExtraDeviceInfo.is_pc_emulator);
}

}  // namespace
