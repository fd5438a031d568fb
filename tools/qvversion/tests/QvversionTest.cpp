// qvversion as the content build uses it; what it writes is read back through the client's serializers, and
// what the client writes is printed by it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "download/lists/LocalVersionListSerializer.h"
#include "download/lists/ReadOnlyVersionListSerializer.h"
#include "download/lists/RecordInfo.h"
#include "download/lists/UpdatableVersionSerializer.h"
#include "engine/content/AtomicFile.h"
#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityJson.h"
#include "tools/testsupport/TempFolder.h"
#include "tools/testsupport/ToolRun.h"

namespace {

namespace fs = std::filesystem;
using namespace QVFramework::Download;

// Hashes through the client's own function instead of Md5Hex, so a test passes only when tool and
// client agree on the digest.
std::string Md5(const std::string& bytes) {
    std::istringstream in(bytes);
    return QVFramework::QVUtility::MD5Hash(in);
}

// One file of the test tree: SetUp writes path and bytes, and the build test compares all three
// fields with the list.
struct Expected {
    std::string path;
    std::string bytes;
    int priority;
};
// The tree in path order, with the priorities the rules give.
const std::vector<Expected> kTree = {
    {"assets-artsres-luabytes@1_assets_all.bundle", "scripts", 1},
    {"customCatalog.bytes", "catalog", 1},
    {"maps/big.bundle", std::string(70000, 'm'), 3},  // no rule: the default
    {"ui/copy.bundle", "icons", 2},
    {"ui/icons.bundle", "icons", 2},
};

// ui/copy.bundle has the bytes of ui/icons.bundle: one file on the server.
class QvversionTest : public testing::Test {
  protected:
    void SetUp() override {
        for (const Expected& e : kTree) folder.Write("tree/" + e.path, e.bytes);
        folder.Write("rules.json", R"({"default": 3, "rules": [
            {"match": "assets-artsres-luabytes@1_assets_all.bundle", "priority": 1},
            {"match": "*.bytes", "priority": 1},
            {"match": "ui/**", "priority": 2}]})");
    }

    struct Run {
        // Starts at a value that none of the tests expects from the tool.
        int exitCode = -1;
        std::string out;
        std::string err;
    };
    // Runs the real program and collects both streams through files. They lie beside "tree", not
    // in it, so the tool does not list them as content.
    Run Tool(std::vector<std::string> args) {
        const std::string outFile = (root / "tool.stdout").string();
        const std::string errFile = (root / "tool.stderr").string();
        Run run;
        run.exitCode = testsupport::SpawnTool(QVVERSION_PATH, std::move(args), outFile, errFile);
        run.out = engine::ReadFile(outFile).value_or("");
        run.err = engine::ReadFile(errFile).value_or("");
        return run;
    }
    std::string Path(const std::string& relative) const { return (root / relative).string(); }

    // Must be declared before root: members are initialised in declaration order, and root takes
    // its value from folder.Path().
    testsupport::TempFolder folder;
    const fs::path root = folder.Path();
};

// Takes the printed MD5, opens the list under that name, and follows its entries to the stored
// files, the way from one name to all content.
TEST_F(QvversionTest, BuildStoresFilesAndTheRemoteListUnderTheirMd5) {
    const Run run = Tool({"build", Path("tree"), Path("server"), "--version", "1.0.5", "--date", "2024-06-07",
                          "--rules", Path("rules.json")});
    ASSERT_EQ(0, run.exitCode) << run.err;
    const std::string listMd5 = run.out.substr(0, run.out.find('\n'));
    const std::optional<std::string> listBytes = engine::ReadFile(root / "server" / listMd5);
    ASSERT_TRUE(listBytes) << listMd5;
    EXPECT_EQ(listMd5, Md5(*listBytes)) << "the list is named by its own MD5";

    std::ifstream in(root / "server" / listMd5, std::ios::binary);
    UpdatableVersionSerializer serializer;
    // The client's deserializer reads the list, so a key or type that the two sides treat
    // differently shows up here.
    const UpdatableVersionList list = serializer.Deserialize(in);
    EXPECT_EQ("1.0.5", list.version);
    EXPECT_EQ("2024-06-07", list.createDate);
    const std::vector<Resource>& entries = list.GetResources();
    // Stops the test on a wrong count, because the loop below indexes entries by the positions of
    // kTree.
    ASSERT_EQ(kTree.size(), entries.size());
    // Comparing by position also checks the sorting, which is why kTree has to stay in path order.
    for (size_t i = 0; i < kTree.size(); ++i) {
        const Expected& e = kTree[i];
        SCOPED_TRACE(e.path);
        const Resource& r = entries[i];
        EXPECT_EQ(e.path, r.path);
        EXPECT_EQ(Md5(e.bytes), r.md5);
        EXPECT_EQ(static_cast<int>(e.bytes.size()), r.size);
        EXPECT_EQ(e.priority, r.priority);
        EXPECT_EQ(e.bytes, engine::ReadFile(root / "server" / r.md5.String()).value_or("<missing>"));
    }
    // Counting the folder's files catches a duplicate or stray file, which the lookups by MD5
    // above would not notice.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root / "server")) ++files;
    EXPECT_EQ(5u, files) << "four distinct contents and the list";
}

