// The package update through its facade on the foundation root, driven frame by frame against the content
// peer, with the SDK's stand-in as the platform and the reports read back from the log client's store.
#include "download/apk/ApkDownload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "download/apk/ApkPackage.h"
#include "download/apk/ApkResourceUpdater.h"
#include "download/facade/WDownload.h"
#include "download/manager/DownloadManager.h"
#include "download/manager/IDownloadAgentHelper.h"
#include "download/tests/common/StoredReports.h"
#include "download/tests/resource/ResourceFixture.h"
#include "download/wrap_Download.h"
#include "engine/content/Application.h"
#include "engine/core/Player.h"
#include "engine/native/Internet.h"
#include "frame/root/Stagework.h"
#include "frame/root/StageworkEntry.h"
#include "frame/tests/FreshProcess.h"
#include "platform/standin/SdkStandIn.h"
#include "tools/contentserver/ContentPeer.h"
#include "tools/testsupport/TempFolder.h"

namespace QVFramework::Download {
namespace {

namespace fs = std::filesystem;
using standin::SdkStandIn;

// The mt19937 sequence is fixed by the C++ standard, so one size and seed give the same bytes, and
// therefore the same digest and stored name, in every process that asks.
std::string Bytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

// A file that cannot be opened reads as an empty string, so comparing the result with a non-empty
// package also fails when the file is missing.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The parent folders are made first because an ofstream does not create them. An existing file is
// replaced, not appended to.
void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The package's stored name for these bytes.
std::string StoredName(const std::string& bytes) {
    // The process id in the name keeps test processes that run side by side from overwriting each
    // other's scratch file.
    const fs::path scratch = fs::temp_directory_path() / ("apk-digest-" + std::to_string(::getpid()));
    Write(scratch, bytes);
    const std::optional<ApkPackage::Digest> digest = ApkPackage::FileDigest(scratch.string());
    fs::remove(scratch);
    // An empty string means that the digest could not be computed. The scratch file is already
    // removed by then in either case.
    return digest ? ApkPackage::FileName(*digest) : std::string();
}

// A client with the package update's facade, the peer serving "served/", and what the scripts heard.
struct PackageClient {
    // Declared first and so destroyed last: the report store and the peer's served folder both lie
    // under this path.
    testsupport::TempFolder folder;
    std::unique_ptr<test::StoredReports> reports;
    std::unique_ptr<contentserver::ContentPeer> peer;
    SdkStandIn standIn;
    engine::Player player;
    fs::path served;
    std::vector<int> states;  // the state of every snapshot with stateChanged
    std::vector<std::pair<bool, int>> completions;
    // The sizes are kept in two lists so that a test can tell which of the two questions was
    // asked, the plain one or the one for carrier data.
    std::vector<int64_t> confirms, carrierConfirms;
    int carrierChanges = 0;

