// The picture cache against a real HTTP server on loopback, with real cache files in a temporary data folder.

#include "widgets/image/DownLoadImageFromUrl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/content/Application.h"
#include "engine/content/AtomicFile.h"
#include "engine/content/PackageSettings.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/Texture.h"
#include "engine/web/WebRequestWorker.h"
#include "tools/testsupport/LocalHttpServer.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::UIFramework {
namespace {

using testsupport::HttpExchange;
using testsupport::HttpReply;
using Loader = DownLoadImageFromUrl;

// The size tells the pictures apart in the tests. Encoding one size twice must give the same
// bytes, because a cache file is later compared with a fresh Png(3, 2).
std::string Png(int width, int height) {
    engine::Texture picture(width, height);
    picture.SetPixel(0, 0, {1, 2, 3, 255});
    return picture.EncodeToPNG();
}

// Offers two pictures of different sizes, a successful answer that is no picture, and 404 for the
// rest. The target is matched whole, so an address with a query would get the 404.
HttpReply Route(const HttpExchange& e) {
    if (e.target == "/p/1.png") return {200, {}, Png(3, 2)};
    if (e.target == "/p/2.png") return {200, {}, Png(5, 4)};
    if (e.target == "/page.html") return {200, {}, "<html>not a picture</html>"};
    return {404, {}, "not here"};
}

// What one loader's callbacks saw.
struct Seen {
    int starts = 0;
    std::vector<int> statuses;
    // These pointers may outlive their textures. Follow one only while its texture is known to
    // exist; otherwise compare it, or use downloadedRefs to learn whether the texture is gone.
    std::vector<engine::Texture*> downloaded, loaded;
    std::vector<engine::Ref<engine::Texture>> downloadedRefs;  // read empty once destroyed
    std::vector<std::string> errors;
};

// Gives each test an empty data folder and its own server. The folder is declared first and so
// removed last, after the server and the player are gone.
class DownLoadImageFromUrlTest : public testing::Test {
  protected:
    // Configure points the persistent data path into the temporary folder, and the cache files
    // with it. It is done here and not in a constructor because ASSERT_TRUE returns on failure,
    // which a constructor does not allow.
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        ASSERT_TRUE(engine::Application::Configure(data.Path() / "package", data.Path() / "data",
                                                   engine::PackageSettings{}));
    }
    // The records are static and would carry over to the next test. TearDown runs before the
    // members are destroyed, so the textures go while the player still exists.
    void TearDown() override { Loader::ClearAllLoadedSpriteCached(); }

    // Prepares a loader but does not start it, so a test can change settings or start several in
    // one frame. The callbacks keep a reference to seen, which must stay alive as long as they can
    // be called.
    Loader* Make(const std::string& url, Seen& seen) {
        Loader* loader = Loader::Get();
        loader->Load(url)
            ->WithStartAction([&seen] { ++seen.starts; })
            ->WithDownloadStatusAction([&seen](int s) { seen.statuses.push_back(s); })
            ->WithDownloadedAction([&seen](engine::Texture* t) {
                seen.downloaded.push_back(t);
                // The reference is taken inside the callback, while the texture surely exists, so
                // a later destruction shows as an empty reference.
                seen.downloadedRefs.emplace_back(t);
            })
            ->WithLoadedAction([&seen](engine::Texture* t) { seen.loaded.push_back(t); })
            ->WithErrorAction([&seen](const std::string& m) { seen.errors.push_back(m); });
        return loader;
    }
    // Frames until done() holds, waiting on the web worker between them; false after a bound only a fault
    // reaches.
    bool RunUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The condition is tested first, so no frame runs if it already holds. The wait only gives
        // the worker time to finish; the callbacks are awaited from the frame that follows it.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine::WebRequestWorker::Of(player)->WaitForFinished(std::chrono::milliseconds(200));
            player.RunFrame(1.0 / 60.0);
        }
        return true;
    }
    static std::string CacheFile(const std::string& url) {
        // No separator is added, so FilePath() has to end with a slash.
        return Loader::FilePath() + Loader::CreateMD5(url) + ".png";
    }

    testsupport::TempFolder data;
    engine::Player player;
    engine::LogCapture log;
    testsupport::LocalHttpServer server{Route};
};

