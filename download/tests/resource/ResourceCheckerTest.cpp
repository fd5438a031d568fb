// The resource check over real lists in real folders, read through the default loader (file:// requests,
// frames driven): the status table, the inputs' fallbacks, the deep check's hashing, and names from the
// remote list that would leave the read-write root.

#include "download/resource/ResourceChecker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "download/common/ContentPaths.h"
#include "download/resource/DefaultResourceHelper.h"
#include "download/tests/http/PeerFixtures.h"
#include "download/tests/resource/ResourceFixture.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "frame/foundation/StageworkException.h"
#include "frame/util/QVUtilityJson.h"

namespace QVFramework::Download {
namespace {

namespace fs = std::filesystem;
using test::Md5Of;
using test::ResourceOf;

// Length and MD5 both come from the same bytes, so two entries made from equal bytes match and a
// changed byte string makes a stale one. Of("a", "AAA") has length 3 and the MD5 of "AAA".
Resource Of(const std::string& path, const std::string& bytes, int priority = 0) {
    return ResourceOf(path, static_cast<int32_t>(bytes.size()), Md5Of(bytes), priority);
}

// Every file and folder under a root, with the files' bytes: what a check must leave as it was.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> seen;
    std::error_code error;
    // The error code forms are used so that a missing root gives an empty map instead of an
    // exception; an error midway ends the walk with what was seen so far.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const std::string relative = fs::relative(it->path(), root).generic_string();
        seen[relative] = it->is_regular_file() ? test::ReadAll(it->path()) : std::string("<dir>");
    }
    return seen;
}

// Each test writes lists and files below the two roots, runs a check through the module, and
// compares the recorded outcome, the updater factory's journal and the folders on disk. The real
// module is used throughout; the loader is the default one unless a test swaps in a scripted
// helper.
class ResourceCheckerTest : public test::LayoutFixture {
  protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        sentinel = fs::path(readWrite).parent_path() / "sentinel";
        Write(sentinel / "inner" / "keep.txt", "keep");
        helper = engine::Node::Create("loader")->AddComponent<DefaultResourceHelper>();
        module = std::make_unique<ResourceManager>();
        module->SetReadOnlyPath(readOnly);
        module->SetReadWritePath(readWrite);
        module->SetResourceHelper(helper);
        module->SetupResourceUpdater();
    }
    void TearDown() override {
        // Destroyed before the snapshot, so the comparison also covers anything the module does
        // while going away.
        module.reset();
        EXPECT_EQ((std::map<std::string, std::string>{{"inner", "<dir>"}, {"inner/keep.txt", "keep"}}),
                  Snapshot(sentinel))
            << "nothing beside the read-write root is touched";
        LayoutFixture::TearDown();
    }

    // The root is the place where the module looks for the remote list, so the list is itself a
    // file there and a deep check counts it among those it hashes and removes.
    void Remote(const std::vector<Resource>& entries) const {
        Write(readWrite + "/StageworkVersion.dat", test::RemoteListBytes(entries));
    }
    void Shipped(const std::vector<Resource>& entries) const {
        Write(readOnly + "/AssetBundle.json", test::ShippedListBytes(entries));
    }
    // The order matters: the player's frame moves the loader and its requests on, then the
    // module's update drains completions queued for it. Running the player alone leaves a finished
    // deep check waiting.
    void Frame() {
        player.RunFrame(1.0 / 30);
        module->Update(1.0f / 30, 1.0f / 30);
    }
    // A fresh check object, as each run's set-up makes.
    void NewRun() {
        // Without this a second Check in one test would see the previous run's ended flag and
        // return at once with old numbers.
        outcome = {};
        module->SetupResourceUpdater();
    }
    void Check(const std::string& versionMd5, bool deep = false) {
        if (deep)
            module->DeepCheckResources(versionMd5, test::Recorder(outcome));
        else
            module->CheckResources(versionMd5, test::Recorder(outcome));
        // Neither check call has finished when it returns: the lists arrive over later frames, so
        // the outcome is read only after it has ended.
        ASSERT_TRUE(test::Until([&] { return outcome.ended; }, [&] { Frame(); }));
    }
    std::map<std::string, std::string> Queued() const {
        std::map<std::string, std::string> queued;
        // The group is part of the key, so a file queued with the wrong group fails the comparison
        // even if its path is right: "x.bundle" in group 4 becomes "x.bundle@4".
        for (const auto& a : factory.journal->added)
            queued[a.name + "@" + std::to_string(a.priority)] = a.path;
        return queued;
    }
    std::vector<std::string> ReportsNamed(const std::string& name) {
        std::vector<std::string> texts;
        // Reports of other types are passed over, and the order of the rest is kept, so tests can
        // compare the texts as a sequence.
        for (const auto& row : reports->OfType("WDownload"))
            if (row.name == name) texts.push_back(row.extra);
        return texts;
    }

    engine::Player player;
    // Records what the check hands to the updater, so a test can read the queue without a download
    // being made.
    test::RecordingUpdaterFactory factory;
    DefaultResourceHelper* helper = nullptr;  // owned by its node
    std::unique_ptr<ResourceManager> module;
    test::CheckOutcome outcome;
    fs::path sentinel;
};