    // The peer serves `package` as "game.apk".
    explicit PackageClient(const std::string& package, std::vector<contentserver::Fault> faults = {}) {
        reports = std::make_unique<test::StoredReports>(folder.Path());
        standIn.Install();
        served = folder.Path() / "served";
        fs::create_directories(served);
        Write(served / "game.apk", package);
        contentserver::Options options;
        // The prefix "p" maps to the served folder, which is why Url builds its addresses from
        // BaseUrl("p").
        options.prefixes = {{"p", served, 0}};
        options.faults = std::move(faults);
        peer = std::make_unique<contentserver::ContentPeer>(std::move(options));
        ApkPackage::SetAllowPlainHttp(true);  // the peer speaks plain http
        // Tests start on the local network and so get the plain confirmation. One that needs
        // carrier data sets it after constructing the client and before Start.
        engine::Internet::SetReachability(engine::InternetReachability::LocalAreaNetwork);
        Stagework::Instance();
        Subscribe();
    }
    // Kept apart from the constructor because a test that shuts the update down and starts it
    // again has to add its handlers a second time. The handlers capture this, so the client must
    // outlive the frames that call them.
    void Subscribe() {
        ApkDownload::AddOnDownloadUpdate([this](const DetailInfo& info) {
            // Snapshots also arrive while the state stays the same; recording those would bury the
            // transitions that the tests look at.
            if (info.stateChanged) states.push_back(info.state);
        });
        ApkDownload::AddOnDownloadCompleted(
            [this](bool ok, int code) { completions.emplace_back(ok, code); });
        ApkDownload::AddOnConfirmDownload([this](int64_t size) { confirms.push_back(size); });
        ApkDownload::AddOnConfirmDownloadInCarrier([this](int64_t size) { carrierConfirms.push_back(size); });
        ApkDownload::AddOnNetworkChangeToCarrier([this] { ++carrierChanges; });
    }
    std::string Url(const std::string& name) const { return peer->BaseUrl("p") + "/" + name; }
    // Only computes the path. The folder is not created here, and the space test depends on it
    // being absent.
    fs::path Cache() const { return fs::path(engine::Application::PersistentDataPath()) / "apkCache"; }
    // Returns what the facade answers, so false covers both a refused address and a run that
    // already exists. An empty space function means that the test supplies no figure for free
    // space.
    bool Start(const std::string& name, ApkDownload::AvailableSpace space = nullptr,
               const char* version = "3.10.250") {
        ApkDownload::RspVsn vsn;
        vsn.vsn = version;
        vsn.storeUrl = Url(name);
        return ApkDownload::StartUpdateApk(vsn, "qv", std::move(space), 2);
    }
    ApkDownloaderComponent& Component() {
        return *Stagework::Instance()->GetModule<ApkDownloaderComponent>();
    }
    // One frame advances the player by a thirtieth of a second, so 45 frames stand for 1.5 seconds
    // of game time.
    void Frame() { player.RunFrame(1.0 / 30); }
    bool Frames(const std::function<bool()>& done) {
        return test::Until(done, [&] { Frame(); });
    }
    // The count is a total since the client was built, because completions are not cleared between
    // runs. After a failure and a retry a test therefore passes 2; with 1 the wait would end at
    // once on the old failure.
    bool UntilCompleted(size_t count = 1) {
        const bool done = Frames([&] { return completions.size() >= count; });
        if (!done) ADD_FAILURE() << "no completion; states " << testing::PrintToString(states);
        return done;
    }
    // Either question ends the wait. The lists keep earlier entries, so a test that waits for a
    // second question has to clear them first.
    bool UntilConfirmation() {
        return Frames([&] { return !confirms.empty() || !carrierConfirms.empty(); });
    }
    // Requests of the method the peer has logged, once at least `total` requests are (it logs each as it
    // ends).
    size_t Requests(const std::string& method, size_t total = 0) const {
        // The default total of 0 asks for no particular number of requests and counts what is
        // logged so far. A timeout is recorded as a failure, but the count still goes on.
        EXPECT_TRUE(peer->WaitForLog(total, std::chrono::seconds(30)));
        const std::vector<contentserver::LogEntry> log = peer->Log();
        return static_cast<size_t>(
            std::count_if(log.begin(), log.end(), [&](const auto& e) { return e.method == method; }));
    }
    // Whether a request besides the one HEAD request has begun.
    bool Fetched() const { return peer->WaitForRequests(2, std::chrono::milliseconds(0)); }
    // Gives the extra text of each stored report of this type, so the size of the result also
    // shows how often the type was reported.
    std::vector<std::string> Reported(const std::string& type) {
        std::vector<std::string> fields;
        for (const test::StoredReport& r : reports->OfType(type)) fields.push_back(r.extra);
        return fields;
    }
    // The download layer's error records, in order.
    std::vector<std::string> Errors() {
        // Error records are picked by type and name from the rows stored under the Send strategy,
        // not through OfType as in Reported.
        std::vector<std::string> errors;
        for (const test::StoredReport& r : reports->Rows(QV::Log::LogSendStrategy::Send))
            if (r.type == "WDownload" && r.name == "Error") errors.push_back(r.extra);
        return errors;
    }
    // A call is listed whatever the platform answered, so installs that returned false count too.
    // The path is the call's first argument.
    std::vector<std::string> InstallCalls() const {
        std::vector<std::string> paths;
        for (const standin::CallRecord& call : standIn.Calls())
            if (call.target == SdkStandIn::kDownloadManagerClass && call.method == "apkInstallApk")
                paths.push_back(call.Text(0));
        return paths;
    }
};

TEST(ApkDownloadTest, AStoreAddressTheUpdateDoesNotTakeStartsNothing) {
    // The facade, the reachability and the handlers are static or global state, so each scenario
    // runs in a process of its own and starts from nothing.
    QV::test::InFreshProcess([] {
        PackageClient client("hello");
        // One address is empty, one is a working peer address that ends in .zip, and one ends in
        // .apk but is no address. Neither the ending nor the form is enough alone.
        for (const std::string& url : {std::string(), client.Url("game.zip"), std::string("not a url.apk")}) {
            ApkDownload::RspVsn vsn;
            vsn.vsn = "3.10.250";
            vsn.storeUrl = url;
            EXPECT_FALSE(ApkDownload::StartUpdateApk(vsn, "qv", nullptr, 2)) << url;
        }
        // A record with no field filled in is refused by return value, just like one with an empty
        // address.
        ApkDownload::RspVsn none;
        EXPECT_FALSE(ApkDownload::StartUpdateApk(none, "qv", nullptr, 2));
        // The frames give a run that was started by mistake the chance to change its state and
        // send a request before both are checked.
        for (int i = 0; i < 5; ++i) client.Frame();
        EXPECT_EQ(ApkDownloadState::Idle, client.Component().State());
        EXPECT_TRUE(client.peer->Log().empty());

        // The overload that takes text throws instead of returning false. The three inputs are no
        // JSON at all, an array where an object is needed, and an address that is not a string.
        for (const char* json : {"", "[1,2]", "{\"storeUrl\":5}"}) {
            try {
                ApkDownload::StartUpdateApk(std::string(json), "qv", nullptr, 2);
                ADD_FAILURE() << "no error for " << json;
            } catch (const std::invalid_argument& e) {
                // The message has to name the parameter, because script callers see only this
                // text.
                EXPECT_NE(std::string::npos, std::string(e.what()).find("vsnConfigJson")) << e.what();
            }
        }
    });
}

TEST(ApkDownloadTest, APackageIsOfferedFetchedOnlyOnceConfirmedVerifiedAndInstalled) {
    QV::test::InFreshProcess([] {
        PackageClient client("hello");
        const std::string stored = StoredName("hello");
        // This is the MD5 of "hello" in lowercase hex with .apk added. The literal pins the naming
        // rule itself; the other tests derive names through StoredName and would not notice a
        // change in it.
        ASSERT_EQ("5d41402abc4b2a76b9719d911017c592.apk", stored);
        // An older package and its partial go; this package's partial stays (and is resumed or replaced).
        Write(client.Cache() / "0123456789abcdef0123456789abcdef.apk", "old");
        Write(client.Cache() / "0123456789abcdef0123456789abcdef.apk.download", "old");
        // A subfolder in the cache shows that the clean-up removes old package files and leaves
        // folders alone.
        fs::create_directories(client.Cache() / "keep");

        // No package path exists yet, so the call fails before it reaches the platform. It leaves
        // the first of the two error records that are compared further down.
        EXPECT_FALSE(ApkDownload::InstallApk());
        ASSERT_TRUE(client.Start("game.apk"));
        // The version is reported with its third part set to 0: 3.10.250 becomes 3.10.0. The
        // reports below carry this shortened form.
        EXPECT_EQ("3.10.0", client.Component().ApkVersion());
        EXPECT_FALSE(client.Start("game.apk")) << "a second start while the run exists";
        ASSERT_TRUE(client.UntilConfirmation());
        // The question carries the number of bytes to fetch, here the five of "hello".
        EXPECT_EQ(std::vector<int64_t>{5}, client.confirms);
        EXPECT_TRUE(client.carrierConfirms.empty());
        // Without these frames the next check would pass simply because the run had no time to
        // fetch.
        for (int i = 0; i < 10; ++i) client.Frame();
        EXPECT_FALSE(client.Fetched()) << "nothing is fetched before the scripts confirm";
        EXPECT_FALSE(fs::exists(client.Cache() / "0123456789abcdef0123456789abcdef.apk"));
        EXPECT_FALSE(fs::exists(client.Cache() / "0123456789abcdef0123456789abcdef.apk.download"));
        EXPECT_TRUE(fs::is_directory(client.Cache() / "keep"));

        ApkDownload::ResumeDownload();
        ASSERT_TRUE(client.UntilCompleted());
        EXPECT_EQ((std::vector<std::pair<bool, int>>{{true, 0}}), client.completions);
        // Waiting for two logged requests matters because the peer logs a request when it ends,
        // which may be after the client has completed.
        EXPECT_EQ(1u, client.Requests("HEAD", 2));
        EXPECT_EQ(1u, client.Requests("GET", 2));
        const std::string path = (client.Cache() / stored).string();
        EXPECT_EQ(std::optional<std::string>(path), ApkDownload::ApkResourcePath());
        EXPECT_EQ("hello", Read(path));
        // Only the first and the last transition are pinned; what lies between them may vary
        // without failing the test.
        ASSERT_FALSE(client.states.empty());
        EXPECT_EQ(14, client.states.front());
        EXPECT_EQ(15, client.states.back()) << testing::PrintToString(client.states);

        EXPECT_FALSE(ApkDownload::InstallApk()) << "the fake answers false until scripted";
        ASSERT_TRUE(client.standIn.SetDownloadManagerAnswer("apkInstallApk", true));
        EXPECT_TRUE(ApkDownload::InstallApk());
        // Three installs were tried by now but two calls are recorded, since the first had no path
        // to hand over.
        const std::vector<std::string> installs = client.InstallCalls();
        ASSERT_EQ(2u, installs.size());
        EXPECT_EQ(path, installs[1]);
        // An exception from the platform must not reach the caller: it turns into a false result
        // and an error record made of the class name, a colon and the message.
        ASSERT_TRUE(client.standIn.SetDownloadManagerAnswer(
            "apkInstallApk", standin::Answer::Throwing({"java.lang.SecurityException", "no permission"})));
        EXPECT_FALSE(ApkDownload::InstallApk());
        // Comparing the whole list also shows that the install that was merely answered false left
        // no error record.
        EXPECT_EQ((std::vector<std::string>{
                      "Install apk with exception null or empty of apl resource path",
                      "Install apk with exception java.lang.SecurityException: no permission"}),
                  client.Errors());

        // The start report carries -1 as its size, although the package has five bytes, and a
        // total time of 0.
        const std::vector<std::string> starts = client.Reported("apk_download_start");
        ASSERT_EQ(1u, starts.size());
        const std::string host = "127.0.0.1";
        EXPECT_EQ(
            R"({"total_time":0,"total_size":-1,"apk_version":"3.10.0","url_protocol":"http","url_host":")" +
                host + R"(","url_host_ip":"","is_jump_store":0})",
            starts[0]);
        const std::vector<std::string> successes = client.Reported("apk_download_success");
        ASSERT_EQ(1u, successes.size());
        // The elapsed time differs from run to run, so the text is matched in two pieces around
        // that number.
        EXPECT_EQ(0u, successes[0].find(R"({"total_time":)")) << successes[0];
        EXPECT_NE(std::string::npos,
                  successes[0].find(R"(,"total_size":5,"apk_version":"3.10.0","url_protocol":"http",)"))
            << successes[0];

