// qvcatalog json: the JSON catalog of a content tree answers every key as the binary one does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "assets/assetstools/BinaryReader.h"
#include "assets/assetstools/CustomCatalogSerializer.h"
#include "engine/addressables/ContentCatalog.h"
#include "engine/addressables/RuntimeProperties.h"
#include "engine/content/AtomicFile.h"
#include "engine/core/Log.h"
#include "tools/testsupport/TempFolder.h"
#include "tools/testsupport/ToolRun.h"

namespace {

namespace fs = std::filesystem;

// The tool's exit code, its error output in err.
int Tool(std::vector<std::string> args, const fs::path& scratch, std::string& err) {
    // Standard output is thrown away, but the error output goes to a file beside the tree, so a
    // failed run can show its reason in the assertion.
    const std::string errFile = (scratch / "tool.stderr").string();
    const int code = testsupport::SpawnTool(QVCATALOG_PATH, std::move(args), "/dev/null", errFile);
    err = engine::ReadFile(errFile).value_or("");
    return code;
}

// Joins what a client can see of a location into one string, so a mismatch shows both sides whole.
// Dependencies are given by primary key, since each catalog has location objects of its own and
// pointers would not match.
std::string Describe(const engine::LocationPtr& location) {
    std::string text = location->InternalId() + " | " + location->ProviderId() + " | " +
                       location->ResourceType()->FullName() + " | " + location->PrimaryKey() + " |";
    for (const engine::LocationPtr& dependency : location->Dependencies())
        text += " " + dependency->PrimaryKey();
    return text;
}

TEST(QvcatalogJsonTest, TheJsonCatalogMatchesTheBinaryOne) {
    engine::Log::SetConsoleEnabled(false);
    testsupport::TempFolder folder;
    // The three files cover a plain asset with capitals in its name, a text asset and a scene,
    // which has a provider of its own.
    folder.Write("tree/ui/icons/Sword.PNG", "png");
    folder.Write("tree/ui/title.txt", "Title");
    folder.Write("tree/maps/battle.scene.json", R"({"name": "battle", "nodes": []})");
    std::string err;
    // One tree is packed twice into separate folders, so neither run can overwrite or supply files
    // for the other.
    ASSERT_EQ(0,
              Tool({(folder.Path() / "tree").string(), (folder.Path() / "bin").string()}, folder.Path(), err))
        << err;
    ASSERT_EQ(0, Tool({"json", (folder.Path() / "tree").string(), (folder.Path() / "json").string()},
                      folder.Path(), err))
        << err;
    EXPECT_TRUE(fs::exists(folder.Path() / "json" / "ui.bundle"));
    EXPECT_FALSE(fs::exists(folder.Path() / "json" / "customCatalog.bytes"));

    // Set before either catalog is read, as both must expand the bundle ids to the same path.
    engine::RuntimeProperties::SetPropertyValue("persistentDataPath", "/data");
    const std::string bytes = engine::ReadFile(folder.Path() / "bin" / "customCatalog.bytes").value_or("");
    QV::Asset::BinaryReader reader(bytes);
    std::string error;
    const auto binary = QV::Asset::CustomCatalogSerializer::CustomDeserializeStream(reader, &error);
    ASSERT_TRUE(binary) << error;
    const std::string text = engine::ReadFile(folder.Path() / "json" / "catalog.json").value_or("");
    const auto json = engine::ContentCatalog::Read(text, "json", &error);
    ASSERT_TRUE(json) << error;

    // With equal counts, finding each binary key in the JSON catalog also shows that the JSON one
    // has no extra keys.
    ASSERT_EQ(binary->Count(), json->Count());
    for (const engine::ResourceKey& key : binary->Keys()) {
        SCOPED_TRACE(key.ToString());
        const auto expected = binary->Find(key);
        const auto got = json->Find(key);
        ASSERT_TRUE(got);
        ASSERT_EQ(expected->size(), got->size());
        // Locations are compared by position, so their order under a key has to match too.
        for (size_t i = 0; i < got->size(); ++i) EXPECT_EQ(Describe((*expected)[i]), Describe((*got)[i]));
    }
    engine::RuntimeProperties::ClearCachedPropertyValues();
}

}  // namespace
