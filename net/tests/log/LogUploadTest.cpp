// The upload half of the log pipeline against the local log service: the signed request, the outcome
// rules, the back-off and its cap, the strategies' rules, and a long run with the service restarted.

#include "net/tests/log/LogUploadRig.h"

#include <algorithm>
#include <array>
#include <map>

#include <rapidjson/document.h>

#include "engine/content/PackageSettings.h"

namespace QV::Log::test {
namespace {

using namespace std::chrono_literals;

// The HTTP status stays 200, so how the uploader treats this reply depends on error_code alone.
logservice::Reply ErrorCode(int code) {
    return {200, "", "{\"error_code\":" + std::to_string(code) + "}", 0, false};
}
logservice::Reply Body(const std::string& body) {
    return {200, "", body, 0, false};
}
logservice::Reply Status(int status) {
    return {status, "", "", 0, false};
}

std::string Member(const std::string& json, const char* name) {
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    if (!doc.IsObject() || !doc.HasMember(name) || !doc[name].IsString()) return "<none>";
    return doc[name].GetString();
}

TEST(LogUploadTest, DateTextRoundsHalvesToEvenWithAtLeastFourDigits) {
    using std::chrono::system_clock;
    // Halves have an exact binary form, so these are true ties: 12.5 goes down to 12 and 13.5 up
    // to 14, where rounding halves up would give 13 and 14. The first three cases also show the
    // zero padding, which leaves ten-digit times alone.
    const std::pair<double, const char*> cases[] = {
        {12.5, "0012"},
        {13.5, "0014"},
        {0.0, "0000"},
        {1650000000.5, "1650000000"},
        {1650000001.5, "1650000002"},
    };
    for (const auto& [seconds, text] : cases) {
        const auto at = system_clock::time_point(
            std::chrono::duration_cast<system_clock::duration>(std::chrono::duration<double>(seconds)));
        EXPECT_EQ(text, LogUploader::DateText(at)) << seconds;
    }
}

TEST(LogUploadTest, SettingsInstallTheSigningTextAndCapAndRefuseBadValuesWithoutRepeatingThem) {
    // The settings and the signing text are reached through static functions and outlive a test,
    // so both are put in a known state here and again at the end.
    LogUploadSettings::Clear();
    ASSERT_TRUE(QVFramework::QVUtility::SetSigningText(""));
    std::string error;
    const auto good = engine::PackageSettings::FromJson(
        R"({"log.signingText": "Zq8-log-signing-text-for-tests-012", "log.maxBackoffSeconds": 120})", &error);
    ASSERT_TRUE(good) << error;
    ASSERT_TRUE(LogUploadSettings::Load(*good, &error));
    EXPECT_EQ(120, LogUploadSettings::Current().maxBackoffSeconds);
    // MD5Tick takes no key, so this digest can only match if Load installed the signing text. The
    // signed upload test expects the same digest in its Authorization header for the same date.
    EXPECT_EQ("ecc189452389b11aab7284992db541d2", QVFramework::QVUtility::MD5Tick("1650000000"));
    // Each entry parses as JSON and has one fault that Load must refuse. The second text is 34
    // characters long once the JSON parser turns \n into a line feed, the same length as the
    // accepted text, so it is refused for the control character and not for its length.
    const char* bad[] = {
        R"({"log.signingText": "short-but-secret"})",
        R"({"log.signingText": "Zq8-log-signing-text-for-tests-01\n"})",
        R"({"log.signingText": 34})",
        R"({"log.maxBackoffSeconds": 4})",
        R"({"log.maxBackoffSeconds": "600"})",
    };
    for (const char* json : bad) {
        const auto settings = engine::PackageSettings::FromJson(json, &error);
        ASSERT_TRUE(settings) << error;
        EXPECT_FALSE(LogUploadSettings::Load(*settings, &error)) << json;
        EXPECT_NE(std::string::npos, error.find("log.")) << error;
        EXPECT_EQ(std::string::npos, error.find("secret")) << error;
        EXPECT_EQ(std::string::npos, error.find("Zq8")) << error;
    }
    EXPECT_EQ(120, LogUploadSettings::Current().maxBackoffSeconds) << "a refused load changes nothing";
    // The signing text cannot be read back here; the unchanged digest shows that no refused text
    // replaced it.
    EXPECT_EQ("ecc189452389b11aab7284992db541d2", QVFramework::QVUtility::MD5Tick("1650000000"));
    LogUploadSettings::Clear();
    ASSERT_TRUE(QVFramework::QVUtility::SetSigningText(""));
}

TEST(LogUploadTest, PostsTheStoredRecordAsASignedFormWithTheCurrentGameCode) {
    LogUploadRig rig;
    rig.Report(LogSendStrategy::Send, "first");
    rig.Frame(0.0);
    ASSERT_TRUE(rig.peer->WaitForUploads(1, 60s));

    const logservice::Request request = rig.peer->Requests().at(0);
    EXPECT_EQ("POST", request.method);
    EXPECT_EQ("/external/push_log_add_ip", request.target);
    EXPECT_EQ("application/x-www-form-urlencoded", request.Header("Content-Type"));
    // The rig's time stands at 1650000000 in the first frame, which makes both the date header and
    // the digest over it fixed values.
    EXPECT_EQ("1650000000", request.Header("X-Wlog-Date"));
    EXPECT_EQ("ecc189452389b11aab7284992db541d2", request.Header("Authorization"));
    const logservice::Upload upload = rig.peer->Uploads().at(0);
    EXPECT_TRUE(upload.signatureOk && upload.dateOk && upload.formOk);
    EXPECT_EQ("2099", upload.gameCd);
    EXPECT_EQ("first", upload.eventName);
    // event_value is the envelope the service step built: the record's event_info with the device records.
    rapidjson::Document envelope;
    envelope.Parse(upload.eventValue.c_str());
    ASSERT_TRUE(envelope.IsObject()) << upload.eventValue;
    EXPECT_TRUE(envelope.HasMember("device_info") && envelope.HasMember("user_info"));
    EXPECT_EQ("Pay", std::string(envelope["event_info"]["type"].GetString()));
    for (const char* member : {"ID", "client_session_id"}) EXPECT_EQ("<none>", Member(upload.data, member));
}

// Each reply's effect on the record, the counters and the wait before the next attempt.
TEST(LogUploadTest, AppliesEachReplyToTheRecordTheCountersAndTheWait) {
    // rowKept tells whether the Send row is still stored once the outcome is applied. waitSeconds
    // 0 means the next record may go at once. An empty log means the log text is not checked, not
    // that nothing was logged.
    struct Case {
        const char* name;
        logservice::Reply reply;
        bool rowKept;
        int sendSuccess, dropData, sendFailed;
        int waitSeconds;
        const char* log;
    };
    // Codes 0 and 101 to 104 are final: the row goes, counted as sent or dropped. Any other reply
    // here is a failure that keeps the row and starts the first wait, 5 + 5 * 1 = 10 s. In the
    // long refusal, 25 bytes before the padding, 1048576 of padding and 2 after it make the
    // 1048603 in the log.
    const Case cases[] = {
        {"accepted", ErrorCode(0), false, 1, 0, 0, 0, ""},
        {"internal", ErrorCode(101), false, 0, 1, 0, 0, "InternalError:InternalError"},
        {"invalid", ErrorCode(102), false, 0, 1, 0, 0,
         "error:{\"error_code\":102} InvalidParameters:InvalidParameters"},
        {"denied", ErrorCode(103), false, 0, 1, 0, 0, "AccessDenied:AccessDenied"},
        {"too big", ErrorCode(104), false, 0, 1, 0, 0, "ExceedMaxDataSizeLimit:ExceedMaxDataSizeLimit"},
        {"unknown code", ErrorCode(7), true, 0, 0, 1, 10, ""},
        {"no code", Body(R"({"ok":true})"), true, 0, 0, 1, 10, ""},
        {"not json", Body("<html>busy</html>"), true, 0, 0, 1, 10, "InitMsgComplete ipAddressDic is null"},
        {"nested too deep", Body(std::string(2'000'000, '[')), true, 0, 0, 1, 10,
         "InitMsgComplete ipAddressDic is null"},
        // The reply is quoted in the error line, cut to 4 KiB with its full length.
        {"long refusal", Body(R"({"error_code":102,"pad":")" + std::string(1 << 20, 'p') + R"("})"), false, 0,
         1, 0, 0, "ppp ... (1048603 bytes in all) InvalidParameters:InvalidParameters"},
        {"server error", Status(500), true, 0, 0, 1, 10, ""},
        {"not found", Status(404), true, 0, 0, 1, 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::LogCapture log;
        LogUploadRig rig;
        rig.peer->ScriptUploads({c.reply});
        rig.Report(LogSendStrategy::Send, "one");
        // The second record uses another strategy, so the row count and counters of Send below
        // speak of "one" alone.
        rig.Report(LogSendStrategy::CacheSend, "two");
        rig.Frame(0.0);
        ASSERT_EQ(1u, rig.peer->Uploads().size());
        rig.Frame(0.0);  // the service step applies the outcome

        EXPECT_EQ(c.rowKept ? 1 : 0, rig.Rows(LogSendStrategy::Send));
        const StatisticItem item = rig.statistics.Item(static_cast<int>(LogSendStrategy::Send));
        EXPECT_EQ(c.sendSuccess, item.sendSuccess);
        EXPECT_EQ(c.dropData, item.dropData);
        EXPECT_EQ(c.sendFailed, item.sendFailed);
        if (*c.log) {
            EXPECT_TRUE(log.Contains(engine::LogType::Error, c.log));
        }
        // 4200 leaves about a hundred characters around the 4096 quoted bytes. It holds for every
        // line, so the reply of 2,000,000 brackets must not be logged whole either.
        for (const auto& line : log.Lines()) EXPECT_LT(line.text.size(), 4200u);

        // The next record goes out at once after a final answer, and only after the wait otherwise.
        if (c.waitSeconds == 0) {
            // No further frame is run: the one that applied the final answer has also sent "two".
            EXPECT_EQ(2u, rig.peer->Uploads().size());
            EXPECT_EQ("two", rig.peer->Uploads().back().eventName);
        } else {
            // With a wait of 10 s this stops at 9.9 s, where nothing may go out, and the next
            // frame reaches 10 s exactly.
            rig.Frame(c.waitSeconds - 0.1);
            EXPECT_EQ(1u, rig.peer->Uploads().size());
            rig.Frame(0.1);
            ASSERT_EQ(2u, rig.peer->Uploads().size());
            EXPECT_EQ("one", rig.peer->Uploads().back().eventName) << "the kept record is sent again first";
        }
    }
}

// Every attempt's start, one frame of 0.25 s at a time, until `count` uploads have arrived.
std::vector<double> AttemptTimes(LogUploadRig& rig, size_t count) {
    // Adds one time per frame with a new upload, so two uploads in one frame would leave the list
    // short and fail the caller's size check. The loop gives up after 4000 frames, or 1000 s.
    // Steps of 0.25 s add up without rounding error, which lets callers compare the gaps exactly.
    std::vector<double> times;
    for (int frame = 0; frame < 4000 && rig.peer->Uploads().size() < count; ++frame) {
        const size_t before = rig.peer->Uploads().size();
        rig.Frame(0.25);
        if (rig.peer->Uploads().size() > before) times.push_back(rig.SecondsSinceStart());
    }
    return times;
}

TEST(LogUploadTest, FailuresInARowWaitFivePlusFiveNSecondsAndASuccessResetsTheWait) {
    LogUploadRig rig;
    std::vector<logservice::Reply> replies(5, Status(503));
    replies.push_back(Body("garbage"));  // an unusable reply counts as the sixth failure
    replies.push_back(ErrorCode(0));
    replies.push_back(Status(503));
    rig.peer->ScriptUploads(replies);
    // DeviceInit goes before Send, so "a" takes the first seven replies, six failures and the
    // success, and "b" meets the last 503. The six waits run from 10 to 35 s, 135 s in all.
    rig.Report(LogSendStrategy::DeviceInit, "a");
    rig.Report(LogSendStrategy::Send, "b");

    const std::vector<double> times = AttemptTimes(rig, 8);
    ASSERT_EQ(8u, times.size());
    // Failure n completes in the frame of attempt n; attempt n+1 waits 5 + 5n s from then.
    for (size_t n = 1; n <= 6; ++n)
        EXPECT_DOUBLE_EQ(5.0 + 5.0 * static_cast<double>(n), times[n] - times[n - 1]) << n;
    EXPECT_DOUBLE_EQ(0.25, times[7] - times[6])
        << "after a success the next record goes out on the next frame";
    // 5 + 5 * 1 = 10; had the success not reset the count, this seventh failure would give 40.
    EXPECT_EQ(10, rig.uploader.CdTimeSeconds()) << "one failure after the reset";
}

TEST(LogUploadTest, TheWaitNeverExceedsTheConfiguredCap) {
    LogUploadRig rig;
    LogUploadSettings settings;
    // 12 lies between the first two waits, so the run shows both sides of the cap: 10 s stays as
    // it is, while 15 s and then 20 s are cut to 12.
    settings.maxBackoffSeconds = 12;
    LogUploadSettings::Set(settings);
    rig.peer->ScriptUploads(std::vector<logservice::Reply>(3, Status(500)));
    rig.Report(LogSendStrategy::Send, "c");
    const std::vector<double> times = AttemptTimes(rig, 4);
    ASSERT_EQ(4u, times.size());
    EXPECT_DOUBLE_EQ(10.0, times[1] - times[0]);
    EXPECT_DOUBLE_EQ(12.0, times[2] - times[1]);
    EXPECT_DOUBLE_EQ(12.0, times[3] - times[2]);
}

TEST(LogUploadTest, AFailedFlexibleRecordIsGivenUpAtOnceWhileASendRecordIsSentAgain) {
    {
        LogUploadRig rig;
        // Both failures fall on "kept", which stays at the head until its third attempt is
        // accepted; "flex" then meets no failure.
        rig.peer->ScriptUploads({Status(500), Status(500)});
        rig.Report(LogSendStrategy::Send, "kept");
        rig.Report(LogSendStrategy::Flexible, "flex");
        ASSERT_TRUE(rig.Drain(2000));
        std::vector<std::string> names;
        for (const auto& u : rig.peer->Uploads()) names.push_back(u.eventName);
        EXPECT_EQ((std::vector<std::string>{"kept", "kept", "kept", "flex"}), names);
        const StatisticItem send = rig.statistics.Item(static_cast<int>(LogSendStrategy::Send));
        EXPECT_EQ(2, send.sendFailed);
        EXPECT_EQ(1, send.sendSuccess);
        EXPECT_EQ(0, send.dropData);
    }
    LogUploadRig rig;
    rig.peer->ScriptUploads({Status(500)});
    rig.Report(LogSendStrategy::Flexible, "lost");
    rig.Report(LogSendStrategy::Flexible, "next");
    for (int i = 0; i < 3; ++i) rig.Frame(0.0);  // store, send and fail "lost", give it up
    // A Flexible record that fails counts twice, as failed and as dropped, while the Send record
    // above had two failures and no drop. The one row left is "next".
    const StatisticItem item = rig.statistics.Item(static_cast<int>(LogSendStrategy::Flexible));
    EXPECT_EQ(1, item.sendFailed);
    EXPECT_EQ(1, item.dropData);
    EXPECT_EQ(1, rig.Rows(LogSendStrategy::Flexible));
    ASSERT_TRUE(rig.Drain(2000));
    ASSERT_EQ(2u, rig.peer->Uploads().size());
    EXPECT_EQ("next", rig.peer->Uploads()[1].eventName);
}

TEST(LogUploadTest, RefillsOnlyWhenEmptyWithTenRowsInStrategyOrder) {
    LogUploadRig rig;
    engine::Internet::SetReachability(engine::InternetReachability::NotReachable);
    // Rows are stored in the reverse of the sending order, so the order seen at the end comes from
    // the strategies and not from the time of storing.
    for (int i = 0; i < 4; ++i) rig.Store(LogSendStrategy::Flexible, "f" + std::to_string(i));
    for (int i = 0; i < 4; ++i) rig.Store(LogSendStrategy::CacheSend, "c" + std::to_string(i));
    for (int i = 0; i < 4; ++i) rig.Store(LogSendStrategy::Send, "s" + std::to_string(i));
    rig.Store(LogSendStrategy::DeviceInit, "d0");
    for (int i = 0; i < 30; ++i) rig.Frame(1.0);
    EXPECT_TRUE(rig.peer->Requests().empty()) << "nothing is sent while the internet is unreachable";
    EXPECT_EQ(13, rig.RowCount());
    // The first refill took d0, four s, four c and f0, which makes ten. All 13 rows are still
    // stored, as a queued record keeps its row until its outcome is known.
    EXPECT_EQ(10u, rig.pipeline.UploadQueues().SendingQueue.Size());

    // Stored now, it waits for the next refill, which comes only once the ten are gone.
    rig.Report(LogSendStrategy::DeviceInit, "d1");
    engine::Internet::SetReachability(engine::InternetReachability::CarrierData);
    ASSERT_TRUE(rig.Drain(100));
    // Rows f1 to f3 did not fit the first ten. The second refill reads the strategies in order
    // again, so d1 overtakes them although it was stored last, yet it could not overtake f0, which
    // was already queued.
    std::vector<std::string> names;
    for (const auto& u : rig.peer->Uploads()) names.push_back(u.eventName);
    EXPECT_EQ((std::vector<std::string>{"d0", "s0", "s1", "s2", "s3", "c0", "c1", "c2", "c3", "f0", "d1",
                                        "f1", "f2", "f3"}),
              names);
}

TEST(LogUploadTest, AStoredRecordWithoutAFormIsDroppedOnceByItsId) {
    engine::LogCapture log;
    LogUploadRig rig;
    rig.Store(LogSendStrategy::Send, "broken");
    rig.Store(LogSendStrategy::CacheSend, "fine");
    const std::array<SqlValue, 1> text{std::string("%7Bnot%20a%20record")};
    // The UPDATE has no WHERE clause; it must hit exactly one row, as "broken" is the only record
    // in the Send table.
    ASSERT_EQ(1, rig.store.ExecuteNoNQuery("UPDATE Send SET event_value = ?1", text));
    // Read before draining, because the drop removes the row and the id is needed for the log
    // check.
    const int64_t id = rig.store.ReadFirstRows(LogSendStrategy::Send, 1, "2006").at(0).ID;
    ASSERT_TRUE(rig.Drain(20));

    ASSERT_EQ(1u, rig.peer->Uploads().size());
    EXPECT_EQ("fine", rig.peer->Uploads()[0].eventName);
    // The record never became a request, so it counts as dropped and not as a failed send.
    const StatisticItem item = rig.statistics.Item(static_cast<int>(LogSendStrategy::Send));
    EXPECT_EQ(1, item.dropData);
    EXPECT_EQ(0, item.sendSuccess);
    EXPECT_EQ(0, item.sendFailed);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "value " + std::to_string(id) + " exception "));
    EXPECT_FALSE(log.Contains("not a record"));
}

TEST(LogUploadTest, WithoutASigningTextNothingIsUploadedAndOneErrorIsLogged) {
    engine::LogCapture log;
    LogUploadRig rig;
    // Done after the rig is built, since the other tests get signed uploads from the rig's own
    // set-up.
    ASSERT_TRUE(QVFramework::QVUtility::SetSigningText(""));
    rig.Report(LogSendStrategy::Send, "unsigned");
    for (int i = 0; i < 20; ++i) rig.Frame(1.0);
    EXPECT_TRUE(rig.peer->Requests().empty());
    EXPECT_EQ(1, rig.Rows(LogSendStrategy::Send));
    const auto lines = log.Lines();
    EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(), [](const engine::LogCapture::Line& line) {
                  return line.type == engine::LogType::Error &&
                         line.text.starts_with("[WLogClient] no upload");
              }));
}

