// A content update killed again and again loses nothing and finishes: 300 files built by qvversion (eight of
// them in range slices, every group from 0 to 4) from a rate-limited content peer, the client killed at 30
// seeded moments and started again. After each kill the installed list and the record decode, and every
// file the installed list vouches for below the read-write root (what GetAssetPath would read there) hashes
// to its MD5 in that list or in the remote list being installed. At the end every file is in place,
// byte-identical to the server's, and nothing is left staged, partial or half-written.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "download/common/FileStamp.h"
#include "download/layout/ResourceComponent.h"
#include "download/layout/VerifiedFileTable.h"
#include "download/lists/LocalVersionListSerializer.h"
#include "download/lists/RecordInfo.h"
#include "download/tests/http/PeerFixtures.h"
#include "download/tests/resource/BuiltContent.h"
#include "engine/content/Application.h"
#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityJson.h"
#include "tools/contentserver/ContentPeer.h"
#include "tools/testsupport/KillHarness.h"
#include "tools/testsupport/TempFolder.h"

namespace QVFramework::Download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ContentFile;
using test::ReadAll;

constexpr int kFiles = 300;
constexpr int kSliced = 8;
// Bytes per second and request: the first pack comes in about a second, the background groups' sliced files
// take seconds, so that the kills fall all along the run.
constexpr int64_t kRate = 4000000;
constexpr int64_t kSlowRate = 400000;

std::string Md5Of(const std::string& bytes) {
    std::istringstream in(bytes);
    return QVUtility::MD5Hash(in);
}

class UpdateKillTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        engine::PackageSettings settings;
        settings.version = "1.2.3";
        fs::create_directories(package / "streaming" / "assetbundles");
        fs::create_directories(data);
        ASSERT_TRUE(engine::Application::Configure(package.string(), data.string(), settings));
        readOnly = engine::Application::StreamingAssetsPath() + "/assetbundles";
        readWrite = engine::Application::PersistentDataPath() + "/assetbundles";
        for (int i = 0; i < kFiles; ++i) {
            const bool sliced = i < kSliced;
            // Above 5 MiB a file comes in two slices.
            const size_t size = sliced ? 5300000 + 70000 * static_cast<size_t>(i)
                                       : 300 + (static_cast<size_t>(i) * 7919) % 30000;
            const int group = !sliced ? i % 5 : i < 2 ? 1 + i : 3 + i % 2;
            files.push_back({"p" + std::to_string(group) + "/f" + std::to_string(i) + ".bundle",
                             test::Pattern(size, i), false});
        }
        // Shipped as they are: the check reads them from the package and fetches none.
        for (int i = 0; i < 12; ++i)
            files.push_back({"p" + std::to_string(i % 3 + 1) + "/shipped" + std::to_string(i) + ".bundle",
                             test::Pattern(900 + 13 * static_cast<size_t>(i), 1000 + i), true});
        built = test::BuildContent(folder.Path() / "content", files, "1.2.7", readOnly);
        ASSERT_FALSE(built.remote.listMd5.empty());
        contentserver::Options options;
        options.prefixes = {{"cdn", built.served, 0}};
        options.faults = {{"", "", "", -1, {}}};
        options.faults[0].effect.rateBytesPerSecond = kRate;
        for (int i = 2; i < kSliced; ++i) {
            options.faults.push_back({"", "/" + Md5Of(files[static_cast<size_t>(i)].bytes), "", -1, {}});
            options.faults.back().effect.rateBytesPerSecond = kSlowRate;
        }
        peer = std::make_unique<contentserver::ContentPeer>(std::move(options));
    }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }

    // What a killed run left: both lists whole, and every file the installed list vouches for whole.
    // Returns how many files the installed list vouches for.
    int CheckNothingHalfInstalled() {
        std::map<std::string, std::string> listed;  // path -> MD5 in the installed list
        const fs::path list = fs::path(readWrite) / "AssetBundle.json";
        if (fs::exists(list)) {
            listWritten = true;
            try {
                std::istringstream stream(ReadAll(list));
                for (const Resource& r : LocalVersionListSerializer().Deserialize(stream).manifiest)
                    listed[std::string(r.path)] = std::string(r.md5);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the installed list does not decode: " << e.what();
            }
        } else {
            EXPECT_FALSE(listWritten) << "the installed list went missing";
        }
        const fs::path record = fs::path(readWrite) / "RecordInfo.dat";
        if (fs::exists(record)) {
            try {
                const auto info = QVUtility::Json::ToObjectBeta<RecordInfo>(ReadAll(record));
                EXPECT_EQ(built.remote.listMd5, info.versionMD5.value_or(""));
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the record does not decode: " << e.what();
            }
        }
        // The rule GetAssetPath applies once the first pack does: a file below the root is read when the
        // installed list names it with its size. Held here whether or not the first pack applies yet.
        VerifiedFileTable table;
        table.Load(readWrite);
        int vouched = 0;
        for (const ContentFile& f : files) {
            const std::string path = readWrite + "/" + f.path;
            const std::optional<FileStamp> stamp = StampOf(path);
            if (!stamp || !table.Accepts(path, *stamp, VerifyLevel::Listed)) continue;
            ++vouched;
            const std::string md5 = Md5Of(ReadAll(path));
            EXPECT_TRUE(md5 == Md5Of(f.bytes) || md5 == listed[f.path])
                << f.path << " is read from the root but is neither the listed nor the remote file";
        }
        return vouched;
    }

    // The phase a killed run was in: the last line it printed.
    static std::string PhaseOf(const std::string& output) {
        const size_t at = output.rfind("[update] ");
        if (at == std::string::npos) return "before start";
        std::string phase = output.substr(at + 9, output.find('\n', at) - at - 9);
        if (phase.rfind("verified", 0) == 0) return "downloading";
        return phase;
    }

    testsupport::TempFolder folder;
    const fs::path package = folder.Path() / "package";
    const fs::path data = folder.Path() / "data";
    std::string readOnly;
    std::string readWrite;
    std::vector<ContentFile> files;
    test::BuiltContent built;
    std::unique_ptr<contentserver::ContentPeer> peer;
    bool listWritten = false;
};

