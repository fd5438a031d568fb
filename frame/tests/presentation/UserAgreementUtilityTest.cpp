/*
 * Sends agreement checks to a loopback server and verifies what each reply does to the stored tag
 * and the show-agreement flag. A check goes out as a HEAD request carrying the stored tag, and its
 * outcome takes effect on the main thread while the player runs frames, so each block calls
 * FinishChecks before it reads results. The blocks share one preferences file and build on each
 * other: the tag left by one is the starting value of a later one.
 */
#include "frame/presentation/UserAgreementUtility.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "frame/log/QVLog.h"
#include "frame/root/Stagework.h"
#include "frame/tests/FreshProcess.h"
#include "tools/testsupport/LocalHttpServer.h"
#include "tools/testsupport/TempFolder.h"

namespace QV {
namespace {

using namespace std::chrono_literals;

// The agreement page on a loopback server that gives every request the same reply.
class AgreementPage {
  public:
    // The reply is captured by value because the handler keeps answering after the constructor's
    // argument is gone.
    explicit AgreementPage(testsupport::HttpReply reply)
        : server_([reply](const testsupport::HttpExchange&) { return reply; }) {}

    std::string Url() const { return server_.Url("/agreement.html"); }
    std::vector<testsupport::HttpExchange> Requests() const { return server_.Exchanges(); }

  private:
    testsupport::LocalHttpServer server_;
};

// Runs frames until every check sent was handled on the main thread; the bound only guards against a hang.
void FinishChecks(engine::Player& player) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (UserAgreementUtility::PendingChecks() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        player.RunFrame(0.02);
    }
    ASSERT_EQ(0, UserAgreementUtility::PendingChecks());
}

// Keeps a header that was sent empty ("") apart from one that was not sent at all ("<absent>").
std::string Header(const testsupport::HttpExchange& request, std::string_view name) {
    const std::string* value = request.Header(name);
    return value != nullptr ? *value : "<absent>";
}

void OpenPrefs(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    engine::Prefs::Open(dir / "prefs.json");
    engine::Prefs::DeleteAll();
}

TEST(UserAgreementUtilityTest, HeadCarriesTheStoredTagAndOutcomesChangeOnlyWhatTheyShould) {
    test::InFreshProcess([] {
        testsupport::TempFolder folder;
        const auto dir = folder.Path();
        OpenPrefs(dir);
        QVLog::SetLogType(3);
        engine::Player player;
        ASSERT_NE(nullptr, QVFramework::Stagework::Instance());
        engine::LogCapture log;

        {  // 304 with no tag stored: the header goes out empty, nothing changes
            // The reply does carry a tag and the show flag is set, so the unchanged preferences
            // show that the 304 status decides. The preference key is the name and the language
            // joined by an underscore, here agree_en.
            AgreementPage server({304, {{"ETag", "\"v2\""}}, ""});
            UserAgreementUtility::CheckAgreementEtag(server.Url(), "agree", "en", true);
            FinishChecks(player);
            const auto requests = server.Requests();
            ASSERT_EQ(1u, requests.size());
            EXPECT_EQ("HEAD", requests[0].method);
            EXPECT_EQ("/agreement.html", requests[0].target);
            EXPECT_EQ(11u, requests[0].version);
            EXPECT_EQ("", Header(requests[0], "If-None-Match"));
            EXPECT_EQ("close", Header(requests[0], "Connection"));
            EXPECT_TRUE(log.Contains("[agreement]" + server.Url() + " is not changed"));
            EXPECT_FALSE(engine::Prefs::HasKey("agree_en"));
            EXPECT_EQ(0, UserAgreementUtility::GetNeedShowAgreement());
        }
        {  // 200 with a new tag and the show flag: stored at the next drain, flag raised and saved
            engine::Prefs::SetString("agree_zh", "\"v1\"");
            // Two spellings of the header are sent with different values. The first one is stored,
            // so the name is matched without regard to case and the later duplicate is ignored.
            AgreementPage server(
                {200, {{"Content-Type", "text/html"}, {"Etag", "\"v2\""}, {"ETag", "\"other\""}}, "12345"});
            UserAgreementUtility::CheckAgreementEtag(server.Url(), "agree", "zh", true);
            EXPECT_EQ("\"v1\"", engine::Prefs::GetString("agree_zh"));  // nothing before a drain
            FinishChecks(player);
            ASSERT_EQ(1u, server.Requests().size());
            EXPECT_EQ("\"v1\"", Header(server.Requests()[0], "If-None-Match"));
            EXPECT_EQ("\"v2\"", engine::Prefs::GetString("agree_zh"));
            EXPECT_TRUE(log.Contains("[agreement]open agreementUI next time"));
            // Loads the file again, so both values below come from disk and not from memory.
            ASSERT_TRUE(engine::Prefs::Open(dir / "prefs.json"));
            EXPECT_EQ(1, UserAgreementUtility::GetNeedShowAgreement());
            EXPECT_EQ("\"v2\"", engine::Prefs::GetString("agree_zh"));
        }
        {  // 200 without the flag: the tag only
            // The previous block raised the flag and logged the message, so both are cleared to
            // make their absence meaningful here.
            UserAgreementUtility::SetNeedShowAgreement(0);
            log.Clear();
            AgreementPage server({200, {{"ETag", "\"v3\""}}, ""});
            UserAgreementUtility::CheckAgreementEtag(server.Url(), "agree", "zh", false);
            FinishChecks(player);
            EXPECT_EQ("\"v3\"", engine::Prefs::GetString("agree_zh"));
            EXPECT_EQ(0, UserAgreementUtility::GetNeedShowAgreement());
            EXPECT_FALSE(log.Contains("open agreementUI"));
        }
        {  // 500, and a closed port: nothing
            // Both checks are outstanding together, and FinishChecks waits for the two of them. A
            // failed connection has to be counted as handled too, or the pending count would never
            // reach zero.
            AgreementPage server({500, {{"ETag", "\"v9\""}}, ""});
            UserAgreementUtility::CheckAgreementEtag(server.Url(), "agree", "zh", true);
            const std::string closedUrl =
                "http://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort()) + "/agreement.html";
            UserAgreementUtility::CheckAgreementEtag(closedUrl, "agree", "zh", true);
            FinishChecks(player);
            EXPECT_EQ("\"v3\"", engine::Prefs::GetString("agree_zh"));
            EXPECT_EQ(0, UserAgreementUtility::GetNeedShowAgreement());
        }
        {  // a tag with control characters is not stored, and a stored one is not sent back
            // The hex escape ends before z, which is not a hex digit, so the tag holds the single
            // control character 0x01 between a and z.
            AgreementPage server({200, {{"ETag", "\"a\x01z\""}}, ""});
            UserAgreementUtility::CheckAgreementEtag(server.Url(), "agree", "zh", false);
            FinishChecks(player);
            EXPECT_EQ("\"v3\"", engine::Prefs::GetString("agree_zh"));
            engine::Prefs::SetString("agree_fr", "bad\x7f");
            UserAgreementUtility::CheckAgreementEtag(server.Url(), "agree", "fr", false);
            FinishChecks(player);
            // The unusable stored tag does not stop the check: the second request is still sent,
            // with an empty If-None-Match.
            ASSERT_EQ(2u, server.Requests().size());
            EXPECT_EQ("", Header(server.Requests()[1], "If-None-Match"));
        }
    });
}

}  // namespace
}  // namespace QV