TEST(LogUploadTest, SixHundredRecordsDrainOnceEachAcrossARestartOfTheService) {
    LogUploadRig rig;
    const LogSendStrategy all[] = {LogSendStrategy::DeviceInit, LogSendStrategy::Send,
                                   LogSendStrategy::CacheSend, LogSendStrategy::Flexible};
    // 150 records per strategy stay below the smallest pending cap of 200, so none is refused
    // before it is stored and each missing name must be explained by the upload side.
    for (int i = 0; i < 150; ++i) {
        for (LogSendStrategy s : all)
            rig.Report(s, std::to_string(static_cast<int>(s)) + "-" + std::to_string(i));
    }
    // Run until 200 have arrived, stop the service between two requests, go on failing a while, restart it.
    while (rig.peer->Uploads().size() < 200 && rig.frames < 1000) rig.Frame();
    ASSERT_EQ(200u, rig.peer->Uploads().size());
    EXPECT_LE(rig.frames, 2 * 200 + 10) << "about one upload per frame or two";
    // Copied before the stop, because the restarted service begins a new list, which is appended
    // further down. Stopping between frames matters for the count of one each: an upload that
    // arrived but lost its reply would be sent again.
    std::vector<logservice::Upload> received = rig.peer->Uploads();
    rig.peer->Stop();
    // 150 s of outage spans several of the growing waits, 10, 15, 20 s and so on, so failures
    // repeat.
    for (int i = 0; i < 300; ++i) rig.Frame(0.5);
    rig.StartPeer();
    rig.Frame(700.0);  // past any wait
    ASSERT_TRUE(rig.Drain(3000));
    for (const auto& u : rig.peer->Uploads()) received.push_back(u);

    std::map<std::string, int> seen;
    for (const auto& u : received) {
        ++seen[u.eventName];
        EXPECT_TRUE(u.signatureOk && u.dateOk && u.formOk) << u.eventName;
    }
    int flexible = 0;
    // The map holds only names that arrived, so this loop finds duplicates but no losses. The next
    // loop looks for losses in strategies 0 to 2; Flexible is left out there because a failure may
    // have made the uploader give a record up.
    for (const auto& [name, count] : seen) {
        EXPECT_EQ(1, count) << name;
        if (name.starts_with("3-")) ++flexible;
    }
    for (int s = 0; s < 3; ++s) {
        for (int i = 0; i < 150; ++i) {
            EXPECT_TRUE(seen.contains(std::to_string(s) + "-" + std::to_string(i))) << s << "-" << i;
        }
    }
    const StatisticItem item = rig.statistics.Item(static_cast<int>(LogSendStrategy::Flexible));
    EXPECT_EQ(150, flexible + item.dropData) << "each Flexible record arrived or was given up";
    EXPECT_EQ(0, rig.RowCount());
    int failed = 0;
    for (LogSendStrategy s : all) failed += rig.statistics.Item(static_cast<int>(s)).sendFailed;
    EXPECT_GT(failed, 0) << "the outage was seen";
}

}  // namespace
}  // namespace QV::Log::test