// One entry for each place a current copy can be. a is shipped as the remote list wants it, so its
// installed duplicate goes; b is current only in the read-write root; c is installed but stale; d
// is shipped with an MD5 that differs only in letter case. The removals are a's duplicate and
// old/gone.bundle, hence 2. The updates are c and d at 3 bytes each, hence 2 files and 6 bytes.
TEST_F(ResourceCheckerTest, EachResourceIsReadFromWhereItsCurrentCopyIs) {
    Remote({Of("a/shipped.bundle", "AAA", 1), Of("b/installed.bundle", "BBB", 2),
            Of("c/new.bundle", "CCC", 3), Of("d/case.bundle", "DDD", 1)});
    Resource upper = Of("d/case.bundle", "DDD");
    std::string md5 = upper.md5.String();
    // toupper is undefined for negative values, so the character is converted to unsigned first.
    for (char& ch : md5) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    upper.md5 = md5;
    Shipped({Of("a/shipped.bundle", "AAA"), Of("b/installed.bundle", "old B"), upper});
    WriteInstalledList({Installed("a/shipped.bundle", "AAA"), Installed("b/installed.bundle", "BBB"),
                        Installed("c/new.bundle", "stale C"), Installed("old/gone.bundle", "gone")});
    Check("m");

    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(0, outcome.moved);
    EXPECT_EQ(2, outcome.removed);
    EXPECT_EQ(2, outcome.updates);
    EXPECT_EQ(6, outcome.total);
    EXPECT_EQ(6, outcome.compressed);
    EXPECT_FALSE(fs::exists(readWrite + "/a/shipped.bundle")) << "the shipped copy is current";
    EXPECT_EQ("BBB", Read(readWrite + "/b/installed.bundle"));
    EXPECT_EQ("stale C", Read(readWrite + "/c/new.bundle")) << "left for the updater";
    EXPECT_FALSE(fs::exists(readWrite + "/old")) << "the unnamed file and its folder go";
    // The target path differs between the two entries: c, in group 3, goes straight to its place
    // in the root, while d, in group 1, goes below DownloadCache.
    EXPECT_EQ(
        (std::map<std::string, std::string>{{"c/new.bundle@3", readWrite + "/c/new.bundle"},
                                            {"d/case.bundle@1", readWrite + "/DownloadCache/d/case.bundle"}}),
        Queued())
        << "MD5s differing in case do not match";
    EXPECT_EQ(std::optional<bool>(true), factory.journal->checkComplete)
        << "the installed list is to be rewritten";

    const auto* infos = module->ResourceInfos();
    ASSERT_NE(nullptr, infos);
    ASSERT_EQ(4u, infos->size());
    EXPECT_TRUE(infos->at(ResourceName("a/shipped.bundle")).StorageInReadOnly());
    EXPECT_TRUE(infos->at(ResourceName("b/installed.bundle")).Ready());
    EXPECT_TRUE(infos->at(ResourceName("c/new.bundle")).NeedUpdate());
    // The lookup key is built from the name alone and still finds the entry, so the group takes no
    // part in key equality. The stored key holds the remote list's group 1, although the shipped
    // entry was made with group 0.
    EXPECT_EQ(1, infos->find(ResourceName("a/shipped.bundle"))->first.Priority());
    ASSERT_NE(nullptr, module->ReadWriteResourceInfos());
    // Only b remains: a is read from the package, and c's stale copy does not count as an
    // installed resource even though its file is still there.
    ASSERT_EQ(1u, module->ReadWriteResourceInfos()->size());
    EXPECT_EQ("b/installed.bundle", module->ReadWriteResourceInfos()->begin()->first.Name());
    // The recorder counts the two queued files, so 2 + 2 gives the four resources of the remote
    // list.
    EXPECT_EQ(4, module->DownloadRecorder().TotalFileCount() + 2) << "the recorder's totals follow the check";
    EXPECT_EQ((std::vector<std::string>{
                  R"({"movedCount":0,"removedCount":2,"updateCount":2,"totalLength":6,"compressLength":0})"}),
              ReportsNamed("ResourceChecker"));
}