        // The version reported here is the one passed in, 3.11.0, and not the 3.10.0 of the
        // finished run.
        ApkDownload::OpenStoreUrl("https://store.test/game", "3.11.0");
        EXPECT_EQ(std::vector<std::string>{"https://store.test/game"}, engine::Application::OpenedURLs());
        EXPECT_EQ(
            std::vector<std::string>{R"({"store_url":"https://store.test/game","apk_version":"3.11.0"})"},
            client.Reported("click_jump_store"));
    });
}

TEST(ApkDownloadTest, HeadAnswersThatNameNoPackageEndTheRun) {
    using contentserver::Fault;
    // The code given to the handlers and the error type in the report are separate values. A
    // missing header completes with -4 but is reported as 13, while the 404 gives 1000 in both
    // places.
    struct Case {
        const char* name;
        std::vector<Fault> faults;
        std::pair<bool, int> completion;
        int errorType;
    };
    // The 404 is limited to one HEAD request, so the retry at the end of the test gets a real
    // answer.
    const Case cases[] = {
        {"404", {Fault{"", "/game.apk", "HEAD", 1, {.status = 404}}}, {false, 1000}, 1000},
        {"no Content-MD5", {Fault{"", "", "HEAD", -1, {.headWithoutMd5 = true}}}, {false, -4}, 13},
        {"no Content-Length", {Fault{"", "", "HEAD", -1, {.headWithoutLength = true}}}, {false, -4}, 13},
    };
    for (const Case& c : cases) {
        QV::test::InFreshProcess([&] {
            PackageClient client("hello", c.faults);
            ASSERT_TRUE(client.Start("game.apk"));
            ASSERT_TRUE(client.UntilCompleted());
            EXPECT_EQ(c.completion, client.completions[0]) << c.name;
            EXPECT_FALSE(ApkDownload::ApkResourcePath()) << c.name;
            // The run must stop at the HEAD answer, so no second request may have begun.
            EXPECT_FALSE(client.Fetched()) << c.name;
            const std::vector<std::string> fails = client.Reported("apk_download_fail");
            ASSERT_EQ(1u, fails.size()) << c.name;
            // The closing brace is part of the match: without it, 13 would also be found in 130.
            EXPECT_NE(std::string::npos,
                      fails[0].find(",\"error_type\":" + std::to_string(c.errorType) + "}"))
                << c.name << ": " << fails[0];
            // This leaves only the current case's function; the loop goes on with the next case.
            if (c.completion.second != 1000) return;
            // A failed HEAD request is sent again on retry; the second answer goes on to the confirmation.
            ApkDownload::RetryDownload();
            ASSERT_TRUE(client.UntilConfirmation()) << c.name;
            // Fetched is of no use after a retry, since the second HEAD request alone already
            // makes two requests.
            EXPECT_EQ(2u, client.Requests("HEAD", 2));
            EXPECT_EQ(std::vector<int64_t>{5}, client.confirms);
        });
    }
}

