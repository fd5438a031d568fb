// The remote version list: whether the local copy is current, and its download from the content peer, checked
// for length and MD5, tried three times, moving to the next server only after a time-out.

#include "download/resource/VersionListProcessor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "download/tests/resource/PeerModuleFixture.h"
#include "engine/core/Log.h"

namespace QVFramework::Download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Exercises the module's CheckVersionList and UpdateVersionList, which meet in one file, the local
// copy below the read-write root: a good download writes it, a failed one removes it, and the
// check compares its MD5 with the one it is given. Fetch starts a download, runs frames until
// either callback has come and leaves the result in outcome. The list is requested under its MD5
// as the file name, so the tests serve their bytes under that name.
const std::string kList = R"({"version":"1.2.7","createDate":"2026-12-01T10:00:00Z","manifiest":[]})";

// Both callbacks set ended and uri; path is filled only on success, message and code only on
// failure. It must be reset before a second Fetch in the same test, or the wait there would end at
// once on the old result.
struct ListOutcome {
    bool ended = false;
    bool success = false;
    std::string path;
    std::string uri;
    std::string message;
    int code = 0;
    bool onMainThread = false;
};

class VersionListProcessorTest : public test::PeerModuleFixture {
  protected:
    std::string LocalCopy() const { return readWrite + "/StageworkVersion.dat"; }
    // Both lengths are passed as 0. The tests show what that means: a list of any other size goes
    // on to the MD5 check, while an empty download is still refused.
    void Fetch(const std::string& md5) {
        // Taken on the calling thread, so that each callback can record whether it ran there too.
        const std::thread::id main = std::this_thread::get_id();
        module_->UpdateVersionList(
            "1.2.7", 0, md5, 0, md5,
            std::make_shared<UpdateVersionListCallbacks>(
                [this, main](const std::string& path, const std::string& uri) {
                    outcome = {true, true, path, uri, "", 0, std::this_thread::get_id() == main};
                },
                [this, main](const std::string& uri, const std::string& message, int code) {
                    outcome = {true, false, "", uri, message, code, std::this_thread::get_id() == main};
                }));
        // A failed ASSERT leaves only this helper, not the test that called it, which then goes on
        // with ended still false.
        ASSERT_TRUE(FramesUntil([&] { return outcome.ended; }, 1.0f / 30));
    }
    // The logged path begins with a slash, so prefix p and path /abc give p/abc.
    std::vector<std::string> Requests() const {
        std::vector<std::string> seen;
        for (const auto& entry : peer_->Log()) seen.push_back(entry.prefix + entry.path);
        return seen;
    }

    ListOutcome outcome;
};