// The shipped and installed lists also name x.bundle, with other bytes and without group 4. If one
// of them arrives first, the entry exists before its group is known, and the remote list must
// still set it; the order 3, 2, 1, 0 is the extreme case, with the remote list last.
TEST_F(ResourceCheckerTest, TheRemoteListsGroupWinsWhateverOrderTheInputsArriveIn) {
    test::ScriptedHelper scripted;
    module->SetResourceHelper(&scripted);
    const std::string rw = "file://" + readWrite;
    scripted.bytes[rw + "/StageworkVersion.dat"] = test::RemoteListBytes({Of("x.bundle", "new", 4)});
    scripted.bytes["file://" + readOnly + "/AssetBundle.json"] =
        test::ShippedListBytes({Of("x.bundle", "old")});
    Install("x.bundle", "older");
    scripted.bytes[rw + "/AssetBundle.json"] = test::ReadAll(readWrite + "/AssetBundle.json");
    {
        WriteInstalledList({Installed("x.bundle", "older")});
        // The scripted helper answers from its table and not from the disk, so the list just
        // written has to be copied into it.
        scripted.bytes[rw + "/AssetBundle.json"] = test::ReadAll(readWrite + "/AssetBundle.json");
    }
    // Calls: 0 remote, 1 shipped, 2 installed, 3 record.
    const std::vector<std::vector<size_t>> orders = {{0, 1, 2, 3}, {1, 2, 3, 0}, {2, 0, 3, 1}, {3, 2, 1, 0}};
    for (const auto& order : orders) {
        SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2] << order[3]);
        NewRun();
        // Answers are addressed by position in this list, so old calls must go before the new run
        // makes its four.
        scripted.calls.clear();
        module->CheckResources("m", test::Recorder(outcome));
        ASSERT_EQ(4u, scripted.calls.size());
        scripted.Deliver(order);
        ASSERT_TRUE(outcome.ended);
        EXPECT_EQ((std::map<std::string, std::string>{{"x.bundle@4", readWrite + "/x.bundle"}}), Queued());
    }
}

// A record counts only for the list it was made against. The record is for M1: checking M1 passes
// on its 4 files and 5000 bytes, checking M2 passes on nothing, and a deep check ignores the
// record even for M1.
TEST_F(ResourceCheckerTest, RecordedProgressIsHandedOnOnlyForTheSameListAndNoDeepCheck) {
    struct Case {
        const char* name;
        std::string md5;
        bool deep;
        bool handedOn;
    };
    const Case cases[] = {
        {"same list", "M1", false, true},
        {"other list", "M2", false, false},
        {"deep check", "M1", true, false},
    };
    RecordInfo record;
    record.versionMD5 = "M1";
    record.downloadedCount = 4;
    record.downloadedLength = 5000;
    record.groupRecordInfos[1] = {4, 5000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lists, file and record are written again for each case, so no case depends on what the
        // check before it removed or changed.
        Remote({Of("x.bundle", "new", 1)});
        Install("RecordInfo.dat", QVUtility::Json::ToJson(record));
        NewRun();
        Check(c.md5, c.deep);
        EXPECT_TRUE(outcome.success);
        EXPECT_EQ(c.handedOn ? 4 : 0, outcome.downloadedCount);
        EXPECT_EQ(c.handedOn ? 5000 : 0, outcome.downloadedSize);
        EXPECT_EQ(c.handedOn, outcome.records.has_value());
        if (c.handedOn) {
            EXPECT_EQ(record.groupRecordInfos, *outcome.records);
        }
        // The recorder adds the recorded files to those still queued: 4 done plus x.bundle makes 5
        // when the progress is handed on, and 1 when it is not.
        EXPECT_EQ(1 + (c.handedOn ? 4 : 0), module->DownloadRecorder().TotalFileCount());
        EXPECT_EQ(c.handedOn ? 5000 : 0, module->DownloadRecorder().SuccessLength());
    }
}