// Writes the list into the very tree it describes, twice, to prove that the output file is left
// out.
TEST_F(QvversionTest, ShippedWritesTheReadOnlyListTheClientReads) {
    const std::string out = Path("tree/AssetBundle.json");
    for (int round = 0; round < 2; ++round) {  // the second run meets its own output in the tree
        SCOPED_TRACE(round);
        const Run run =
            Tool({"shipped", Path("tree"), out, "--version", "0.1.0", "--rules", Path("rules.json")});
        ASSERT_EQ(0, run.exitCode) << run.err;
        std::ifstream in(out, std::ios::binary);
        ReadOnlyVersionListSerializer serializer;
        const LocalVersionList list = serializer.Deserialize(in);
        EXPECT_EQ("0.1.0", list.version);
        // A list that included itself would have six entries in the second round.
        // "AssetBundle.json" would also come first, as "A" sorts before "a", and break the path
        // check below.
        ASSERT_EQ(5u, list.manifiest.size());
        EXPECT_EQ("assets-artsres-luabytes@1_assets_all.bundle", list.manifiest[0].path);
        EXPECT_EQ(Md5("scripts"), list.manifiest[0].md5);
        EXPECT_EQ(1, list.manifiest[0].priority);
    }
}

// Covers three of the kinds dump knows: the binary installed list, the record and a shipped list.
// The remote list is read back in the build test.
TEST_F(QvversionTest, DumpPrintsWhatTheClientWrote) {
    LocalVersionList installed;
    installed.version = "2.1";
    Resource entry;
    entry.md5 = "7d793037a0760186574b0282f2f435e7";
    entry.path = "ui/x.ab";
    entry.size = 70000;
    entry.zipPath = "z.zip";
    installed.manifiest = {entry};
    entry.path = "b.bundle";
    entry.size = 3;
    // The same entry object is used again, so its archive name has to be cleared; the second
    // printed line then has no "zip" part.
    entry.zipPath.reset();
    installed.manifiest.push_back(entry);
    {
        // The inner block closes the stream before the tool runs, so buffered bytes have reached
        // the file by then.
        std::ofstream out(root / "AssetBundle.json", std::ios::binary);
        LocalVersionListSerializer serializer;
        ASSERT_TRUE(serializer.Serialize(out, installed));
    }
    Run run = Tool({"dump", Path("AssetBundle.json")});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(
        "installed list 2.1, 2 entries\n"
        "7d793037a0760186574b0282f2f435e7 70000 ui/x.ab zip z.zip\n"
        "7d793037a0760186574b0282f2f435e7 3 b.bundle\n",
        run.out);

    RecordInfo record;
    record.versionMD5 = "7d793037a0760186574b0282f2f435e7";
    record.downloadedCount = 4;
    // Larger than 32 bits can hold, so a narrower read in the tool would show. The groups add up
    // to the totals: 1 + 3 = 4 files and 7 + 5000000000 bytes.
    record.downloadedLength = 5000000007;
    record.groupRecordInfos[0] = {1, 7};
    record.groupRecordInfos[4] = {3, 5000000000};
    ASSERT_TRUE(
        engine::WriteFileAtomic(root / "RecordInfo.dat", QVFramework::QVUtility::Json::ToJson(record)));
    run = Tool({"dump", Path("RecordInfo.dat")});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(
        "record 7d793037a0760186574b0282f2f435e7, 4 files, 5000000007 bytes\n"
        "group 0: 1 files, 7 bytes\n"
        "group 4: 3 files, 5000000000 bytes\n",
        run.out);

    // Starts with a byte order mark, which has to be skipped before parsing. There is no
    // createDate, so it prints as a shipped list, and the absent zipPath adds nothing to the line.
    folder.Write("shipped.json",
                 "\xEF\xBB\xBF{\"version\":\"0.1.0\",\"manifiest\":[{\"path\":\"a\",\"md5\":\"m\",\"size\":2,"
                 "\"priority\":1}]}");
    run = Tool({"dump", Path("shipped.json")});
    EXPECT_EQ("shipped list 0.1.0, 1 entries\nm 2 priority 1 a\n", run.out) << run.err;
}

// Each case fails at a different check: missing tree, output inside the tree, a priority given as
// text, too few arguments, and an unknown command.
TEST_F(QvversionTest, BadInputSaysWhyAndExitsTwo) {
    folder.Write("bad-rules.json", R"({"rules": [{"match": "*", "priority": "high"}]})");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"build", Path("missing"), Path("server")}, "is not a folder"},
        {{"build", Path("tree"), Path("tree/server")}, "must not be inside the tree"},
        {{"shipped", Path("tree"), Path("out.json"), "--rules", Path("bad-rules.json")}, "each rule is"},
        {{"shipped", Path("tree")}, "shipped needs TREE and OUTFILE"},
        {{"pack"}, "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const Run run = Tool(c.args);
        EXPECT_EQ(2, run.exitCode);
        EXPECT_NE(std::string::npos, run.err.find(c.says)) << run.err;
    }
    // The refusal has to come before any folder is created, so the rejected build leaves the tree
    // as it was.
    EXPECT_FALSE(fs::exists(root / "tree" / "server"));
    // The file holds "icons", which is not JSON. Read as a binary list, its first byte "i" is the
    // length 105 with only four bytes left, so that attempt fails too and dump exits with 1.
    const Run unreadable = Tool({"dump", Path("tree/ui/icons.bundle")});
    EXPECT_EQ(1, unreadable.exitCode);
}

}  // namespace