TEST(ApkDownloadTest, TooLittleSpaceFailsBeforeAnythingIsWritten) {
    QV::test::InFreshProcess([] {
        PackageClient client("hello");
        std::string askedFolder;
        // Four bytes are one fewer than the five-byte package needs, so this is the nearest value
        // that must be refused.
        ASSERT_TRUE(client.Start("game.apk", [&](const std::string& folder) -> int64_t {
            askedFolder = folder;
            return 4;
        }));
        ASSERT_TRUE(client.UntilCompleted());
        EXPECT_EQ((std::pair<bool, int>{false, 5004}), client.completions[0]);
        // The space function is asked about the cache folder, which is still absent after the
        // failure. A real one therefore has to cope with a folder that does not exist yet.
        EXPECT_EQ(client.Cache().string(), askedFolder);
        EXPECT_FALSE(fs::exists(client.Cache()));
        EXPECT_FALSE(client.Fetched());
        EXPECT_TRUE(client.confirms.empty());
    });
}

TEST(ApkDownloadTest, AStoredPackageIsCheckedFirst) {
    struct Case {
        const char* name;
        std::string stored;  // what the file under the package's name holds
        bool unopenable;
        bool success;
    };
    // The wrong content "hellO" has the same five bytes of length as the package, so a length
    // check would accept it and only the digest tells the two apart.
    const Case cases[] = {
        {"right", "hello", false, true},
        {"wrong", "hellO", false, false},
        {"unopenable", "hello", true, false},
    };
    for (const Case& c : cases) {
        QV::test::InFreshProcess([&] {
            PackageClient client("hello");
            const fs::path path = client.Cache() / StoredName("hello");
            Write(path, c.stored);
            if (c.unopenable) fs::permissions(path, fs::perms::none);
            // Removing the permissions does not stop root, so the file is opened as a trial. For
            // the other cases the first operand is false and nothing is opened.
            const bool root = c.unopenable && std::ifstream(path).good();  // root reads any file
            if (root) GTEST_SKIP() << "permissions do not stop this user";
            ASSERT_TRUE(client.Start("game.apk"));
            // A matching file ends the run without a question or a transfer. The success report
            // then has a size of -1, not 5, because nothing was fetched.
            if (c.success) {
                ASSERT_TRUE(client.UntilCompleted());
                EXPECT_EQ((std::pair<bool, int>{true, 0}), client.completions[0]);
                EXPECT_TRUE(client.confirms.empty());
                EXPECT_FALSE(client.Fetched());
                const std::vector<std::string> successes = client.Reported("apk_download_success");
                ASSERT_EQ(1u, successes.size());
                EXPECT_NE(std::string::npos, successes[0].find(R"(,"total_size":-1,)")) << successes[0];
                EXPECT_EQ(std::optional<std::string>(path.string()), ApkDownload::ApkResourcePath());
                return;
            }
            ASSERT_TRUE(client.UntilConfirmation()) << c.name;
            EXPECT_EQ(std::vector<int64_t>{5}, client.confirms) << c.name;
            // The unusable file is already gone when the question is asked, so the answer leads to
            // a complete fresh download.
            EXPECT_FALSE(fs::exists(path)) << c.name;
            // The question came on the local network, yet the confirmation meant for carrier data
            // starts the transfer as well.
            ApkDownload::ConfirmStartInCarrierNet();
            ASSERT_TRUE(client.UntilCompleted());
            EXPECT_EQ((std::pair<bool, int>{true, 0}), client.completions[0]) << c.name;
            EXPECT_EQ("hello", Read(path));
        });
    }
}