TEST_F(ResourceCheckerTest, OnlyTheTemporaryInstalledListIsReadInItsPlace) {
    engine::LogCapture log;
    Remote({Of("b.bundle", "BBB", 1)});
    WriteInstalledList({Installed("b.bundle", "BBB")});
    // After the rename the root holds the installed file and the temporary list, but no list under
    // the usual name.
    fs::rename(readWrite + "/AssetBundle.json", readWrite + "/AssetBundle.json.tmp");
    Check("m");
    // The log line is what tells the two readings apart: an update count of 0 alone would also fit
    // a check that had hashed the file.
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Use temp version list file"));
    EXPECT_EQ(0, outcome.updates) << "the temporary list vouches for the file";
    EXPECT_EQ("BBB", Read(readWrite + "/b.bundle"));
}

// An empty list and an unparsable one take the same road: the root is hashed as in a deep check.
// b's bytes match the remote list and are kept, c has no copy, so one update is queued. The list
// file is then just a file the remote list does not name, and it goes.
TEST_F(ResourceCheckerTest, AnUnusableInstalledListFallsBackToHashing) {
    for (const std::string& bytes : {std::string(), std::string("not a list")}) {
        SCOPED_TRACE(bytes);
        Remote({Of("b.bundle", "BBB", 1), Of("c.bundle", "CCC", 1)});
        Install("b.bundle", "BBB");
        Install("AssetBundle.json", bytes);
        NewRun();
        Check("m");
        EXPECT_TRUE(outcome.success);
        EXPECT_EQ(1, outcome.updates) << "the hashed copy of b counts";
        EXPECT_EQ("BBB", Read(readWrite + "/b.bundle"));
        EXPECT_FALSE(fs::exists(readWrite + "/AssetBundle.json")) << "hashed, unnamed, deleted";
    }
    // One report for each of the two inputs. The same report name also carries the JSON summary of
    // a finished check, which starts with a brace and is filtered out here.
    EXPECT_EQ((std::vector<std::string>{"Deserialize version file failed,Use deep check instead",
                                        "Deserialize version file failed,Use deep check instead"}),
              [&] {
                  std::vector<std::string> texts;
                  for (const auto& t : ReportsNamed("ResourceChecker"))
                      if (t.front() != '{') texts.push_back(t);
                  return texts;
              }());
}

TEST_F(ResourceCheckerTest, AMissingRemoteListFailsTheCheckAndTouchesNothing) {
    engine::LogCapture log;
    // The stray file is bait: a check that got as far as cleaning would delete it, since no remote
    // list names it. The equal snapshots show that a failed check stops before that.
    WriteInstalledList({Installed("stray.bundle", "stray")});
    const auto before = Snapshot(readWrite);
    Check("m");
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(0, outcome.removed);
    EXPECT_EQ(0, outcome.updates);
    EXPECT_EQ(0, outcome.total);
    EXPECT_FALSE(outcome.records.has_value());
    EXPECT_EQ(before, Snapshot(readWrite));
    EXPECT_TRUE(factory.journal->added.empty());
    bool found = false;
    // Only the start is compared, because the rest of the message is the loader's own error text.
    for (const auto& line : log.Lines())
        found |= line.text.starts_with("Updatable version list 'file://" + readWrite +
                                       "/StageworkVersion.dat' is invalid, error message is '");
    EXPECT_TRUE(found);

    // An empty error text reads "<Empty>".
    engine::LogCapture second;
    test::ScriptedHelper scripted;
    // With no text from the loader the message needs a placeholder, or it would end in an empty
    // pair of quotes.
    scripted.failureText.clear();
    module->SetResourceHelper(&scripted);
    NewRun();
    module->CheckResources("m", test::Recorder(outcome));
    scripted.Deliver();
    ASSERT_TRUE(outcome.ended);
    EXPECT_TRUE(
        second.Contains(engine::LogType::Error, "Updatable version list 'file://" + readWrite +
                                                    "/StageworkVersion.dat' is invalid, error message is "
                                                    "'<Empty>'."));
}

