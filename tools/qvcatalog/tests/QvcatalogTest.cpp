/*
 * Runs the built qvcatalog program on small content trees and checks its exit codes, messages and
 * files. The fixture makes a temporary folder with one good tree, and its Tool method starts the
 * program and collects what it printed. The tests then load the bundles and catalogs in their own
 * process with the engine's readers, so writer and reader are checked against each other. Reading
 * relies on process-wide run-time properties and loaded bundles: a property must be set before a
 * catalog is read, and TearDown resets both.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "assets/addressables/AddressablesManager.h"
#include "assets/assetstools/CustomCatalogSerializer.h"
#include "engine/addressables/RuntimeProperties.h"
#include "engine/content/AtomicFile.h"
#include "engine/content/Bundle.h"
#include "engine/core/Log.h"
#include "tools/testsupport/TempFolder.h"
#include "tools/testsupport/ToolRun.h"

namespace {

namespace fs = std::filesystem;
using QV::Asset::CustomCatalogSerializer;

class QvcatalogTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        // The four files differ on purpose: an unknown type with capitals, a text, a scene, and a
        // file under a top folder already called Assets, where the key must not get the prefix
        // twice. Counts in the tests depend on this list.
        Write("tree/ui/icons/Sword.PNG", "png");
        Write("tree/ui/title.txt", "Title");
        Write("tree/maps/battle.scene.json", R"({"name": "battle", "nodes": []})");
        Write("tree/Assets/artsres/luabytes/main.lua.bytes", "return 1");
    }
    void TearDown() override {
        // Loaded bundles, properties and the log setting belong to the process and not to the
        // fixture, so they would leak into the next test.
        engine::Bundle::UnloadAll(true);
        engine::RuntimeProperties::ClearCachedPropertyValues();
        engine::Log::SetConsoleEnabled(true);
    }
    // Makes missing parent folders first, since a stream does not create them. The temporary
    // stream is closed at the end of the statement, so the bytes are in the file before the tool
    // starts.
    void Write(const fs::path& relative, const std::string& bytes) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << bytes;
    }

    struct Run {
        // Stays at -1 until the tool has run, a value different from the codes the tests expect.
        int exitCode = -1;
        std::string out;
        std::string err;
    };
    Run Tool(std::vector<std::string> args) {
        // The captured output lies beside the trees in the root folder, not inside one, so it is
        // not packed by a later run.
        const std::string outFile = (root / "tool.stdout").string();
        const std::string errFile = (root / "tool.stderr").string();
        Run run;
        run.exitCode = testsupport::SpawnTool(QVCATALOG_PATH, std::move(args), outFile, errFile);
        run.out = engine::ReadFile(outFile).value_or("");
        run.err = engine::ReadFile(errFile).value_or("");
        return run;
    }

    testsupport::TempFolder folder;
    // Initialized from folder, so it must stay declared after it: members are initialized in order
    // of declaration.
    const fs::path root = folder.Path();
};

TEST_F(QvcatalogTest, PacksEachFolderAndCatalogsItsAssets) {
    const Run run = Tool({(root / "tree").string(), (root / "out").string()});
    ASSERT_EQ(0, run.exitCode) << run.err;
    // Bundle files keep the letter case of the folder, unlike the asset keys, which are folded.
    for (const char* bundle : {"Assets.bundle", "maps.bundle", "ui.bundle"})
        EXPECT_TRUE(fs::exists(root / "out" / bundle));

    const engine::Ref<engine::Bundle> ui = engine::Bundle::LoadFromFile(root / "out" / "ui.bundle");
    ASSERT_TRUE(ui);
    // Asset names are relative to the bundle's folder and keep their case; they are also the
    // internal ids expected in the table below.
    EXPECT_EQ((std::vector<std::string>{"icons/Sword.PNG", "title.txt"}), ui->AssetNames());

    engine::RuntimeProperties::SetPropertyValue("persistentDataPath", "/data");
    const std::string bytes = engine::ReadFile(root / "out" / "customCatalog.bytes").value_or("");
    QV::Asset::BinaryReader reader(bytes);
    std::string error;
    const auto map = CustomCatalogSerializer::CustomDeserializeStream(reader, &error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ(7u, map->Count());  // three bundles, four assets

    // One catalog key and what its single location must hold. An empty dependency stands for a
    // location that depends on nothing, as with a bundle.
    struct Expected {
        std::string key, internalId, provider;
        const engine::Type* type;
        std::string dependency;
    };
    // The key column is lower case with "assets/" in front, while the id column is the name in the
    // bundle. The last row shows the two rules together: the bundle is Assets.bundle, but the key
    // has one "assets/".
    const Expected expected[] = {
        {"ui.bundle", "/data/assetbundles/ui.bundle", "NRAssetBundleProvider",
         engine::EngineTypes::AssetBundleResource(), ""},
        {"assets/ui/icons/sword.png", "icons/Sword.PNG", "NRBundledAssetProvider",
         engine::EngineTypes::Asset(), "ui.bundle"},
        {"assets/ui/title.txt", "title.txt", "NRBundledAssetProvider", engine::EngineTypes::TextAsset(),
         "ui.bundle"},
        {"assets/maps/battle.scene.json", "battle.scene.json", "engine.SceneProvider",
         engine::EngineTypes::SceneInstance(), "maps.bundle"},
        {"assets/artsres/luabytes/main.lua.bytes", "artsres/luabytes/main.lua.bytes",
         "NRBundledAssetProvider", engine::EngineTypes::TextAsset(), "Assets.bundle"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.key);
        const auto locations = map->Find(engine::ResourceKey(e.key));
        ASSERT_TRUE(locations);
        ASSERT_EQ(1u, locations->size());
        const auto& location = *locations->front();
        EXPECT_EQ(e.internalId, location.InternalId());
        EXPECT_EQ(e.provider, location.ProviderId());
        EXPECT_EQ(e.type, location.ResourceType());
        EXPECT_EQ(e.key, location.PrimaryKey());
        const auto dependencies = location.Dependencies();
        if (e.dependency.empty()) {
            EXPECT_TRUE(dependencies.empty());
        } else {
            ASSERT_EQ(1u, dependencies.size());
            EXPECT_EQ(e.dependency, dependencies[0]->PrimaryKey());
        }
    }

    // The tool runs as a process of its own, so the "/data" value set above does not reach it and
    // the dump shows the placeholder instead.
    const Run dump = Tool({"dump", (root / "out" / "customCatalog.bytes").string()});
    ASSERT_EQ(0, dump.exitCode) << dump.err;
    EXPECT_NE(std::string::npos, dump.out.find("7 keys\n"));
    EXPECT_NE(
        std::string::npos,
        dump.out.find("\"assets/ui/title.txt\"\n  title.txt  provider NRBundledAssetProvider  type "
                      "engine.TextAsset  primary key \"assets/ui/title.txt\"  depends on \"ui.bundle\"\n"));
    EXPECT_NE(std::string::npos, dump.out.find("  {persistentDataPath}/assetbundles/ui.bundle  provider"));
}

// Each case must give the right exit code and a telling message: 2 for bad arguments or trees, 1
// for a catalog that cannot be read. The end of the test checks that refused trees leave no
// output.
TEST_F(QvcatalogTest, RefusesBadInput) {
    // The two names differ in letter case alone, so this needs a file system that tells them
    // apart.
    Write("clash/A.txt", "a");
    Write("clash/a.txt", "b");
    Write("loosetree/ok/file.txt", "x");
    Write("loosetree/loose.txt", "y");
    Write("garbage.bytes", "\x7f\x00\x00\x00");
    Write("bracefile/ui/{lang}.txt", "x");
    Write("bracefolder/{x}/a.txt", "x");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string error;
    };
    const Case cases[] = {
        {{(root / "missing").string(), (root / "out").string()}, 2, "is not a folder"},
        {{(root / "tree").string(), (root / "tree" / "ui" / "out").string()},
         2,
         "must not be inside the tree"},
        {{(root / "loosetree").string(), (root / "out2").string()}, 2, "'loose.txt' is not inside a folder"},
        {{(root / "bracefile").string(), (root / "out4").string()},
         2,
         "'ui/{lang}.txt': a file or folder name may not hold \"{\" or \"}\""},
        {{"json", (root / "bracefolder").string(), (root / "out5").string()},
         2,
         "'{x}': a file or folder name"},
        {{"dump", (root / "garbage.bytes").string()}, 1, "catalog: prefix table"},
        {{"dump", (root / "none.bytes").string()}, 1, "cannot read"},
        {{"only-one"}, 2, "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Run run = Tool(c.args);
        EXPECT_EQ(c.exitCode, run.exitCode);
        // Looks for a part of the message, because the full text holds temporary paths that change
        // between runs.
        EXPECT_NE(std::string::npos, run.err.find(c.error)) << run.err;
    }
    // Two files that make one key.
    fs::create_directories(root / "clashtree");
    // Moves the folder one level down. As a tree of its own, "clash" would be refused for having
    // loose files before the keys were compared; inside clashtree it is a proper bundle folder.
    fs::rename(root / "clash", root / "clashtree" / "clash");
    const Run run = Tool({(root / "clashtree").string(), (root / "out3").string()});
    EXPECT_EQ(2, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("both make the key 'assets/clash/a.txt'")) << run.err;
    EXPECT_FALSE(fs::exists(root / "out3" / "customCatalog.bytes"));
    // Names with braces are refused before the output folder is created, so not even an empty
    // folder may be there.
    for (const char* out : {"out4", "out5"}) EXPECT_FALSE(fs::exists(root / out)) << out;
}

// Folding must work on whole characters, not bytes. The writer gets its keys from the same
// GetAssetPath that is asked here, so both sides are checked against keys written out by hand.
TEST_F(QvcatalogTest, KeysFollowTheClientsPathRuleBeyondAscii) {
    Write("letters/Menü/Ärger.TXT", "a");
    Write("letters/Menü/ΣΟΦΙΑ.txt", "b");
    Write("letters/Menü/ȺȾ.txt", "c");  // lower case longer in UTF-8
    const Run run = Tool({(root / "letters").string(), (root / "out").string()});
    ASSERT_EQ(0, run.exitCode) << run.err;
    const std::string bytes = engine::ReadFile(root / "out" / "customCatalog.bytes").value_or("");
    QV::Asset::BinaryReader reader(bytes);
    std::string error;
    const auto map = CustomCatalogSerializer::CustomDeserializeStream(reader, &error);
    ASSERT_TRUE(map) << error;
    // Each pair holds the expected key and the same path in another mix of cases, without the
    // "assets/" prefix. In the third, two letters of two bytes each become two of three bytes, so
    // the text grows from four bytes to six.
    const std::pair<const char*, const char*> cases[] = {{"assets/menü/ärger.txt", "MENÜ/ärger.txt"},
                                                         {"assets/menü/σοφια.txt", "Menü/ΣΟΦΙΑ.TXT"},
                                                         {"assets/menü/ⱥⱦ.txt", "menü/ȺȾ.txt"}};
    for (const auto& [key, asked] : cases) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(map->Find(std::string_view(key)));
        EXPECT_EQ(key, QV::AddressablesManager::GetAssetPath(std::string(asked)));
    }
}

}  // namespace