TEST(ApkDownloadTest, TheNetworkDecidesBeforeTheTransferStartsAndNotAfter) {
    QV::test::InFreshProcess([] {
        PackageClient client("hello");
        // Set after the constructor, which chooses the local network, and before Start, so that
        // the run sees carrier data when it asks.
        engine::Internet::SetReachability(engine::InternetReachability::CarrierData);
        ASSERT_TRUE(client.Start("game.apk"));
        ASSERT_TRUE(client.UntilConfirmation());
        EXPECT_EQ(std::vector<int64_t>{5}, client.carrierConfirms);
        EXPECT_TRUE(client.confirms.empty());
        // To the local network: the transfer starts without a confirmation.
        engine::Internet::SetReachability(engine::InternetReachability::LocalAreaNetwork);
        // Nothing has confirmed the download here; the change of network alone lets it go on.
        ASSERT_TRUE(client.UntilCompleted());
        EXPECT_EQ((std::pair<bool, int>{true, 0}), client.completions[0]);
        // The change handler is for moving to carrier data. A run that began there and then left
        // it must not trigger it.
        EXPECT_EQ(0, client.carrierChanges);
    });
    QV::test::InFreshProcess([] {
        // Paced, so that the transfer is still under way when the network changes again.
        using contentserver::Fault;
        const std::string package(98304, 'p');
        // At 65536 bytes a second the 98304 bytes take 1.5 seconds, which leaves time for the two
        // network changes during the transfer.
        PackageClient client(package, {Fault{"", "", "GET", -1, {.rateBytesPerSecond = 65536}}});
        ASSERT_TRUE(client.Start("game.apk"));
        ASSERT_TRUE(client.UntilConfirmation());
        engine::Internet::SetReachability(engine::InternetReachability::CarrierData);
        // Moving to carrier data after the plain question raises the change handler and pauses the
        // manager. It does not ask a second question, as the sum at the end of this test confirms.
        ASSERT_TRUE(client.Frames([&] { return client.carrierChanges == 1; }));
        EXPECT_TRUE(client.Component().Downloads()->Paused());
        for (int i = 0; i < 10; ++i) client.Frame();
        EXPECT_FALSE(client.Fetched());
        ApkDownload::ConfirmStartInCarrierNet();
        // Requests counts finished requests and Fetched counts begun ones, so together they hold
        // exactly while the GET is under way.
        ASSERT_TRUE(client.Frames([&] { return client.Requests("GET") == 0 && client.Fetched(); }));
        // After the start, changes neither pause nor ask.
        engine::Internet::SetReachability(engine::InternetReachability::NotReachable);
        for (int i = 0; i < 5; ++i) client.Frame();
        // Before the transfer starts, losing the network does pause the package's manager, as the
        // test with the content update shows. Once it is running, it does not.
        EXPECT_FALSE(client.Component().Downloads()->Paused());
        engine::Internet::SetReachability(engine::InternetReachability::CarrierData);
        ASSERT_TRUE(client.UntilCompleted());
        EXPECT_EQ((std::pair<bool, int>{true, 0}), client.completions[0]);
        // The second move to carrier data came during the transfer and so is not announced.
        EXPECT_EQ(1, client.carrierChanges);
        EXPECT_EQ(1u, client.carrierConfirms.size() + client.confirms.size());
    });
}

// Above the first slicing threshold: two range slices.
constexpr size_t kSlicedSize = 6 * 1048576 + 123;

