// The HTTPS DNS resolvers, their enciphered cache files and the resolution chain. Replies come from a
// scripted HTTP helper installed in QVUtility::Http; cache files live in a temporary folder.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/content/Application.h"
#include "engine/content/AtomicFile.h"
#include "engine/core/Log.h"
#include "frame/util/QVUtilityHttp.h"
#include "net/client/NetReportSink.h"
#include "net/dns/DnsCacheData.h"
#include "net/dns/DnsManager.h"
#include "net/dns/DnsSettings.h"
#include "net/dns/GoogleHttpDns.h"
#include "net/dns/RedactedText.h"
#include "net/dns/TencentApiHttpsDns.h"
#include "net/tests/client/CapturingReportSink.h"
#include "net/wire/WNetTime.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::Dns {
namespace {

using QVFramework::QVUtility;
// Nine digits, the length the settings accept. The value is searched for in reports, where it must
// not appear.
constexpr char kToken[] = "424242424";
// The fake clock is set to this time and stands still, so a test can compute an expiry and compare
// it for equality with the one in a file.
constexpr double kNowSeconds = 1.75e9;

// Answers every request at once, on the calling thread, with the reply scripted for it.
class ScriptedHttp final : public QVUtility::IHttpHelper {
  public:
    // In these tests code 0 goes with a body, and -1 goes with an error text.
    struct Reply {
        int code = 0;
        std::string body;
        std::string error;
    };
    // Until a test sets its own script each request fails, so a forgotten script shows up as a
    // failed reply.
    std::function<Reply(const std::string& url)> answer = [](const std::string&) {
        return Reply{-1, "", "down"};
    };

    // The callback runs before this method returns, so the sender gets its reply while still
    // inside the call. The lock covers only the list of URLs: the script and the callback run
    // without it and could call Urls() or send again without a deadlock.
    Request SendRequest(QVFramework::HTTPMethods, const std::string& url, std::optional<Header>,
                        const std::string&, Callback callback, bool) override {
        {
            std::lock_guard lock(mutex_);
            urls_.push_back(url);
        }
        const Reply reply = answer(url);
        if (callback) callback(reply.code, reply.body, reply.error);
        // The caller gets a non-null handle although the request is already finished.
        return std::make_shared<int>(0);
    }
    // Returns a copy made under the lock, because requests can be recorded from worker threads.
    std::vector<std::string> Urls() const {
        std::lock_guard lock(mutex_);
        return urls_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> urls_;
};

// The settings, the HTTP helper and the report sink all belong to the process. Each test therefore
// installs its own in SetUp and removes them in TearDown.
class DnsTest : public testing::Test {
  protected:
    void SetUp() override {
        // The last two values are the DES key and IV. Tests pass the same pair to DesEncrypt when
        // they prepare a cache file that the resolvers must be able to decipher.
        DnsSettings::Set({"doh.test:8443", "127.0.0.9:9443", kToken, "12345678", "87654321"});
        QVUtility::Http::SetHttpHelper(http_);
        WNet::NetReportSink::Install(sink_);
    }
    void TearDown() override {
        QVUtility::Http::SetHttpHelper(nullptr);
        WNet::NetReportSink::Install(nullptr);
        DnsSettings::Clear();
    }

    // Resolves off the main thread, as an HTTP layer would.
    template <typename Resolver>
    std::optional<std::vector<std::string>> ResolveOnWorker(Resolver& resolver, const std::string& host,
                                                            std::int64_t* ttl) {
        // The worker writes both the result and the caller's TTL, and they are read only after the
        // join, so no lock is needed.
        std::optional<std::vector<std::string>> result;
        std::thread worker([&] { result = resolver.ResolveAddresses(host, *ttl); });
        worker.join();
        return result;
    }
    template <typename Resolver>
    std::shared_ptr<Resolver> Make() {
        // The calling thread is named as the main thread. A direct ResolveAddresses call in a test
        // is then a main-thread call, and one through ResolveOnWorker is not.
        return std::make_shared<Resolver>(folder_, std::this_thread::get_id());
    }
    // A failure is recorded without ending the test, and empty data comes back. A lookup with at()
    // then throws instead of an empty optional being dereferenced.
    DnsCacheData ReadFile(const std::string& name) {
        std::string error;
        const std::optional<std::string> text = DnsCacheData::Decrypt(folder_ / name, &error);
        EXPECT_TRUE(text) << error;
        std::optional<DnsCacheData> data = text ? DnsCacheData::FromJson(*text) : std::nullopt;
        EXPECT_TRUE(data);
        return data ? *data : DnsCacheData();
    }
    // Replaces the whole file by a cache with this one host. Callers choose the expiry, in ticks,
    // to make the entry stale.
    void WriteEntry(const std::string& file, const std::string& host, std::int64_t expireTime,
                    std::vector<std::string> addresses) {
        DnsCacheData data;
        // The last field, the parsed addresses, is left empty, since it is filled from the address
        // texts when the file is read.
        data.CacheDataItems[host] = {host, expireTime, std::move(addresses), {}};
        std::string error;
        ASSERT_TRUE(DnsCacheData::EncryptSave(data.ToJson(), folder_ / file, &error)) << error;
    }