// Each list may be delivered once per run, whether it loaded or failed: a failed shipped or
// installed list counts as parsed too, so a second answer throws in both variants. The remote list
// is tried only with bytes.
TEST_F(ResourceCheckerTest, AnInputArrivingTwiceThrows) {
    test::ScriptedHelper scripted;
    module->SetResourceHelper(&scripted);
    const std::string rw = "file://" + readWrite;
    scripted.bytes[rw + "/StageworkVersion.dat"] = test::RemoteListBytes({Of("x.bundle", "new", 1)});
    struct Case {
        size_t call;
        bool withBytes;
        std::string text;
    };
    const Case cases[] = {
        {0, true, "Updatable version list has been parsed."},
        {1, true, "Read-only version list has been parsed."},
        {1, false, "Read-only version list has been parsed."},
        {2, true, "Read-write version list has been parsed."},
        {2, false, "Read-write version list has been parsed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + (c.withBytes ? " (loaded)" : " (failed)"));
        // Both optional lists start each case without bytes, so their calls fail unless the case
        // puts some in below.
        scripted.bytes.erase("file://" + readOnly + "/AssetBundle.json");
        scripted.bytes.erase(rw + "/AssetBundle.json");
        if (c.withBytes && c.call == 1)
            scripted.bytes["file://" + readOnly + "/AssetBundle.json"] =
                test::ShippedListBytes({Of("x.bundle", "o")});
        if (c.withBytes && c.call == 2) {
            WriteInstalledList({Installed("x.bundle", "older")});
            scripted.bytes[rw + "/AssetBundle.json"] = test::ReadAll(readWrite + "/AssetBundle.json");
        }
        NewRun();
        scripted.calls.clear();
        module->CheckResources("m", test::Recorder(outcome));
        // Only this one call is answered, so the run is still waiting for its other inputs when
        // the repeat arrives and cannot have ended in between.
        scripted.Answer(c.call);
        try {
            scripted.Answer(c.call);
            ADD_FAILURE() << "no exception";
        } catch (const StageworkException& e) {
            EXPECT_EQ(c.text, e.what());
        }
        // WriteInstalledList left a list and a file in the root; they are removed so the next case
        // starts without them.
        fs::remove(readWrite + "/AssetBundle.json");
        fs::remove(readWrite + "/x.bundle");
    }
}

// The shipped list is optional, so a bad one does not fail the check. In the repeated-name case
// both entries match the remote list's MD5: had either been kept, x.bundle would count as shipped
// and the updates would be 0 and not 1.
TEST_F(ResourceCheckerTest, AnUnusableShippedListIsLoggedAndCountsAsEmpty) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;  // the start of the logged text
    };
    const Case cases[] = {
        {"not JSON", "not json", "Serialize json exception"},
        {"no entries", test::ShippedListBytes({}), "Deserialize read-only version list failure."},
        {"a name twice", test::ShippedListBytes({Of("x.bundle", "XXX"), Of("x.bundle", "XXX")}),
         "You must set read-only info of 'x.bundle' only once."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made inside the loop so that a message logged by an earlier case cannot satisfy this
        // one.
        engine::LogCapture log;
        Remote({Of("x.bundle", "XXX", 1)});
        Write(readOnly + "/AssetBundle.json", c.bytes);
        NewRun();
        Check("m");
        EXPECT_TRUE(outcome.success);
        EXPECT_EQ(1, outcome.updates) << "nothing is shipped";
        bool found = false;
        for (const auto& line : log.Lines())
            found |= line.type == engine::LogType::Error && line.text.starts_with(c.error);
        EXPECT_TRUE(found);
    }
}

