#include "frame/presentation/UserAgreementUtility.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "frame/log/QVLog.h"
#include "frame/root/Stagework.h"
#include "frame/tests/FreshProcess.h"
#include "tools/testsupport/TempFolder.h"

namespace QV {
namespace {

using namespace std::chrono_literals;

// Answers every connection on 127.0.0.1 with one fixed reply and keeps the requests it got. Stops in its
// destructor.
class LoopbackHttpServer {
  public:
    explicit LoopbackHttpServer(std::string reply) : reply_(std::move(reply)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        EXPECT_EQ(0, ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address));
        EXPECT_EQ(0, ::listen(listener_, 4));
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackHttpServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/agreement.html"; }
    std::vector<std::string> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    void Serve() {
        while (!stopping_) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            ::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    std::string reply_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;  // guarded by mutex_
    std::thread thread_;
};

// Runs frames until every check sent was handled on the main thread; the bound only guards against a hang.
void FinishChecks(engine::Player& player) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (UserAgreementUtility::PendingChecks() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        player.RunFrame(0.02);
    }
    ASSERT_EQ(0, UserAgreementUtility::PendingChecks());
}

std::string Header(const std::string& request, const std::string& name) {
    const size_t at = request.find("\r\n" + name + ":");
    if (at == std::string::npos) return "<absent>";
    size_t start = at + 2 + name.size() + 1;
    while (start < request.size() && request[start] == ' ') ++start;
    return request.substr(start, request.find("\r\n", start) - start);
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
            LoopbackHttpServer server(
                "HTTP/1.1 304 Not Modified\r\nETag: \"v2\"\r\nContent-Length: 0\r\n\r\n");
            UserAgreementUtility::CheckAgreementEtag(server.Url(), "agree", "en", true);
            FinishChecks(player);
            const auto requests = server.Requests();
            ASSERT_EQ(1u, requests.size());
            EXPECT_EQ(0u, requests[0].rfind("HEAD /agreement.html HTTP/1.1\r\n", 0));
            EXPECT_EQ("", Header(requests[0], "If-None-Match"));
            EXPECT_EQ("close", Header(requests[0], "Connection"));
            EXPECT_TRUE(log.Contains("[agreement]" + server.Url() + " is not changed"));
            EXPECT_FALSE(engine::Prefs::HasKey("agree_en"));
            EXPECT_EQ(0, UserAgreementUtility::GetNeedShowAgreement());
        }
        {  // 200 with a new tag and the show flag: stored at the next drain, flag raised and saved
            engine::Prefs::SetString("agree_zh", "\"v1\"");
            LoopbackHttpServer server(
                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nEtag: \"v2\"\r\n"
                "ETag: \"other\"\r\nContent-Length: 5\r\n\r\n");
            UserAgreementUtility::CheckAgreementEtag(server.Url(), "agree", "zh", true);
            EXPECT_EQ("\"v1\"", engine::Prefs::GetString("agree_zh"));  // nothing before a drain
            FinishChecks(player);
            ASSERT_EQ(1u, server.Requests().size());
            EXPECT_EQ("\"v1\"", Header(server.Requests()[0], "If-None-Match"));
            EXPECT_EQ("\"v2\"", engine::Prefs::GetString("agree_zh"));
            EXPECT_TRUE(log.Contains("[agreement]open agreementUI next time"));
            ASSERT_TRUE(engine::Prefs::Open(dir / "prefs.json"));
            EXPECT_EQ(1, UserAgreementUtility::GetNeedShowAgreement());
            EXPECT_EQ("\"v2\"", engine::Prefs::GetString("agree_zh"));
        }
        {  // 200 without the flag: the tag only
            UserAgreementUtility::SetNeedShowAgreement(0);
            log.Clear();
            LoopbackHttpServer server("HTTP/1.1 200 OK\r\nETag: \"v3\"\r\nContent-Length: 0\r\n\r\n");
            UserAgreementUtility::CheckAgreementEtag(server.Url(), "agree", "zh", false);
            FinishChecks(player);
            EXPECT_EQ("\"v3\"", engine::Prefs::GetString("agree_zh"));
            EXPECT_EQ(0, UserAgreementUtility::GetNeedShowAgreement());
            EXPECT_FALSE(log.Contains("open agreementUI"));
        }
        {  // 500, and a closed port: nothing
            LoopbackHttpServer server(
                "HTTP/1.1 500 Internal Server Error\r\nETag: \"v9\"\r\nContent-Length: 0\r\n\r\n");
            UserAgreementUtility::CheckAgreementEtag(server.Url(), "agree", "zh", true);
            std::string closedUrl;
            {
                LoopbackHttpServer gone("");
                closedUrl = gone.Url();
            }
            UserAgreementUtility::CheckAgreementEtag(closedUrl, "agree", "zh", true);
            FinishChecks(player);
            EXPECT_EQ("\"v3\"", engine::Prefs::GetString("agree_zh"));
            EXPECT_EQ(0, UserAgreementUtility::GetNeedShowAgreement());
        }
        {  // a tag with control characters is not stored, and a stored one is not sent back
            LoopbackHttpServer server("HTTP/1.1 200 OK\r\nETag: \"a\x01z\"\r\nContent-Length: 0\r\n\r\n");
            UserAgreementUtility::CheckAgreementEtag(server.Url(), "agree", "zh", false);
            FinishChecks(player);
            EXPECT_EQ("\"v3\"", engine::Prefs::GetString("agree_zh"));
            engine::Prefs::SetString("agree_fr", "bad\x7f");
            UserAgreementUtility::CheckAgreementEtag(server.Url(), "agree", "fr", false);
            FinishChecks(player);
            ASSERT_EQ(2u, server.Requests().size());
            EXPECT_EQ("", Header(server.Requests()[1], "If-None-Match"));
        }
    });
}

}  // namespace
}  // namespace QV
