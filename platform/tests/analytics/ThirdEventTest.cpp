// Analytics events as the scripts and the client send them: the record "Event_dataUpload" carries, the
// failures that send nothing, and the same texts under a comma-decimal locale.
#include "platform/analytics/ThirdEvent.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <optional>
#include <string>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "platform/analytics/AppflyerEventLog.h"
#include "platform/analytics/FacebookEventLog.h"
#include "platform/analytics/FirebaseEventLog.h"
#include "platform/analytics/ThirdEventLogUtil.h"
#include "platform/tests/PlatformTestWorld.h"
#include "platform/wrap_Platform.h"

namespace QV::NativeCore {
namespace {

struct ScriptCase {
    const char* call;                     // a Lua call
    // An empty optional demands that no record goes out at all, so a call that logs its error and
    // still sends fails the row.
    std::optional<std::string> sent;      // the record, none when nothing is sent
    std::vector<std::string> errorLines;  // logged errors, in order
};

// The rows pin number texts as well as values. A purchase price is multiplied by 100 and keeps its
// decimals, so "3.75" is sent as 375.00, while an event amount is sent unscaled with its trailing
// zeros, as in -0.250. A nil params argument leaves the "params" key out, but an empty string is
// sent as "". Arguments that do not parse still send the event with an empty event_value, whereas
// a bad price, amount or currency stops it.
const ScriptCase kScriptCases[] = {
    {R"(QV.NativeCore.FacebookEventLogForLua.LogPurchase("3.75", "EUR", nil))",
     R"({"plugins":["facebook"],"type":202,"event_key":"","event_value":{"price":375.00,"currency":"EUR"}})",
     {}},
    {R"(QV.NativeCore.FacebookEventLogForLua.LogPurchase("1.99", "USD", "{}"))",
     R"({"plugins":["facebook"],"type":202,"event_key":"","event_value":{"price":199.00,"currency":"USD","params":"{}"}})",
     {}},
    {R"(QV.NativeCore.FacebookEventLogForLua.LogPurchase("x", "EUR", nil))",
     std::nullopt,
     {"ThirdEvent, TrackPurchase, priceStr error, priceStr = x"}},
    {R"(QV.NativeCore.Wsdk.ThirdEvent.TrackPurchase("2", "", nil))",
     std::nullopt,
     {"ThirdEvent, TrackPurchase, currency error, currency = "}},
    {R"(QV.NativeCore.Wsdk.ThirdEvent.TrackPurchase("2", nil, nil))",
     std::nullopt,
     {"ThirdEvent, TrackPurchase, currency error, currency = "}},
    {R"(QV.NativeCore.AppflyerEventLogForLua.TrackEvent("lvl", "{bad"))",
     R"({"plugins":["appsflyer"],"type":201,"event_key":"lvl","event_value":{}})",
     {"Invalid format of argsJson current json is {bad", "*"}},
    {R"(QV.NativeCore.AppflyerEventLogForLua.TrackEvent("lvl", '{"n":2,"s":"a","l":[1.5]}'))",
     R"({"plugins":["appsflyer"],"type":201,"event_key":"lvl","event_value":{"n":2,"s":"a","l":[1.5]}})",
     {}},
    {R"(QV.NativeCore.AppflyerEventLogForLua.TrackEvent("lvl"))",
     R"({"plugins":["appsflyer"],"type":204,"event_key":"lvl","event_value":{}})",
     {}},
    {R"(QV.NativeCore.FirebaseEventLogForLua.TrackEvent("f", ""))",
     R"({"plugins":["firebase"],"type":201,"event_key":"f","event_value":{}})",
     {}},
    {R"(QV.NativeCore.Wsdk.ThirdEvent.TrackEvent("e", nil))",
     R"({"plugins":[],"type":204,"event_key":"e","event_value":{}})",
     {}},
    {R"(QV.NativeCore.Wsdk.ThirdEvent.TrackEvent("e", {"facebook", "firebase"}))",
     R"({"plugins":["facebook","firebase"],"type":204,"event_key":"e","event_value":{}})",
     {}},
    {R"(QV.NativeCore.Wsdk.ThirdEvent.TrackEvent("e", '{"a":1}', {"firebase"}))",
     R"({"plugins":["firebase"],"type":201,"event_key":"e","event_value":{"a":1}})",
     {}},
    {R"(QV.NativeCore.Wsdk.ThirdEvent.TrackEvent("e", "2", ""))",
     R"({"plugins":["facebook"],"type":203,"event_key":"e","event_value":{"amount":2,"params":""}})",
     {}},
    {R"(QV.NativeCore.FacebookEventLogForLua.LogEvent("e", "3.5", ""))",
     R"({"plugins":["facebook"],"type":203,"event_key":"e","event_value":{"amount":3.5,"params":""}})",
     {}},
    {R"(QV.NativeCore.FacebookEventLogForLua.LogEvent("e", "-0.250", nil))",
     R"({"plugins":["facebook"],"type":203,"event_key":"e","event_value":{"amount":-0.250}})",
     {}},
    {R"(QV.NativeCore.FacebookEventLogForLua.LogEvent("e"))",
     R"({"plugins":["facebook"],"type":204,"event_key":"e","event_value":{}})",
     {}},
    {R"(QV.NativeCore.FacebookEventLogForLua.LogEvent("e", "lots", "{}"))",
     std::nullopt,
     {"FacebookEventLogForLua, LogEvent, amountStr error, amountStr = lots"}},
};

// A comma-decimal numeric facet, which every host has, unlike the named C locales.
struct CommaPoint : std::numpunct<char> {
    // With these three overrides a stream that takes the global locale writes 3.5 as "3,5" and
    // 1250 as "1.250". The first breaks the JSON and the second changes the value, so either shows
    // up in the record comparison.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The string holds one char of value 3, not the digit: groups of three digits, repeated to the
    // left.
    std::string do_grouping() const override { return "\3"; }
};

class ThirdEventTest : public test::PlatformTestWorld {
  protected:
    // The script classes must be in env_ before the first DoString, since the table's calls look
    // them up under QV.NativeCore.
    ThirdEventTest() { RegisterPlatformScriptClasses(env_); }

    // The records sent, in order, each checked to name its reply.
    std::vector<std::string> Sent() {
        std::vector<std::string> records;
        // Reads everything recorded since the last ClearCalls and removes nothing, so calling it
        // twice gives the same records. Argument 1 is the record; 0, 2 and 3 are the event name,
        // the reply object and the reply name.
        for (const auto& call : StandIn().CallsOf("callFuncWithCallback")) {
            EXPECT_EQ("Event_dataUpload", call.Text(0));
            EXPECT_EQ("EventServiceCallback", call.Text(2));
            EXPECT_EQ("Event_dataUploadCallback", call.Text(3));
            records.push_back(call.Text(1));
        }
        return records;
    }
    std::vector<std::string> Errors() const {
        std::vector<std::string> lines;
        // Lines of other types are passed over, so an added warning or info line does not upset
        // the expected error counts.
        for (const auto& line : log_.Lines())
            if (line.type == engine::LogType::Error) lines.push_back(line.text);
        return lines;
    }

    void RunScriptCases() {
        for (const ScriptCase& c : kScriptCases) {
            SCOPED_TRACE(c.call);
            // Without both clears a row would also see the records and errors of the rows before
            // it.
            StandIn().ClearCalls();
            log_.Clear();
            // A Lua error becomes a test failure here instead of leaving the loop, so the row's
            // record and log are still compared and the later rows still run.
            try {
                env_.DoString(c.call, "analytics");
            } catch (const binding::LuaException& e) {
                ADD_FAILURE() << e.what();
            }
            const std::vector<std::string> sent = Sent();
            EXPECT_EQ(c.sent ? std::vector<std::string>{*c.sent} : std::vector<std::string>{}, sent);
            const std::vector<std::string> errors = Errors();
            // Guards the indexing below. A failed ASSERT returns from this helper only, so the
            // locale test still goes on to restore its locales.
            ASSERT_EQ(c.errorLines.size(), errors.size()) << (errors.empty() ? "" : errors.front());
            for (size_t i = 0; i < errors.size(); ++i) {
                // "*" accepts any text but still counts as a line: the "{bad" row needs exactly
                // two errors and fixes only the first.
                if (c.errorLines[i] != "*") {
                    EXPECT_EQ(c.errorLines[i], errors[i]);
                }
            }
        }
    }

    binding::LuaEnv env_;
};

TEST_F(ThirdEventTest, ScriptCallsSendTheirRecordOrLogWhyNot) {
    RunScriptCases();
}

TEST_F(ThirdEventTest, TextsAreTheSameUnderACommaLocale) {
    // The locale takes ownership of the facet, so nothing deletes it here. The combined locale has
    // no name and so need not change the C library's locale, which is set separately below.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // The C library's own comma locale as well, where the host has one.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    RunScriptCases();
    // Both settings belong to the whole process, so leaving either in place would change number
    // formatting in tests that run later.
    std::setlocale(LC_NUMERIC, before.c_str());
    std::locale::global(previous);
}

TEST_F(ThirdEventTest, TheReplyReachesScriptSubscribersOnTheNextFrame) {
    StandIn().SetReply("Event_dataUpload", standin::Reply(0, std::string("ok")));
    bus_.Listen("Event_dataUploadCallback");
    FirebaseEventLogForLua::TrackEvent("open");
    // The reply waits for a frame: nothing may be raised while TrackEvent is still running.
    EXPECT_TRUE(bus_.Events().empty());
    RunFrame();
    EXPECT_EQ((std::vector<std::string>{R"({"statusCode":0,"data":"ok","message":null})"}),
              bus_.TextsOf("Event_dataUploadCallback"));
}

TEST_F(ThirdEventTest, ClientCallersSendDecimalsAndMapsAsTheScriptsDo) {
    QVFramework::JsonDictionary args;
    args.Set("level", 7);
    args.Set("zone", "north");
    // Decimal takes the unscaled digits and the scale, so (199, 2) is 1.99 and is sent as 199.00;
    // (1250, 2) is 12.50 and is sent as 1250.00.
    FacebookEventLog::LogPurchase(engine::Decimal(199, 2), "USD");
    FacebookEventLog::LogPurchase(engine::Decimal(1250, 2), "EUR", args);
    // An empty dictionary still counts as given and is sent as params "{}", unlike the first
    // purchase, which passes none and has no "params" key. For Facebook a map travels as JSON text
    // inside a string; TrackEvent sends it as the event_value object itself.
    FacebookEventLog::LogEvent("sum", engine::Decimal(2, 0), QVFramework::JsonDictionary());
    AppflyerEventLog::TrackEvent("map", args);
    FirebaseEventLog::TrackEvent("key");
    EXPECT_EQ(
        (std::vector<std::string>{
            R"({"plugins":["facebook"],"type":202,"event_key":"","event_value":{"price":199.00,"currency":"USD"}})",
            R"({"plugins":["facebook"],"type":202,"event_key":"","event_value":{"price":1250.00,"currency":"EUR","params":"{\"level\":7,\"zone\":\"north\"}"}})",
            R"({"plugins":["facebook"],"type":203,"event_key":"sum","event_value":{"amount":2,"params":"{}"}})",
            R"({"plugins":["appsflyer"],"type":201,"event_key":"map","event_value":{"level":7,"zone":"north"}})",
            R"({"plugins":["firebase"],"type":204,"event_key":"key","event_value":{}})"}),
        Sent());
}

TEST_F(ThirdEventTest, AFailedNativeCallIsLoggedAndNothingReachesTheCaller) {
    StandIn().SetReply("Event_dataUpload",
                       standin::Reply::Throwing({"java.lang.IllegalStateException", "gone"}));
    // A script or client caller must not have to catch native exceptions from analytics, so the
    // failure may appear only in the log.
    EXPECT_NO_THROW(FacebookEventLogForLua::LogPurchase("1", "USD", std::nullopt));
    const std::vector<std::string> errors = Errors();
    ASSERT_EQ(2u, errors.size());
    EXPECT_EQ("Track purchase failed", errors[0]);
    // The second line carries the exception's text; only its message is looked for, so the wording
    // around it may change.
    EXPECT_NE(std::string::npos, errors[1].find("gone")) << errors[1];
}

TEST_F(ThirdEventTest, TheOlderPathSendsNothing) {
    QVFramework::JsonDictionary args;
    args.Set("k", "v");
    ThirdEventLogUtil::SendEvent(AppflyerEventLog::ThirdPlatformId, "e", args);
    ThirdEventLogUtil::SendEvent(FacebookEventLog::ThirdPlatformId, "e");
    ThirdEventLogUtil::SendEvent(FirebaseEventLog::ThirdPlatformId, "e", engine::Decimal(5, 1), args);
    ThirdEventLogUtil::PurchaseEvent(FacebookEventLog::ThirdPlatformId, engine::Decimal(199, 2), "USD", args);
    // Calls() covers every native method, not just callFuncWithCallback, so these overloads must
    // not reach the SDK by another entry either. The error count shows that they do nothing
    // quietly instead of failing.
    EXPECT_TRUE(StandIn().Calls().empty());
    EXPECT_EQ(0u, log_.Count(engine::LogType::Error));
}

}  // namespace
}  // namespace QV::NativeCore