// The key names both the record in memory and the file on disk, so a change in how it is computed
// would orphan files already cached.
TEST(DownLoadImageFromUrlKeyTest, KeysAreUpperCaseMd5OfTheAsciiAddressOfAnyLength) {
    EXPECT_EQ("6AB15347AE558C98C68D68DC278112B1", Loader::CreateMD5("https://cdn.example.org/p/1.png"));
    // A character beyond ASCII counts as one '?', however many bytes it takes.
    EXPECT_EQ(Loader::CreateMD5("https://h/?.png"), Loader::CreateMD5("https://h/\xC3\xA9.png"));
    // This character takes four bytes and lies beyond the 16-bit range, yet it gives one '?' and
    // not one per byte or per UTF-16 half.
    EXPECT_EQ(Loader::CreateMD5("https://h/?.png"), Loader::CreateMD5("https://h/\xF0\x9F\x98\x80.png"));
    const std::string longUrl = "https://h/" + std::string(9000, 'a');
    EXPECT_EQ(32u, Loader::CreateMD5(longUrl).size());
    // One more character at the very end changes the key, so a long address is hashed to its end
    // and not cut off.
    EXPECT_NE(Loader::CreateMD5(longUrl), Loader::CreateMD5(longUrl + "a"));
}

// The second loader finds the key already in transfer and waits for the first one's result instead
// of sending its own request.
TEST_F(DownLoadImageFromUrlTest, TwoRequestsInOneFrameShareOneTransferAndOneTexture) {
    const std::string url = server.Url("/p/1.png");
    Seen a, b;
    Loader* first = Make(url, a);
    Loader* second = Make(url, b);
    first->StartLoad();
    second->StartLoad();
    const std::string key = Loader::CreateMD5(url);
    EXPECT_TRUE(Loader::IsDownloading(key));
    ASSERT_TRUE(RunUntil([&] { return a.loaded.size() == 1 && b.loaded.size() == 1; }));
    EXPECT_EQ(1u, server.Exchanges().size());
    ASSERT_NE(nullptr, a.loaded[0]);
    EXPECT_EQ(a.loaded[0], b.loaded[0]);
    EXPECT_EQ(3, a.loaded[0]->Width());
    // The waiting loader gets the same single status as the one that does the transfer.
    EXPECT_EQ((std::vector<int>{2}), a.statuses);
    EXPECT_EQ((std::vector<int>{2}), b.statuses);
    EXPECT_EQ(1, a.starts);
    EXPECT_EQ(a.downloaded, b.downloaded);
    ASSERT_NE(nullptr, Loader::Record(key));
    // Each of the two loads counts as one holder, although only one transfer was made.
    EXPECT_EQ(2, Loader::Record(key)->ReferenceCount);
    EXPECT_FALSE(Loader::IsDownloading(key));
    // The file: the downloaded bytes unchanged, under the key, with slashes only.
    EXPECT_EQ(engine::Application::PersistentDataPath() + "/DownLoadImage/" + key + ".png",
              first->AbsoluteFilePath());
    EXPECT_EQ(std::string::npos, first->AbsoluteFilePath().find('\\'));
    // An unreadable file becomes an empty string and fails the comparison like any wrong content.
    EXPECT_EQ(Png(3, 2), engine::ReadFile(first->AbsoluteFilePath()).value_or(""));

    const engine::Ref<engine::Texture> texture(a.loaded[0]);
    // The first release takes the count from 2 to 1 and the texture stays. The second takes it to
    // 0, which destroys the texture and drops the record.
    Loader::ClearCache(url);
    EXPECT_NE(nullptr, texture.Get());
    Loader::ClearCache(url);
    EXPECT_EQ(nullptr, texture.Get());
    EXPECT_EQ(nullptr, Loader::Record(key));
}

// Asks for one address four times: from the network, from memory, from disk, and from disk with
// caching turned off. The server's count of exchanges tells the network from the rest.
TEST_F(DownLoadImageFromUrlTest, MemoryCompletesAtOnceAndDiskIsReadWithoutWritingAgain) {
    const std::string url = server.Url("/p/2.png");
    Seen first;
    Make(url, first)->StartLoad();
    ASSERT_TRUE(RunUntil([&] { return first.loaded.size() == 1; }));

    Seen fromMemory;
    Make(url, fromMemory)->StartLoad();
    ASSERT_EQ(1u, fromMemory.loaded.size());  // inside StartLoad
    EXPECT_EQ(first.loaded[0], fromMemory.loaded[0]);
    // A hit in memory goes straight to the loaded callback, without a status or a downloaded call.
    EXPECT_TRUE(fromMemory.statuses.empty());
    EXPECT_TRUE(fromMemory.downloaded.empty());

    // Out of memory, still on disk: read through a file address, no new transfer, the file left alone.
    Loader::ClearAllLoadedSpriteCached();
    const auto written = std::filesystem::last_write_time(CacheFile(url));
    // The file's time is set back an hour, so even a rewrite within the clock's resolution would
    // show in the last check on it.
    std::filesystem::last_write_time(CacheFile(url), written - std::chrono::hours(1));
    Seen fromDisk;
    Loader* reader = Make(url, fromDisk);
    reader->StartLoad();
    // StartLoad replaces the loader's address once it finds the file, so Url() no longer returns
    // what was passed to Load.
    EXPECT_EQ("file://" + CacheFile(url), reader->Url());
    EXPECT_EQ(0u, reader->Url().rfind("file:///", 0));
    ASSERT_TRUE(RunUntil([&] { return fromDisk.loaded.size() == 1; }));
    ASSERT_NE(nullptr, fromDisk.loaded[0]);
    EXPECT_EQ(5, fromDisk.loaded[0]->Width());
    // A read from disk goes through the same request path and reports the same status as a
    // download.
    EXPECT_EQ((std::vector<int>{2}), fromDisk.statuses);
    EXPECT_EQ(1u, server.Exchanges().size());
    EXPECT_EQ(written - std::chrono::hours(1), std::filesystem::last_write_time(CacheFile(url)));

    // Not cached: the file goes when the request finishes, although another loader stored it.
    Loader::ClearAllLoadedSpriteCached();
    Seen once;
    // Memory was emptied just before, so this request has to go through the file and cannot finish
    // early from a record.
    Make(url, once)->SetCached(false)->StartLoad();
    ASSERT_TRUE(RunUntil([&] { return once.loaded.size() == 1; }));
    EXPECT_FALSE(std::filesystem::exists(CacheFile(url)));
}