TEST(ApkDownloadTest, ASlicedTransferFailsByItsRulesAndARetryRecovers) {
    using contentserver::Fault;
    struct Case {
        const char* name;
        std::vector<Fault> faults;
        int code;
        bool deleted;  // the finished file is gone after the failure
    };
    // The first two faults hit a single GET request and the 503 keeps coming. The three codes show
    // that an HTTP status is passed on as it is, while a digest mismatch has its own code, 5002.
    const Case cases[] = {
        // Whole-file mode from then on: the retry asks for no range.
        {"416", {Fault{"", "", "GET", 1, {.rangeNotSatisfiable = true}}}, 416, false},
        {"digest", {Fault{"", "", "GET", 1, {.corrupt = true}}}, 5002, true},
        // The first try and three retries of a slice.
        {"503", {Fault{"", "", "GET", -1, {.status = 503}}}, 503, false},
    };
    // Random bytes make a slice written to the wrong place change the digest, which a package of
    // one repeated letter would hide.
    const std::string package = Bytes(kSlicedSize, 7);
    for (const Case& c : cases) {
        QV::test::InFreshProcess([&] {
            PackageClient client(package, c.faults);
            ASSERT_TRUE(client.Start("game.apk"));
            ASSERT_TRUE(client.UntilConfirmation());
            // The first question covers the whole package: 6291456 + 123 = 6291579 bytes.
            EXPECT_EQ(std::vector<int64_t>{static_cast<int64_t>(kSlicedSize)}, client.confirms);
            ApkDownload::ResumeDownload();
            ASSERT_TRUE(client.UntilCompleted());
            EXPECT_EQ((std::pair<bool, int>{false, c.code}), client.completions[0]) << c.name;
            const fs::path path = client.Cache() / StoredName(package);
            // Only a digest mismatch is checked for the removed file. For the other codes the test
            // makes no statement about what remains.
            if (c.deleted) {
                EXPECT_FALSE(fs::exists(path)) << c.name;
            }
            EXPECT_FALSE(ApkDownload::ApkResourcePath()) << c.name;
            const std::vector<std::string> fails = client.Reported("apk_download_fail");
            ASSERT_EQ(1u, fails.size()) << c.name;
            EXPECT_NE(std::string::npos, fails[0].find(",\"error_type\":" + std::to_string(c.code) + "}"))
                << fails[0];

            if (c.code == 503) {
                // Five logged requests are the HEAD and four GETs, that is, the first try and
                // three retries. It is a lower bound because the other slice may have been retried
                // too.
                EXPECT_GE(client.Requests("GET", 5), 4u);
            }
            // The 503 has no limit, so it must be lifted before the retry or the second run would
            // fail in the same way.
            client.peer->SetFaults({});
            ApkDownload::RetryDownload();
            ASSERT_TRUE(client.UntilCompleted(2)) << c.name;
            EXPECT_EQ((std::pair<bool, int>{true, 0}), client.completions[1]) << c.name;
            EXPECT_EQ(package, Read(path)) << c.name;
            // A retry after a failed transfer goes on from the first HEAD answer; only a failed
            // HEAD is sent again.
            EXPECT_EQ(1u, client.Requests("HEAD")) << c.name;
            if (c.code == 416) {
                // The whole package in one request without a range.
                ASSERT_TRUE(client.Frames([&] {
                    // The log is read again on each pass because the peer may write the entry only
                    // after the client has completed. Status 200 with no range means the full
                    // body, where an answered range would be 206.
                    const std::vector<contentserver::LogEntry> log = client.peer->Log();
                    return std::any_of(log.begin(), log.end(), [](const contentserver::LogEntry& e) {
                        return e.method == "GET" && e.range.empty() && e.status == 200;
                    });
                }));
            }
        });
    }
}

TEST(ApkDownloadTest, AWholeFileThatEndsShortFailsOnItsLengthAndARetryRecovers) {
    QV::test::InFreshProcess([] {
        using contentserver::Fault;
        // Five bytes are far below the slicing threshold, so the package comes in one request, and
        // the cut hits that request once.
        PackageClient client("hello", {Fault{"", "", "GET", 1, {.truncateBytes = 1}}});
        ASSERT_TRUE(client.Start("game.apk"));
        ASSERT_TRUE(client.UntilConfirmation());
        ApkDownload::ResumeDownload();
        ASSERT_TRUE(client.UntilCompleted());
        // The code is 5001, not the 5002 of a wrong digest, so a short file is told apart from a
        // damaged one.
        EXPECT_EQ((std::pair<bool, int>{false, 5001}), client.completions[0]);
        EXPECT_FALSE(ApkDownload::ApkResourcePath());
        ApkDownload::RetryDownload();
        ASSERT_TRUE(client.UntilCompleted(2));
        EXPECT_EQ((std::pair<bool, int>{true, 0}), client.completions[1]);
        EXPECT_EQ("hello", Read(client.Cache() / StoredName("hello")));
    });
}