// a needs no download because the shipped copy matches, and c none because its hash does. The
// VersionList folder is an exception to the cleaning: its file is kept although the remote list
// does not name it.
TEST_F(ResourceCheckerTest, ADeepCheckHashesTheRootAndKeepsOnlyWhatTheRemoteListNames) {
    Remote({Of("a.bundle", "AAA", 1), Of("c.bundle", "CCC", 3)});
    Shipped({Of("a.bundle", "AAA")});
    WriteInstalledList({Installed("c.bundle", "CCC")});
    Install("RecordInfo.dat", "{}");
    Install("VersionList/keep.txt", "kept");
    Stage("c.bundle.download", "partial");  // a deep check discards staged and partial downloads
    Check("m", true);
    EXPECT_TRUE(outcome.success);
    // The lists, the record, the staged partial; c's own copy matches.
    EXPECT_EQ(4, outcome.removed);
    EXPECT_EQ(0, outcome.updates);
    // Once the check has ended the module has no count to pass on and gives 1, which keeps a
    // progress fraction computed from it from dividing by zero.
    EXPECT_EQ(module->TotalCheckFileCount(), 0 + 1) << "the check is gone: the module reads 1";
    EXPECT_EQ((std::map<std::string, std::string>{
                  {"VersionList", "<dir>"}, {"VersionList/keep.txt", "kept"}, {"c.bundle", "CCC"}}),
              Snapshot(readWrite));
}

TEST_F(ResourceCheckerTest, ADeepCheckOfOnlyTheListsQueuesEveryUnshippedFile) {
    Remote({Of("a.bundle", "AAA", 1), Of("c.bundle", "CCC", 3), Of("d/e.bundle", "EEE", 2)});
    Shipped({Of("a.bundle", "AAA")});
    // The entry is given by length and MD5 without bytes, so the list claims c.bundle while no
    // such file exists. A deep check goes by the hashed files and queues c anyway.
    WriteInstalledList({{"c.bundle", 3, Md5Of("CCC")}});
    Install("RecordInfo.dat", "{}");
    module->DeepCheckResources("m", test::Recorder(outcome));
    // The module's queue is not drained meanwhile, so the check is there to be read until the hashing ends.
    ASSERT_TRUE(test::Until([&] { return module->DeepCheckedFileCount() == module->TotalCheckFileCount(); },
                            [&] { player.RunFrame(1.0 / 30); }));
    // The remote list, the installed list and the record are the files in the root. None is a
    // named resource, so all three are hashed and then removed.
    EXPECT_EQ(3, module->TotalCheckFileCount());
    ASSERT_TRUE(test::Until([&] { return outcome.ended; }, [&] { Frame(); }));
    EXPECT_EQ(3, outcome.removed);
    EXPECT_EQ((std::map<std::string, std::string>{{"c.bundle@3", readWrite + "/c.bundle"},
                                                  {"d/e.bundle@2", readWrite + "/DownloadCache/d/e.bundle"}}),
              Queued());
    EXPECT_FALSE(fs::exists(readWrite)) << "an empty root goes too";
}

// None of the 200 files is named by the remote list, so a completion that still acted would delete
// them all. The unchanged snapshot and the outcome that never ends together show that Reset cut
// the run off from both its cleaning and its callback.
TEST_F(ResourceCheckerTest, ResetDuringHashingMakesTheCompletionANoOp) {
    Remote({Of("a.bundle", "AAA", 1)});
    for (int i = 0; i < 200; ++i) Install("many/" + std::to_string(i) + ".bin", std::string(4096, 'x'));
    const auto before = Snapshot(readWrite);
    module->DeepCheckResources("m", test::Recorder(outcome));
    module->Reset();  // before any frame: the completion has not been drained yet
    ASSERT_TRUE(test::Until([&] { return module->DeepCheckedFileCount() == module->TotalCheckFileCount(); },
                            [&] { Frame(); }));
    // Extra frames after the hashing has ended give a completion still in the queue the chance to
    // run before the outcome is looked at.
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_FALSE(outcome.ended);
    EXPECT_EQ(before, Snapshot(readWrite));
}

// One link leads to a folder and one to a file, both outside the root. If they were followed,
// keep.txt would be hashed as an unnamed file and removed; the links themselves are neither
// counted nor deleted.
TEST_F(ResourceCheckerTest, ADeepCheckFollowsNoLink) {
    Remote({Of("a.bundle", "AAA", 1)});
    fs::create_directories(readWrite);
    fs::create_directory_symlink(sentinel, readWrite + "/linked");
    fs::create_symlink(sentinel / "inner" / "keep.txt", readWrite + "/keep.link");
    Check("m", true);
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(1, outcome.removed) << "only the remote list itself";
    EXPECT_TRUE(fs::is_symlink(readWrite + "/linked"));
    EXPECT_TRUE(fs::is_symlink(readWrite + "/keep.link"));
}