    WNet::WNetFakeClock clock_{0.0, kNowSeconds};
    testsupport::TempFolder temp_;
    // Must stay after temp_, whose path it is built from. As the folder does not exist at first,
    // saving a cache has to create it.
    const std::filesystem::path folder_ = temp_.Path() / "dns";  // absent until a cache is saved there
    // The test keeps its own pointer, so it can change the script after the helper has been
    // installed.
    std::shared_ptr<ScriptedHttp> http_ = std::make_shared<ScriptedHttp>();
    std::shared_ptr<qvtest::CapturingReportSink> sink_ = std::make_shared<qvtest::CapturingReportSink>();
};

TEST_F(DnsTest, CacheFileIsDesCbcOfTheJsonUnderTheConfiguredKey) {
    // Known answer: DES-CBC, PKCS#7, key "12345678", IV "87654321".
    const std::optional<std::string> sealed =
        DnsCacheData::DesEncrypt("hello dns cache", "12345678", "87654321");
    // A fixed expected result checks the cipher itself. A round trip alone would also pass if
    // enciphering and deciphering were wrong in the same way.
    ASSERT_TRUE(sealed);
    // The length is given because the cipher text contains zero bytes, which would end a plain C
    // string early. The 15 bytes of text take one byte of padding, which makes 16.
    EXPECT_EQ(std::string("\x3f\x00\xd0\x87\x3b\xe3\x00\x5c\x54\x6e\x43\x0f\xb3\xb1\x65\xcb", 16), *sealed);

    DnsCacheData data;
    data.CacheDataItems["game.test"] = {
        "game.test", 638'000'000'000'000'000, {"10.0.0.1", "alias.test", "::1"}, {}};
    std::string error;
    ASSERT_TRUE(DnsCacheData::EncryptSave(data.ToJson(), folder_ / "googleDns.json", &error)) << error;
    // This reads the raw bytes, unlike the fixture's ReadFile, and shows that the host name does
    // not stand in the file in the clear.
    EXPECT_EQ(std::string::npos, engine::ReadFile(folder_ / "googleDns.json")->find("game.test"));
    const DnsCacheDataItem item = ReadFile("googleDns.json").CacheDataItems.at("game.test");
    EXPECT_EQ(638'000'000'000'000'000, item.expireTime);
    EXPECT_EQ((std::vector<std::string>{"10.0.0.1", "alias.test", "::1"}), item.addresses);
    EXPECT_EQ((std::vector<std::string>{"10.0.0.1", "::1"}), item.ipAddresses);  // parseable ones only
}

// A reply is a list of address and TTL pairs, with a semicolon between pairs and a comma inside
// them. The smallest TTL rules all the addresses: 300 and 60 give 60. An address without a TTL is
// kept but does not count, so the second case gives 120.
TEST_F(DnsTest, TencentRepliesGiveAddressesAndTheSmallestTtl) {
    struct Case {
        std::string reply;
        std::optional<std::vector<std::string>> addresses;  // none: the resolution gives nothing
        std::int64_t ttl;
    };
    const Case cases[] = {
        {"10.0.0.1,300;10.0.0.2,60", std::vector<std::string>{"10.0.0.1", "10.0.0.2"}, 60},
        {"10.0.0.1;10.0.0.2,120", std::vector<std::string>{"10.0.0.1", "10.0.0.2"}, 120},
        // Beyond 32 bits (and beyond 64) the TTL is clamped, so the expiry stays in range.
        {"10.0.0.1,4294967296", std::vector<std::string>{"10.0.0.1"}, 2147483647},
        {"10.0.0.1,9223372036854775807", std::vector<std::string>{"10.0.0.1"}, 2147483647},
        {"10.0.0.1,99999999999999999999999", std::vector<std::string>{"10.0.0.1"}, 2147483647},
        {"10.0.0.1,-5", std::nullopt, 0},        // not a decimal number: the reply is not read
        {"10.0.0.1;10.0.0.2", std::nullopt, 0},  // no TTL: no expiry can be set
        {"0", std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // Removes what the previous case saved, so the addresses can come only from this case's
        // reply.
        std::filesystem::remove_all(folder_);
        http_->answer = [&](const std::string&) { return ScriptedHttp::Reply{0, c.reply, ""}; };
        auto resolver = Make<TencentApiHttpsDns>();
        // Starting from -1 shows that a resolution which gives nothing still sets the TTL, to 0.
        std::int64_t ttl = -1;
        EXPECT_EQ(c.addresses, ResolveOnWorker(*resolver, "game.test", &ttl));
        EXPECT_EQ(c.ttl, ttl);
        if (c.addresses) {
            // The TTL is in seconds and the expiry in ticks. A TTL of 60 must therefore be stored
            // as the present tick count plus 60 times the ticks in a second.
            EXPECT_EQ(DnsCacheData::UtcNowTicks() + c.ttl * DnsCacheData::kTicksPerSecond,
                      ReadFile("tencentDns.json").CacheDataItems.at("game.test").expireTime);
        }
    }
    ASSERT_FALSE(http_->Urls().empty());
    // The address with its port and the token come from the settings made in SetUp.
    EXPECT_EQ("https://127.0.0.9:9443/d?dn=game.test&token=424242424&ttl=1", http_->Urls().front());
    // The two resolvers wait for different times: 2 seconds for this one and 20 seconds for the
    // Google one.
    EXPECT_EQ(std::chrono::milliseconds(2000), Make<TencentApiHttpsDns>()->Wait());
    EXPECT_EQ(std::chrono::milliseconds(20000), Make<GoogleHttpDns>()->Wait());
}

// Each case starts with an expired entry in the cache. A good answer replaces it; otherwise the
// old addresses are still returned, with a TTL of 0, and the stored expiry stays as it was.
TEST_F(DnsTest, GoogleRepliesRefreshOrKeepTheOldEntry) {
    // One tick in the past is enough for the entry to count as expired, so a refresh is attempted.
    const std::int64_t expired = DnsCacheData::UtcNowTicks() - 1;
    struct Case {
        const char* what;
        ScriptedHttp::Reply reply;
        std::vector<std::string> addresses;
        std::int64_t ttl;
        std::int64_t expireTime;
    };
    // In the first case the smaller of 30 and 99 sets the expiry. A TTL beyond 32 bits makes this
    // resolver reject the answer, whereas the Tencent one clamps it.
    const Case cases[] = {
        {"status 0",
         {0, R"({"Status":0,"Answer":[{"TTL":30,"data":"10.9.9.9"},{"TTL":99,"data":"10.9.9.8"}]})", ""},
         {"10.9.9.9", "10.9.9.8"},
         30,
         DnsCacheData::UtcNowTicks() + 30 * DnsCacheData::kTicksPerSecond},
        {"status 2", {0, R"({"Status":2})", ""}, {"10.1.1.1"}, 0, expired},
        {"no answers", {0, R"({"Status":0})", ""}, {"10.1.1.1"}, 0, expired},
        {"failed refresh", {-1, "", "timed out"}, {"10.1.1.1"}, 0, expired},
        {"nested too deep", {0, std::string(2'000'000, '['), ""}, {"10.1.1.1"}, 0, expired},
        {"TTL beyond 32 bits",
         {0, R"({"Status":0,"Answer":[{"TTL":4294967296,"data":"10.9.9.9"}]})", ""},
         {"10.1.1.1"},
         0,
         expired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The entry is written anew each time, because the successful case overwrites it.
        WriteEntry("googleDns.json", "game.test", expired, {"10.1.1.1"});
        http_->answer = [&](const std::string&) { return c.reply; };
        auto resolver = Make<GoogleHttpDns>();
        std::int64_t ttl = -1;
        EXPECT_EQ(c.addresses, ResolveOnWorker(*resolver, "game.test", &ttl));
        EXPECT_EQ(c.ttl, ttl);
        // Reading the file back shows that a failed refresh did not lengthen the life of the stale
        // entry.
        EXPECT_EQ(c.expireTime, ReadFile("googleDns.json").CacheDataItems.at("game.test").expireTime);
    }
    EXPECT_EQ("https://doh.test:8443/resolve?name=game.test", http_->Urls().front());
}

TEST_F(DnsTest, UnreadableCacheCountsAsEmptyAndIsRewritten) {
    // The plain text is a valid empty cache, but it is enciphered under a different key and IV
    // from those in the settings.
    const std::string wrongKey =
        *DnsCacheData::DesEncrypt(R"({"CacheDataItems":{}})", "00000000", "00000000");
    // The key is right here, so deciphering works and it is the JSON parse that must refuse the
    // nesting.
    const std::string nested = *DnsCacheData::DesEncrypt(std::string(2'000'000, '['), "12345678", "87654321");
    for (const std::string& content : {std::string("not a cipher text"), wrongKey, nested}) {
        // The folder is absent in the first round; in later rounds this call changes nothing.
        std::filesystem::create_directories(folder_);
        ASSERT_TRUE(engine::WriteFileAtomic(folder_ / "tencentDns.json", content));
        http_->answer = [](const std::string&) { return ScriptedHttp::Reply{0, "10.2.2.2,60", ""}; };
        auto resolver = Make<TencentApiHttpsDns>();
        std::int64_t ttl = 0;
        EXPECT_EQ(std::vector<std::string>{"10.2.2.2"}, ResolveOnWorker(*resolver, "game.test", &ttl));
        // The file can now be deciphered and read, so the new answer has replaced the unreadable
        // content.
        EXPECT_EQ(std::vector<std::string>{"10.2.2.2"},
                  ReadFile("tencentDns.json").CacheDataItems.at("game.test").addresses);
    }
}

TEST_F(DnsTest, OnTheMainThreadOnlyTheCacheAnswers) {
    // The entry has expired, yet it must be returned: on the main thread a stale address is
    // preferred to a request that would block.
    WriteEntry("googleDns.json", "game.test", DnsCacheData::UtcNowTicks() - 1, {"10.3.3.3"});
    // The capture has to exist before the resolution, or the message would be missed.
    engine::LogCapture capture;
    auto resolver = Make<GoogleHttpDns>();  // made with this thread as the main thread
    std::int64_t ttl = -1;
    // Called directly and not through the worker, which is what makes this a main-thread
    // resolution.
    EXPECT_EQ(std::vector<std::string>{"10.3.3.3"}, resolver->ResolveAddresses("game.test", ttl));
    EXPECT_TRUE(http_->Urls().empty());
    EXPECT_TRUE(capture.Contains("no refresh on the main thread"));
}

TEST_F(DnsTest, BothResolversSkipTheDohHostAndAnswerLiteralsThemselves) {
    auto google = Make<GoogleHttpDns>();
    auto tencent = Make<TencentApiHttpsDns>();
    // The setting is "doh.test:8443", so the host is compared without its port.
    EXPECT_TRUE(google->IgnoreHostName("doh.test"));
    // The Tencent resolver skips this host as well, although its own requests go to another
    // address.
    EXPECT_TRUE(tencent->IgnoreHostName("doh.test"));
    EXPECT_FALSE(tencent->IgnoreHostName("game.test"));
    std::int64_t ttl = -1;
    // A literal address is its own answer, so it needs neither the cache nor a request, even on
    // the main thread.
    EXPECT_EQ(std::vector<std::string>{"10.4.4.4"}, tencent->ResolveAddresses("10.4.4.4", ttl));
    // An & would start another parameter in the query. The call is made on a worker, where
    // requests are allowed, so the refusal comes from the name and not from the thread.
    EXPECT_EQ(std::nullopt, ResolveOnWorker(*tencent, "bad&host", &ttl));  // never put into a query
    EXPECT_TRUE(http_->Urls().empty());
}

// ---- the chain ----

class FakeResolver final : public IDnsResolver {
  public:
    // An empty address list stands for a resolver that finds nothing. The asked list is shared by
    // the fakes of a test, so it shows their order, and it must outlive them.
    FakeResolver(std::string name, std::vector<std::string> addresses, std::vector<std::string>* asked,
                 std::string ignored = {})
        : name_(std::move(name)),
          addresses_(std::move(addresses)),
          asked_(asked),
          ignored_(std::move(ignored)) {}
    std::optional<std::vector<std::string>> ResolveAddresses(const std::string& host,
                                                             std::int64_t& ttl) override {
        asked_->push_back(name_ + ":" + host);
        // Set even when no address follows. The value appears again, as text, in the success
        // record.
        ttl = 77;
        if (addresses_.empty()) return std::nullopt;
        return addresses_;
    }
    std::string ResolverName() const override { return name_; }
    bool IgnoreHostName(const std::string& host) const override { return host == ignored_; }

  private:
    std::string name_;
    std::vector<std::string> addresses_;
    std::vector<std::string>* asked_;
    std::string ignored_;
};

// The manager is a single object for the whole process, so the resolver list that one test sets
// would still be there for the next.
class DnsManagerTest : public DnsTest {
  protected:
    void SetUp() override {
        DnsTest::SetUp();
        // The lookup writes to the same list as the fake resolvers, with its own prefix, so one
        // comparison covers the order of the whole chain.
        manager_.SetPlatformLookup([this](const std::string& host) {
            asked_.push_back("platform:" + host);
            // The error text holds a URL with the token in its query, so a test can check that the
            // report leaves the token out.
            if (host == "broken.test")
                throw std::runtime_error("lookup of https://x/d?dn=a&token=424242424 failed");
            return std::vector<std::string>{"10.0.0.100"};
        });
    }
    void TearDown() override {
        // Puts the standard resolvers back, which drops the fakes that point into this fixture's
        // asked_ list before the fixture is destroyed.
        manager_.Init(DnsArea::Global);
        DnsTest::TearDown();
    }
    // Connects to `good` only; records every attempt.
    DnsManager::ConnectTask Task(std::string good) {
        // The good address is captured by value, because the task is called after Task has
        // returned. A task answers with the address it connected to, or with an empty string if
        // none worked.
        return [this, good](const std::vector<std::string>& addresses, int port) {
            std::string tried;
            for (const std::string& a : addresses) tried += a + " ";
            attempts_.push_back(tried + std::to_string(port));
            for (const std::string& a : addresses)
                if (a == good) return a;
            return std::string();
        };
    }
    std::vector<std::string> Names(const std::vector<qvtest::CapturingReportSink::Report>& reports) const {
        std::vector<std::string> names;
        // The fourth part of a report is left out here and checked in tests of its own.
        for (const auto& [kind, type, name, extra] : reports) names.push_back(kind + " " + type + " " + name);
        return names;
    }

    DnsManager& manager_ = DnsManager::Instance();
    std::vector<std::string> asked_;
    std::vector<std::string> attempts_;
};

TEST_F(DnsManagerTest, InstanceIsTheHttpDnsHookAndAreasChooseTheList) {
    ASSERT_TRUE(QVUtility::Http::GetDnsResolver());
    // Calling through the hook with a literal address shows that it leads to a working resolution
    // and not merely to a stored function.
    EXPECT_TRUE(QVUtility::Http::GetDnsResolver()("10.5.5.5", 80, Task("10.5.5.5")));
    const auto names = [&] {
        std::vector<std::string> list;
        for (const auto& resolver : manager_.Resolvers()) list.push_back(resolver->ResolverName());
        return list;
    };
    // Init replaces the list instead of adding to it: two resolvers after this call, one after the
    // next.
    manager_.Init(DnsArea::Global);
    EXPECT_EQ((std::vector<std::string>{"GoogleHttpDns", "TencentApiHttpsDns"}), names());
    manager_.Init(DnsArea::ChinaMainland);
    EXPECT_EQ((std::vector<std::string>{"TencentApiHttpsDns"}), names());
}

TEST_F(DnsManagerTest, ChainAsksThePlatformThenEachResolverInOrder) {
    struct Case {
        const char* what;
        std::string host;
        std::string good;  // the address the connect succeeds on
        bool result;
        std::vector<std::string> asked;
        std::vector<std::string> reports;
    };
    // A literal goes straight to the task and nobody is asked. An ignored host stops after the
    // platform without a report, and a lookup that throws ends the resolution before the resolvers
    // get a turn.
    const Case cases[] = {
        {"IPv4 literal", "10.6.6.6", "10.6.6.6", true, {}, {}},
        {"platform", "game.test", "10.0.0.100", true, {"platform:game.test"}, {}},
        {"second resolver",
         "game.test",
         "10.0.0.2",
         true,
         {"platform:game.test", "first:game.test", "second:game.test"},
         {"info DNS ReportDnsSuccess", "info DNS ReportHttpConnectSuccess"}},
        {"connect fails",
         "game.test",
         "none",
         false,
         {"platform:game.test", "first:game.test", "second:game.test"},
         {"info DNS ReportDnsSuccess", "error DNS ReportDnsError"}},
        {"ignored host", "doh.test", "10.0.0.2", false, {"platform:doh.test"}, {}},
        {"lookup fails",
         "broken.test",
         "10.0.0.2",
         false,
         {"platform:broken.test"},
         {"error DNS ReportDnsError"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        asked_.clear();
        // A new sink for each case keeps the reports of earlier cases out of the comparison.
        sink_ = std::make_shared<qvtest::CapturingReportSink>();
        WNet::NetReportSink::Install(sink_);
        // The position in the list is the order of asking. "first" has no addresses, so the chain
        // has to go on past it.
        manager_.SetResolvers(
            {std::make_shared<FakeResolver>("first", std::vector<std::string>{}, &asked_, "doh.test"),
             std::make_shared<FakeResolver>("second", std::vector<std::string>{"10.0.0.2"}, &asked_,
                                            "doh.test"),
             std::make_shared<FakeResolver>("third", std::vector<std::string>{"10.0.0.3"}, &asked_,
                                            "doh.test")});
        EXPECT_EQ(c.result, manager_.ResolveAddress(c.host, 8080, Task(c.good)));
        EXPECT_EQ(c.asked, asked_);
        EXPECT_EQ(c.reports, Names(sink_->Reports()));
    }
    // These are the reports of the last case, whose lookup error contained the token.
    const auto& last = sink_->Reports();
    ASSERT_EQ(1u, last.size());
    EXPECT_EQ(std::string::npos, std::get<3>(last[0]).find(kToken));
}

TEST_F(DnsManagerTest, RecordsCarryTheResolutionAndTheFailureReason) {
    manager_.SetResolvers(
        {std::make_shared<FakeResolver>("second", std::vector<std::string>{"10.0.0.2"}, &asked_)});
    // No address matches "none", so both the platform's address and the resolver's are tried and
    // fail. This leaves one record for the resolution and one for the failed connect.
    manager_.ResolveAddress("game.test", 443, Task("none"));
    const auto reports = sink_->Reports();
    ASSERT_EQ(2u, reports.size());
    const std::string& success = std::get<3>(reports[0]);
    // A position of 0 means the record begins with this text. The value of resolve_time is not
    // pinned, so the rest of the record is compared separately.
    EXPECT_EQ(0u, success.find(R"({"domain":"game.test","resolve_time":)")) << success;
    EXPECT_NE(std::string::npos,
              success.find(R"("extra":"","answer":"","resolve_type":"second","ttl":"77"})"));
    const std::string& failure = std::get<3>(reports[1]);
    // The address is empty because the task returned no address it had connected to.
    EXPECT_NE(std::string::npos, failure.find(R"("connect_ip":"",)")) << failure;
    EXPECT_NE(std::string::npos, failure.find(R"("extra":"result is null,so ConnectFail")")) << failure;
    // Only the first attempt is compared: the platform's address, with the port passed on
    // unchanged.
    EXPECT_EQ(std::vector<std::string>{"10.0.0.100 443"},
              std::vector<std::string>(attempts_.begin(), attempts_.begin() + 1));
}

TEST_F(DnsManagerTest, FailureTextsAreCutToFourKibibytesWithTheirLength) {
    // One mebibyte of text is 1048576 bytes, and 4096 of them are kept before the note on the full
    // length.
    const std::string cut = std::string(4096, 'x') + " ... (1048576 bytes in all)";
    // Without resolvers, what is reported can come only from the lookup or the task.
    manager_.SetResolvers({});
    manager_.SetPlatformLookup([](const std::string&) -> std::vector<std::string> {
        throw std::runtime_error(std::string(1 << 20, 'x'));
    });
    EXPECT_FALSE(manager_.ResolveAddress("game.test", 443, Task("none")));
    // The lookup works now, so the next failure comes from the task, which reports under a
    // different name.
    manager_.SetPlatformLookup([](const std::string&) { return std::vector<std::string>{"10.0.0.100"}; });
    EXPECT_FALSE(
        manager_.ResolveAddress("game.test", 443, [](const std::vector<std::string>&, int) -> std::string {
            throw std::runtime_error(std::string(1 << 20, 'x'));
        }));
    const auto reports = sink_->Reports();
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ("ReportDnsError", std::get<2>(reports[0]));
    // The cut applies to the exception's text alone. The words before it come on top of the 4096
    // bytes and are not counted in the stated length.
    EXPECT_EQ("DNS parse domainName game.test error : " + cut, std::get<3>(reports[0]));
    EXPECT_EQ("ReportHttpConnectError", std::get<2>(reports[1]));
    EXPECT_EQ(cut, std::get<3>(reports[1]));
}

TEST_F(DnsManagerTest, NoTaskIsReportedAndRefused) {
    try {
        manager_.ResolveAddress("game.test", 80, nullptr);
        // Unlike FAIL, this does not leave the test, so the check of the reports below still runs.
        ADD_FAILURE() << "a resolution without a task must be refused";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("Address task is null", e.what());
    }
    // The trailing space comes from Names, which puts one before the name, and this report's name
    // is empty.
    EXPECT_EQ(std::vector<std::string>{"error DNS "}, Names(sink_->Reports()));
}

TEST(DnsSettingsTest, LoadTakesWellFormedValuesAndNamesTheBadOne) {
    std::string error;
    const auto package = engine::Package::Open(QV_SAMPLE_PACKAGE_DIR, &error);
    ASSERT_TRUE(package) << error;
    ASSERT_TRUE(DnsSettings::Load(package->Settings(), &error)) << error;
    // Only the lengths are checked here, so the sample package can change its values without
    // breaking the test.
    EXPECT_EQ(8u, DnsSettings::Current().desKey.size());
    EXPECT_EQ(9u, DnsSettings::Current().tencentToken.size());

    struct Case {
        const char* json;
        const char* named;
    };
    // Each case spoils a single setting, and the error must name it. "12345678a" has the right
    // length but is not all digits, "abcdefgh" is refused although it has eight characters, and
    // the last case gives a number where text is required.
    const Case cases[] = {
        {R"({"dns.tencentToken":"12345678"})", "dns.tencentToken"},  // 8 digits
        {R"({"dns.tencentToken":"12345678a"})", "dns.tencentToken"},
        {R"({"dns.desKey":"1234567"})", "dns.desKey"},
        {R"({"dns.desIv":"abcdefgh"})", "dns.desIv"},
        {R"({"dns.tencentAddress":"httpdns.test"})", "dns.tencentAddress"},  // must be an address
        {R"({"dns.googleHost":"doh.test/x?y"})", "dns.googleHost"},
        {R"({"dns.desKey":12345678})", "dns.desKey"},
    };
    // Kept from the package load above. If a refused load changed it, the comparison in the loop
    // would fail.
    const std::string token = DnsSettings::Current().tencentToken;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto settings = engine::PackageSettings::FromJson(c.json, &error);
        ASSERT_TRUE(settings) << error;
        EXPECT_FALSE(DnsSettings::Load(*settings, &error));
        EXPECT_NE(std::string::npos, error.find(c.named)) << error;
        EXPECT_EQ(token, DnsSettings::Current().tencentToken);  // nothing changed
    }
    // A load that gives just this one setting is accepted. An IPv6 address with a port needs the
    // brackets, and HostOf removes both the brackets and the port.
    const auto bracketed =
        engine::PackageSettings::FromJson(R"({"dns.tencentAddress":"[::1]:9443"})", &error);
    ASSERT_TRUE(bracketed) << error;
    EXPECT_TRUE(DnsSettings::Load(*bracketed, &error)) << error;
    EXPECT_EQ("::1", DnsSettings::HostOf(DnsSettings::Current().tencentAddress));
    // The settings were loaded for the whole process, so they are cleared for the tests that
    // follow.
    DnsSettings::Clear();
}

TEST(RedactedTextTest, QueryStringsAreDropped) {
    // Everything from after the question mark up to the next space is replaced by an ellipsis,
    // here in its UTF-8 bytes. The words after the URL are kept, so the reason for the failure can
    // still be read.
    EXPECT_EQ("GET https://1.2.3.4/d?\xE2\x80\xA6 failed: timeout",
              StripQueryStrings("GET https://1.2.3.4/d?dn=a&token=424242424&ttl=1 failed: timeout"));
    EXPECT_EQ("no query here", StripQueryStrings("no query here"));
}

}  // namespace
}  // namespace QV::Dns