TEST(ApkDownloadTest, AnInterruptedPackageResumesFromItsTrailer) {
    QV::test::InFreshProcess([] {
        using contentserver::Fault;
        const std::string package = Bytes(kSlicedSize, 8);
        // Both slices stall after 1.5 MiB: each has written its resume record at least once.
        PackageClient client(package, {Fault{"", "", "GET", 2, {.stallAfterBytes = 1572864}}});
        ASSERT_TRUE(client.Start("game.apk"));
        ASSERT_TRUE(client.UntilConfirmation());
        ApkDownload::ResumeDownload();
        // The unfinished package sits beside the final name with .download added, so it cannot be
        // taken for a finished one.
        const fs::path partial = client.Cache() / (StoredName(package) + ".download");
        // The length of 3145728 is twice 1572864, so it is reached only when both slices have
        // received everything up to their stall.
        ASSERT_TRUE(
            client.Frames([&] { return client.Component().GetDetailInfo().currentLength >= 3145728; }));
        // Shutting down ends the run but must keep the partial file, which the second run
        // continues from.
        ApkDownload::Shutdown();
        client.Frame();
        ASSERT_TRUE(fs::exists(partial));

        // Shutdown has dropped the handlers. If the old ones were still there, the question would
        // be recorded twice and the size check below would fail.
        client.Subscribe();
        // Without this, the wait below would end at once on the first run's question.
        client.confirms.clear();
        ASSERT_TRUE(client.Start("game.apk"));
        ASSERT_TRUE(client.UntilConfirmation());
        ASSERT_EQ(1u, client.confirms.size());
        // What the trailers recorded (at least 1 MiB of each slice) is not asked for again.
        EXPECT_LE(client.confirms[0], static_cast<int64_t>(kSlicedSize) - 2 * 1048576);
        // At least one byte must remain. With the bound above, the question lies between 1 and
        // 6291579 - 2097152 = 4194427 bytes.
        EXPECT_GT(client.confirms[0], 0);
        // What is already on disk and what is still asked for add up to the whole package, so the
        // progress starts from the resumed length and not from zero.
        EXPECT_EQ(static_cast<int64_t>(kSlicedSize) - client.confirms[0],
                  client.Component().GetDetailInfo().currentLength);
        ApkDownload::ResumeDownload();
        ASSERT_TRUE(client.UntilCompleted());
        EXPECT_EQ((std::pair<bool, int>{true, 0}), client.completions.back());
        EXPECT_EQ(package, Read(client.Cache() / StoredName(package)));
        // The stalled requests never completed: what completed is the resumed rest.
        int64_t resumedBytes = 0;
        // Each of the two runs sends one HEAD and two slice requests, which makes six entries.
        // Reading the log earlier could miss a slice and give too small a sum.
        EXPECT_TRUE(client.peer->WaitForLog(6, std::chrono::seconds(30)));
        for (const contentserver::LogEntry& e : client.peer->Log())
            if (e.method == "GET" && e.end == "complete") resumedBytes += e.bytes;
        // Equality shows that the second run fetched exactly what it had announced, with no byte
        // twice.
        EXPECT_EQ(client.confirms[0], resumedBytes);
    });
}

TEST(ApkDownloadTest, ThePackageUpdateLeavesTheContentUpdatesDownloadsAlone) {
    QV::test::InFreshProcess([] {
        using contentserver::Fault;
        // The package's requests keep failing with 503, while the content transfer stalls after 10
        // of its 4096 bytes and so stays open for the whole test.
        PackageClient client(Bytes(kSlicedSize, 9),
                             {Fault{"", "/game.apk", "GET", -1, {.status = 503}},
                              Fault{"", "/content.bin", "GET", -1, {.stallAfterBytes = 10}}});
        Write(client.served / "content.bin", Bytes(4096, 10));
        // The content update's shared module, with a transfer of its own under way, ticked as its worker
        // would.
        auto* content = StageworkEntry::GetModule<DownloadManager>();
        content->AddDownloadAgentHelper(WDownload::HttpAgentHelper()());
        const int contentTask =
            content->AddDownload((client.folder.Path() / "content.bin").string(), client.Url("content.bin"));
        // Both ways a content transfer can end write to this list, so it must stay empty to the
        // last check.
        std::vector<std::string> contentEnds;
        content->AddDownloadSuccess(
            [&](IDownloadManager&, const DownloadSuccessEventArgs&) { contentEnds.push_back("success"); });
        content->AddDownloadFailure([&](IDownloadManager&, const DownloadFailureEventArgs& e) {
            contentEnds.push_back(e.ErrorMessage());
        });
        // The content manager is ticked only until its request is out. After that only the
        // package's side runs, so a change in the content manager must have come from there.
        bool contentOut = false;
        const auto run = [&](const std::function<bool()>& done) {
            return test::Until(done, [&] {
                client.Frame();
                if (!contentOut) content->ThreadUpdate(1.0f / 30, 1.0f / 30);
            });
        };
        // The assignment inside the condition is intended: the pass that sees the request also
        // stops the ticking of the content manager.
        ASSERT_TRUE(
            run([&] { return contentOut = client.peer->WaitForRequests(1, std::chrono::milliseconds(0)); }));
        ASSERT_TRUE(client.Start("game.apk"));
        ASSERT_TRUE(run([&] { return !client.confirms.empty(); }));
        // The package update owns a separate manager; the checks that follow depend on this.
        EXPECT_NE(content, client.Component().Downloads());
        // The package's pause and its failure (which empties its manager) do not reach the content's.
        engine::Internet::SetReachability(engine::InternetReachability::NotReachable);
        ASSERT_TRUE(run([&] { return client.Component().Downloads()->Paused(); }));
        EXPECT_FALSE(content->Paused());
        engine::Internet::SetReachability(engine::InternetReachability::LocalAreaNetwork);
        // No confirmation was given. The return to the local network starts the transfer, which
        // then runs out of retries and fails with 503.
        ASSERT_TRUE(run([&] { return !client.completions.empty(); }));
        EXPECT_EQ((std::pair<bool, int>{false, 503}), client.completions[0]);
        EXPECT_TRUE(content->GetDownloadInfo(contentTask).IsValid());
        EXPECT_TRUE(contentEnds.empty()) << testing::PrintToString(contentEnds);
        ApkDownload::Shutdown();
        run([] { return true; });
        client.Frame();
        // The same pointer after Shutdown shows that the shared module was neither removed nor
        // replaced.
        EXPECT_EQ(content, StageworkEntry::GetModule<DownloadManager>());
        EXPECT_TRUE(content->GetDownloadInfo(contentTask).IsValid());
        EXPECT_TRUE(contentEnds.empty()) << testing::PrintToString(contentEnds);
        EXPECT_FALSE(content->Paused());
    });
}