TEST_F(ResourceCheckerTest, AnUnsafeNameFailsTheCheckAndNothingIsTouched) {
    EXPECT_EQ("Unsafe resource name '../x'.", UnsafeNameMessage("../x"));
    // The length is given because a plain literal would end at the null character; the message
    // shows that character in escaped form so it stays readable in a log.
    EXPECT_EQ("Unsafe resource name 'a\\x00b'.", UnsafeNameMessage(std::string("a\0b", 3)));
    // The ways a name can be unfit as a relative path: climbing out directly or from a subfolder,
    // an absolute path, a backslash, a colon, a dot segment, an empty segment, an empty name and
    // an embedded null character.
    const std::vector<std::string> names = {
        "../x", "/tmp/x", "a\\b", "a/./b", "c:x", "", std::string("a\0b", 3), "a//b", "..", "a/../../x"};
    WriteInstalledList({Installed("stray.bundle", "stray")});
    for (const std::string& name : names) {
        SCOPED_TRACE(testing::PrintToString(name));
        engine::LogCapture log;
        // The good entry comes first to show that one bad name rejects the whole list: fine.bundle
        // is not queued either.
        Remote({Of("fine.bundle", "F", 1), ResourceOf(name, 1, Md5Of("x"), 1)});
        // Taken after the remote list is written, since that list lies in the same root and
        // changes with each name.
        const auto before = Snapshot(readWrite);
        NewRun();
        Check("m");
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(0, outcome.removed);
        EXPECT_EQ(0, outcome.updates);
        EXPECT_TRUE(log.Contains(engine::LogType::Error, UnsafeNameMessage(name)));
        EXPECT_EQ(before, Snapshot(readWrite));
        EXPECT_TRUE(factory.journal->added.empty());
    }
}

// Names are judged in list order and the first fault ends the reading, so just one of the two
// messages is logged. In x, unsafe, x the repeat exists only from the third entry on, and the
// unsafe second entry is reported; in x, x, unsafe it is the other way round.
TEST_F(ResourceCheckerTest, ARemoteListFaultIsTheFirstInListOrder) {
    std::vector<Resource> many;
    for (int i = 0; i < 40; ++i) many.push_back(Of("g/" + std::to_string(i) + ".bundle", "G", 1));
    const Resource x = Of("x.bundle", "X", 1);
    const Resource unsafe = ResourceOf("../y", 1, Md5Of("y"), 1);
    struct Case {
        const char* name;
        std::vector<Resource> entries;
        std::string logged;
        std::string notLogged;
    };
    const std::string twice = "You must set version info of 'x.bundle' only once.";
    const std::string twiceDeep = "You must set version info of 'g/2.bundle' only once.";
    std::vector<Resource> repeatAfterMany = many;
    // The list now has g/0 to g/39, then g/2 again as entry 40 counted from zero, then the unsafe
    // name as entry 41. The repeat must be found against a name 38 places back and still be
    // reported ahead of the unsafe one.
    repeatAfterMany.push_back(many[2]);
    repeatAfterMany.push_back(unsafe);
    const Case cases[] = {
        {"a repeat", {Of("fine.bundle", "F", 1), x, x}, twice, UnsafeNameMessage("../y")},
        {"an unsafe name before the repeat", {x, unsafe, x}, UnsafeNameMessage("../y"), twice},
        {"a repeat before the unsafe name", {x, x, unsafe}, twice, UnsafeNameMessage("../y")},
        {"a repeat among many names", repeatAfterMany, twiceDeep, UnsafeNameMessage("../y")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::LogCapture log;
        Remote(c.entries);
        NewRun();
        Check("m");
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(0, outcome.updates);
        EXPECT_TRUE(log.Contains(engine::LogType::Error, c.logged));
        EXPECT_FALSE(log.Contains(engine::LogType::Error, c.notLogged));
        EXPECT_TRUE(factory.journal->added.empty());
    }
}

}  // namespace
}  // namespace QVFramework::Download