TEST_F(VersionListProcessorTest, TheLocalCopyIsCurrentOnlyWhenItsMd5IsTheRecords) {
    StartPeer();
    StartModule({"p"});
    const std::string md5 = test::Md5Of(kList);
    struct Case {
        const char* name;
        std::optional<std::string> bytes;  // none: no copy; "<dir>": a folder in its place
        CheckVersionListResult expected;
    };
    // The last case adds a single space: the JSON means the same, but the MD5 differs, and the
    // bytes decide.
    const Case cases[] = {
        {"same", kList, CheckVersionListResult::Updated},
        {"missing", std::nullopt, CheckVersionListResult::NeedUpdate},
        {"unreadable", std::string("<dir>"), CheckVersionListResult::NeedUpdate},
        {"different", kList + " ", CheckVersionListResult::NeedUpdate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears a file and a folder alike; otherwise the folder from the unreadable case would
        // stand where the next case writes its file.
        fs::remove_all(LocalCopy());
        if (c.bytes == "<dir>")
            fs::create_directories(LocalCopy());
        else if (c.bytes)
            Write(LocalCopy(), *c.bytes);
        // The version matches nothing and the first case still counts as current, so the version
        // has no say.
        EXPECT_EQ(c.expected, module_->CheckVersionList("any version", md5));
    }
    fs::remove_all(LocalCopy());
    Write(LocalCopy(), kList);
    // The other way round: the copy is kList as it was, and the MD5 asked for has changed.
    EXPECT_EQ(CheckVersionListResult::NeedUpdate, module_->CheckVersionList("v", test::Md5Of(kList + "x")));
    std::vector<std::string> texts;
    for (const auto& row : reports->OfType("WDownload"))
        if (row.name == "VersionListProcessor") texts.push_back(row.extra);
    // Five checks ask for an update or not, but only two report: the copy with the added space and
    // the changed MD5. A missing or unreadable copy gives the same result without a row.
    EXPECT_EQ((std::vector<std::string>{"Need update because of md5 different",
                                        "Need update because of md5 different"}),
              texts);
}

TEST_F(VersionListProcessorTest, TheListComesByItsMd5AndLandsAsTheLocalCopy) {
    const std::string md5 = test::Md5Of(kList);
    // Only p has the file, and the uri checked below confirms that the first server delivered it.
    Serve("p", md5, kList);
    StartPeer();
    StartModule({"p", "q"});
    Fetch(md5);
    EXPECT_TRUE(outcome.success);
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_EQ(LocalCopy(), outcome.path);
    EXPECT_EQ(Url("p") + "/" + md5, outcome.uri);
    EXPECT_EQ(kList, Read(LocalCopy()));
    // The check accepts what the download wrote, so a second run would not fetch the list again.
    EXPECT_EQ(CheckVersionListResult::Updated, module_->CheckVersionList("1.2.7", md5));
}

TEST_F(VersionListProcessorTest, ABadListIsTriedThreeTimesThenTheCopyGoes) {
    const std::string md5 = test::Md5Of(kList);
    struct Case {
        const char* name;
        std::string served;
        int code;
        std::string message;
    };
    // The empty body fails on length although 0 was asked for and 0 came; the other body passes
    // that step and fails on its MD5. Each has its own code.
    const Case cases[] = {
        {"empty", "", 5001, "Latest version list compressed length error, need '0', downloaded '0'."},
        {"other bytes", "other bytes", 5002,
         "Latest version list compressed hash code error, need '" + md5 + "', downloaded '" +
             test::Md5Of("other bytes") + "'."},
    };
    StartPeer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::LogCapture log;
        Serve("p", md5, c.served);
        // An old copy is put in place first, so that its absence afterwards is the failed
        // download's doing.
        Write(LocalCopy(), "stale");
        // The peer's log keeps the earlier case's requests: the second case starts at 3 and
        // compares entries 3 to 5.
        const size_t before = peer_->Log().size();
        outcome = {};
        StartModule({"p", "q"});
        Fetch(md5);
        EXPECT_FALSE(outcome.success);
        EXPECT_TRUE(outcome.onMainThread);
        EXPECT_EQ(c.code, outcome.code);
        EXPECT_EQ(c.message, outcome.message);
        EXPECT_EQ(Url("p") + "/" + md5, outcome.uri);
        EXPECT_FALSE(fs::exists(LocalCopy())) << "so that the next check asks again";
        ASSERT_TRUE(peer_->WaitForLog(before + 3, 60s));
        const auto requests = Requests();
        EXPECT_EQ((std::vector<std::string>{"p/" + md5, "p/" + md5, "p/" + md5}),
                  std::vector<std::string>(requests.begin() + static_cast<long>(before), requests.end()))
            << "no time-out: the same server each time";
        EXPECT_TRUE(log.Contains(engine::LogType::Error, c.message));
        module_.reset();
        manager_->Shutdown();
        manager_.reset();
    }
}

TEST_F(VersionListProcessorTest, OnlyATimeOutMovesToTheNextServer) {
    const std::string md5 = test::Md5Of(kList);
    for (const char* s : {"p", "q"}) Serve(s, md5, kList);
    // Only p's first request stalls, before any byte of the body. A second try at p would succeed,
    // so an answer from q shows that the server was changed.
    StartPeer(R"([{"prefix": "p", "count": 1, "stallAfterBytes": 0}])");
    StartModule({"p", "q"});
    Fetch(md5);
    EXPECT_TRUE(outcome.success) << outcome.message;
    EXPECT_EQ(Url("q") + "/" + md5, outcome.uri);
    ASSERT_TRUE(peer_->WaitForLog(2, 60s));
    // The stalled request is logged when the client drops it, which can come after q's answer.
    const auto log = peer_->Log();
    // Keyed by prefix because the order of the two entries is not fixed; the size check below
    // rules out a further request hidden under the same key.
    std::map<std::string, std::string> endByPrefix;
    for (const auto& entry : log) endByPrefix[entry.prefix] = entry.end;
    EXPECT_EQ(2u, log.size());
    EXPECT_EQ("stalled", endByPrefix["p"]);
    EXPECT_EQ("complete", endByPrefix["q"]);
    EXPECT_EQ(kList, Read(LocalCopy()));
}

}  // namespace
}  // namespace QVFramework::Download