TEST(ApkDownloadTest, ScriptsRunAWholeUpdateThroughTheBoundFacade) {
    QV::test::InFreshProcess([] {
        PackageClient client("hello");
        // Scripted before the run because the Lua completion handler calls InstallApk as soon as
        // the download ends.
        ASSERT_TRUE(client.standIn.SetDownloadManagerAnswer("apkInstallApk", true));
        binding::LuaEnv env;
        QV::RegisterDownloadScriptClasses(env);
        // The script joins this global into its JSON record, so it must be set before the text
        // runs.
        env.Global().Set("storeUrl", client.Url("game.apk"));
        // The handlers are added before the start so that no event is missed. The confirmation
        // handler calls ResumeDownload from inside the event, and the completion handler reads
        // ApkResourcePath as a property, not as a call. The bad JSON goes through pcall, which
        // turns the C++ exception into an error value.
        env.DoString(R"(
            local Apk = QVFramework.Download.ApkDownload
            local ok, err = pcall(Apk.StartUpdateApk, '', 'qv', nil, 2)
            badJson = tostring(err)
            events = {}
            Apk.AddOnConfirmDownload(function(size)
                events[#events + 1] = 'confirm ' .. size
                Apk.ResumeDownload()
            end)
            Apk.AddOnConfirmDownloadInCarrier(function(size) events[#events + 1] = 'carrier ' .. size end)
            Apk.AddOnNetworkChangeToCarrier(function() events[#events + 1] = 'to carrier' end)
            function progress(info) lastState = info.state end
            Apk.AddOnDownloadUpdate(progress)
            Apk.AddOnDownloadCompleted(function(success, code)
                events[#events + 1] = string.format('completed %s %d', tostring(success), code)
                installed = Apk.InstallApk()
                path = Apk.ApkResourcePath
            end)
            asked = nil
            local record = '{"vsn":"3.10.250","storeUrl":"' .. storeUrl .. '"}'
            started = Apk.StartUpdateApk(record, 'qv', function(folder) asked = folder return 1000000 end, 2)
            again = Apk.StartUpdateApk(record, 'qv', nil, 2)
        )",
                     "start");
        EXPECT_NE(std::string::npos, env.Global().Get<std::string>("badJson").find("vsnConfigJson"));
        EXPECT_TRUE(env.Global().Get<bool>("started"));
        // The second start comes in the same script, while the first run exists, and is refused by
        // its return value without raising an error.
        EXPECT_FALSE(env.Global().Get<bool>("again"));
        ASSERT_TRUE(client.UntilCompleted());
        // Joining the events in Lua checks their order and number in one comparison. An event from
        // either carrier handler would show up in the text.
        EXPECT_EQ("confirm 5,completed true 0", [&] {
            env.DoString("joined = table.concat(events, ',')", "read");
            return env.Global().Get<std::string>("joined");
        }());
        EXPECT_TRUE(env.Global().Get<bool>("installed"));
        EXPECT_EQ((client.Cache() / StoredName("hello")).string(), env.Global().Get<std::string>("path"));
        EXPECT_EQ(client.Cache().string(), env.Global().Get<std::string>("asked"));
        EXPECT_EQ(15, env.Global().Get<int>("lastState"));
        // Snapshots go on every half second; a removed handler hears none of them.
        env.DoString("QVFramework.Download.ApkDownload.RemoveOnDownloadUpdate(progress) lastState = -1",
                     "remove");
        // At 30 frames a second this is 1.5 seconds, long enough for about three snapshots, any of
        // which would overwrite the -1.
        for (int i = 0; i < 45; ++i) client.Frame();
        EXPECT_EQ(-1, env.Global().Get<int>("lastState"));
        // Called after completion, the confirmation, the retry and the shutdown must return
        // without raising an error. The total length is still known at that point.
        env.DoString(R"(
            local Apk = QVFramework.Download.ApkDownload
            assert(Apk.GetDetailInfo().totalLength == 5)
            Apk.OpenStoreUrl('https://store.test/game', '3.11.0')
            Apk.ConfirmStartInCarrierNet()
            Apk.RetryDownload()
            Apk.Shutdown()
        )",
                     "after");
        EXPECT_EQ(std::vector<std::string>{"https://store.test/game"}, engine::Application::OpenedURLs());
    });
}

}  // namespace
}  // namespace QVFramework::Download