TEST_F(DownLoadImageFromUrlTest, BadAddressesTakeTheErrorPathWithTheirTexts) {
    struct Case {
        std::string url;
        const char* error;
    };
    // The second file address begins with the cache folder but leaves it through "..", so
    // comparing the beginning alone would let it pass. The last address has a scheme and a path
    // but no host.
    const Case cases[] = {
        {"", "Url has not been set. Use 'Load' funtion to set image url."},
        {"not an address", "Url is not correct."},
        {"ftp://127.0.0.1/p/1.png", "Url is not correct."},
        {"file:///etc/passwd", "Url is not correct."},  // only the cache's own files are read
        {"file://" + Loader::FilePath() + "../secret.png", "Url is not correct."},
        {"http:///p/1.png", "Url is not correct."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Seen seen;
        Loader* loader = Make(c.url, seen);
        loader->enableLog = true;
        // The error arrives inside this call; no frame is run in this test.
        loader->StartLoad();
        EXPECT_EQ(std::vector<std::string>{c.error}, seen.errors);
        EXPECT_EQ(0, seen.starts);
        EXPECT_TRUE(
            log.Contains(engine::LogType::Error, std::string("[DownLoadImageFromUrl] Error : ") + c.error));
    }
    EXPECT_TRUE(server.Exchanges().empty());
}

// A 404 is not treated as an error: the loaded callback gets null and the error callback stays
// silent. Code that handles a loaded picture therefore has to check for null.
TEST_F(DownLoadImageFromUrlTest, AnHttpFailureLoadsNoneKeepsTheRecordAndDeletesTheFile) {
    const std::string url = server.Url("/p/missing.png");
    // The folder exists beforehand, so the missing file below cannot be explained by a missing
    // folder.
    std::filesystem::create_directories(Loader::FilePath());
    Seen seen;
    Make(url, seen)->StartLoad();
    ASSERT_TRUE(RunUntil([&] { return seen.loaded.size() == 1; }));
    EXPECT_EQ(nullptr, seen.loaded[0]);
    EXPECT_TRUE(seen.errors.empty());
    const std::string key = Loader::CreateMD5(url);
    ASSERT_NE(nullptr, Loader::Record(key));
    // The record remains to count its holders but has no texture, so it does not serve as a hit in
    // memory.
    EXPECT_EQ(nullptr, Loader::Record(key)->Texture2D);
    EXPECT_FALSE(std::filesystem::exists(CacheFile(url)));
    // The next request downloads again.
    Seen retry;
    Make(url, retry)->StartLoad();
    ASSERT_TRUE(RunUntil([&] { return retry.loaded.size() == 1; }));
    EXPECT_EQ(2u, server.Exchanges().size());
    // Released below zero: logged, the record stays.
    Loader::ClearCache(url);
    // With both loads counted, the three releases go 2 to 1, 0 and -1. A record without a texture
    // is not dropped at 0, or the third release would find nothing to count below zero.
    Loader::ClearCache(url);
    Loader::ClearCache(url);
    EXPECT_TRUE(
        log.Contains(engine::LogType::Error, "item.ReferenceCount can't be negative,check reference->-1"));
    EXPECT_NE(nullptr, Loader::Record(key));
    Loader::ClearCache(server.Url("/never"));
    EXPECT_TRUE(log.Contains(
        engine::LogType::Error,
        "not include this object,urlKey->" + Loader::CreateMD5(server.Url("/never")) + ",item->"));
}

// The transfer is not stopped by the release. The downloaded callback still receives a texture,
// which is then destroyed, and the loaded callback is never called, so no caller is handed a dead
// picture.
TEST_F(DownLoadImageFromUrlTest, ReleasedToZeroDuringTheTransferDestroysTheTextureOnArrival) {
    const std::string url = server.Url("/p/1.png");
    Seen seen;
    Make(url, seen)->StartLoad();
    Loader::ClearCache(url);  // before any frame: the transfer is still running
    ASSERT_TRUE(RunUntil([&] { return seen.downloaded.size() == 1; }));
    ASSERT_NE(nullptr, seen.downloaded[0]);
    EXPECT_EQ(nullptr, seen.downloadedRefs[0].Get());
    EXPECT_TRUE(seen.loaded.empty());
    EXPECT_EQ(nullptr, Loader::Record(Loader::CreateMD5(url)));
}

// The server answers 200 here, so the refusal comes from the body. The loader that did the
// transfer gets the error, while the one waiting on it gets a null picture.
TEST_F(DownLoadImageFromUrlTest, ABodyThatIsNoPictureIsRefusedBeforeAnyFileAndFreesItsWaiters) {
    const std::string url = server.Url("/page.html");
    Seen first, chained;
    Make(url, first)->StartLoad();
    Make(url, chained)->StartLoad();
    ASSERT_TRUE(RunUntil([&] { return !first.errors.empty(); }));
    // rfind with position 0 tests whether the text begins with the prefix; what follows the prefix
    // is left open.
    EXPECT_EQ(0u, first.errors[0].rfind("Error while downloading the image : ", 0)) << first.errors[0];
    EXPECT_FALSE(std::filesystem::exists(CacheFile(url)));
    EXPECT_FALSE(Loader::IsDownloading(Loader::CreateMD5(url)));
    EXPECT_EQ(std::vector<engine::Texture*>{nullptr}, chained.loaded);
}

TEST_F(DownLoadImageFromUrlTest, ALoaderDestroyedMidTransferFreesItsKeyAndItsWaiters) {
    const std::string url = server.Url("/p/1.png");
    Seen first, chained;
    Loader* running = Make(url, first);
    running->StartLoad();
    Make(url, chained)->StartLoad();
    // Destroying the loader releases the key and answers the waiter within this call, with no
    // frame in between. Otherwise the waiter would hang and later requests would wait on a
    // transfer that no longer reports.
    engine::DestroyImmediate(running->GetNode());
    EXPECT_FALSE(Loader::IsDownloading(Loader::CreateMD5(url)));
    EXPECT_EQ(std::vector<engine::Texture*>{nullptr}, chained.loaded);
    EXPECT_TRUE(first.loaded.empty());
    // A new request starts its own transfer.
    Seen again;
    Make(url, again)->StartLoad();
    ASSERT_TRUE(RunUntil([&] { return again.loaded.size() == 1; }));
    EXPECT_NE(nullptr, again.loaded[0]);
}

// An empty address fails inside StartLoad, so the half second starts there without any transfer.
// After 0.4 s the object is still there, and after 0.6 s it is gone.
TEST_F(DownLoadImageFromUrlTest, EachLoaderLivesOnItsOwnObjectUntilHalfASecondAfterItFinishes) {
    engine::FakeClock clock;
    Seen seen;
    Loader* loader = Make("", seen);
    const engine::Ref<engine::Node> node(loader->GetNode());
    EXPECT_EQ("DownLoadImageFromUrl", node.Get()->Name());
    loader->StartLoad();
    // The fake clock and the frame length are moved by the same amount, so the result is the same
    // whichever of them the delay is measured by.
    clock.Advance(0.4);
    player.RunFrame(0.4);
    EXPECT_NE(nullptr, node.Get());
    clock.Advance(0.2);
    player.RunFrame(0.2);
    // One more short frame lets a destruction requested in the frame before take effect.
    player.RunFrame(0.01);
    EXPECT_EQ(nullptr, node.Get());
}

TEST_F(DownLoadImageFromUrlTest, TheLoggedAddressLeavesOutItsQuery) {
    Seen seen;
    Loader* loader = Loader::Get();
    // Set before Load, because Load itself writes the line that is checked.
    loader->enableLog = true;
    loader->Load(server.Url("/p/1.png?token=s3cret"));
    EXPECT_TRUE(
        log.Contains(engine::LogType::Log, "[DownLoadImageFromUrl] Url set : " + server.Url("/p/1.png")));
    // The check above would also match an address followed by its query, so this one is needed to
    // prove that the query is missing.
    EXPECT_FALSE(log.Contains("s3cret"));
}

}  // namespace
}  // namespace QV::UIFramework