TEST_F(UpdateKillTest, KilledAtThirtyMomentsItEndsByteIdenticalToTheServer) {
    testsupport::KillPlan plan;
    plan.program = UPDATE_CHILD_PATH;
    plan.args = {package.string(),     data.string(),        peer->BaseUrl("cdn"),
                 built.remote.version, built.remote.listMd5, std::to_string(built.remote.listLength)};
    plan.seed = 20261229;
    plan.kills = 30;
    plan.maxDelay = 600ms;
    plan.bound = 300s;
    // Two moments in three fall anywhere in the first 0.6 s of a run (its start-up, the check, downloads,
    // file checks and list writes); every third falls in the 60 ms after a promotion of the first pack began,
    // which every run that gets that far makes.
    const std::vector<std::chrono::microseconds> moments = testsupport::KillMoments(plan);
    std::map<std::string, int> phases;
    for (int i = 0; i < plan.kills; ++i) {
        testsupport::KillPlan at = plan;
        const bool promoting = i % 3 == 2;
        at.marker = promoting ? "[update] promoting" : "[update] start";
        const auto delay = promoting ? moments[static_cast<size_t>(i)] / 10 : moments[static_cast<size_t>(i)];
        SCOPED_TRACE(testing::Message()
                     << "kill " << i << " at " << delay.count() << " us after " << at.marker);
        const auto temporaries = [this] {
            std::string stamps;
            for (const char* name : {"/AssetBundle.json.tmp", "/RecordInfo.dat.tmp"}) {
                std::error_code error;
                const auto time = fs::last_write_time(readWrite + name, error);
                stamps += error ? "-" : std::to_string(time.time_since_epoch().count());
            }
            return stamps;
        };
        const std::string before = temporaries();
        const testsupport::KillRun run = testsupport::RunUntilKilled(at, delay);
        ++phases[run.killed ? PhaseOf(run.output) : "ended before the kill"];
        if (temporaries() != before && temporaries() != "--") ++phases["(of which in a list write)"];
        CheckNothingHalfInstalled();
    }
    testsupport::Child child = testsupport::StartChild(plan.program, plan.args);
    EXPECT_TRUE(testsupport::ReadToEnd(child, plan.bound)) << "the last run did not end within the bound";
    testsupport::KillRun last;
    last.status = child.Wait();
    last.output = child.text;

    std::string tally;
    for (const auto& [phase, count] : phases) tally += phase + ": " + std::to_string(count) + "; ";
    RecordProperty("killedIn", tally);
    std::printf("kills by phase: %s\n", tally.c_str());
    ASSERT_EQ(0, last.status) << last.output;
    EXPECT_NE(std::string::npos, last.output.find("[update] done")) << last.output;

    for (const ContentFile& f : files) {
        if (f.shipped) {
            EXPECT_FALSE(fs::exists(readWrite + "/" + f.path)) << f.path << " is read from the package";
            continue;
        }
        EXPECT_TRUE(ReadAll(readWrite + "/" + f.path) == f.bytes) << f.path << " differs from the server's";
    }
    EXPECT_EQ(kFiles, CheckNothingHalfInstalled()) << "every fetched file is vouched for";
    EXPECT_FALSE(fs::exists(readWrite + "/DownloadCache"));
    for (const auto& entry : fs::recursive_directory_iterator(readWrite)) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.size() > 9 && name.substr(name.size() - 9) == ".download") << entry.path();
        EXPECT_NE(".tmp", entry.path().extension().string()) << entry.path();
    }
    ASSERT_TRUE(engine::Prefs::Open(data / "prefs.json"));
    EXPECT_EQ("1.2.7", engine::Prefs::GetString(ResourceComponent::kFirstPackVersionKey, ""));
    EXPECT_EQ(0, engine::Prefs::GetInt(ResourceComponent::kCopyTempFilesKey, 0));
}

}  // namespace
}  // namespace QVFramework::Download
