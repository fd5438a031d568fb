/*
 * Writes one small file of each resource kind into a temporary folder, points Application at it,
 * and loads the files back by names without the resources/ prefix or the extension. Loaded objects
 * live in a cache shared by the whole process, so TearDown empties it before the next test sets up
 * another folder. The Ref handles held by the tests do not keep an object alive: after UnloadAll
 * they turn false. A refused or missing text gives an empty Ref and a warning, which LogCapture
 * collects.
 */
#include "engine/content/Resources.h"

#include <gtest/gtest.h>

#include "engine/content/Application.h"
#include "engine/content/Template.h"
#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "tools/testsupport/TempFolder.h"

namespace engine {
namespace {

struct SocketDomains {
    std::string wgateDomainName;
    int32_t wgatePortNumber = 0;
};
QV_DESCRIBE(SocketDomains, wgateDomainName, wgatePortNumber)

struct GameConfigs {
    bool enableHotUpdate = false;
    // Defaults to true while the file says false, so a false result proves the field was read.
    bool enableRelease = true;
    std::string gameChannel;
    SocketDomains domains;
};
QV_DESCRIBE(GameConfigs, enableHotUpdate, enableRelease, gameChannel, domains)

class ResourcesTest : public testing::Test {
  protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        folder.Write("resources/game_configs.asset.json", R"({"type": "GameConfigs", "fields": {
            "enableRelease": false, "gameChannel": "dev", "domains": {"wgatePortNumber": 7001}}})");
        folder.Write("resources/startup/notice.txt", "hello");
        // The length is given because the data ends in a zero byte; built from the literal alone,
        // the string would stop after two bytes.
        folder.Write("resources/pb/login.bytes", std::string("\x08\x01\0", 3));
        folder.Write("resources/startup/startup_page.template.json",
                     R"({"name": "startup_page", "rect": {}})");
        folder.Write("resources/material/screen_pass.material", "QV/ScreenPass\n");
        // Lies beside resources/, where "../secret" would lead if the name check let it through.
        folder.Write("secret.txt", "outside the resources folder");
        Application::Configure(folder.Path(), folder.Path() / "data", {});
    }
    void TearDown() override {
        Resources::UnloadAll();
        Log::SetConsoleEnabled(true);
    }
    testsupport::TempFolder folder;
};

TEST_F(ResourcesTest, DataAssetsLoadIntoTheirDescribedType) {
    const auto configs = Resources::LoadData<GameConfigs>("game_configs");
    ASSERT_TRUE(configs);
    EXPECT_FALSE(configs->enableRelease);
    EXPECT_EQ("dev", configs->gameChannel);
    EXPECT_EQ(7001, configs->domains.wgatePortNumber);
    EXPECT_FALSE(configs->enableHotUpdate);  // absent from the file: the record's own value

    const Ref<Asset> asset = Resources::LoadDataAsset("game_configs", "GameConfigs");
    ASSERT_TRUE(asset);
    EXPECT_EQ("GameConfigs", asset->TypeName());

    // Asking for the wrong type gives an empty result, though the same file loaded just before.
    LogCapture log;
    EXPECT_FALSE(Resources::LoadData<SocketDomains>("game_configs"));
    EXPECT_TRUE(log.Contains(LogType::Warning, "is a GameConfigs, not a SocketDomains"));
}

TEST_F(ResourcesTest, TextAssetsAndTemplatesLoadByNameWithFolders) {
    const Ref<Asset> notice = Resources::LoadText("startup/notice");
    ASSERT_TRUE(notice);
    EXPECT_EQ("text", notice->TypeName());
    EXPECT_EQ("hello", notice->Text());
    const Ref<Asset> bytes = Resources::LoadText("pb/login");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string("\x08\x01\0", 3), bytes->Bytes());
    const Ref<Template> page = Resources::LoadTemplate("startup/startup_page");
    ASSERT_TRUE(page);
    // The template's "rect": {} is empty but present, and presence alone sets the optional.
    EXPECT_TRUE(page->Root().rect.has_value());
    const Ref<Material> pass = Resources::LoadMaterial("material/screen_pass");
    ASSERT_TRUE(pass);
    EXPECT_EQ("QV/ScreenPass", pass->ShaderName());  // the line end is not part of the name
    EXPECT_EQ(pass, Resources::LoadMaterial("material/screen_pass"));
    LogCapture log;
    EXPECT_FALSE(Resources::LoadMaterial("material/none"));
    Resources::UnloadAll();
    EXPECT_FALSE(pass);
}

TEST_F(ResourcesTest, LoadsAreCachedUntilUnloadAll) {
    const Ref<Asset> first = Resources::LoadText("startup/notice");
    folder.Write("resources/startup/notice.txt", "changed on disk");
    const Ref<Asset> second = Resources::LoadText("startup/notice");
    // Same address, so the second load came from the cache and never saw the changed file.
    EXPECT_EQ(first.Get(), second.Get());
    const Ref<Template> page = Resources::LoadTemplate("startup/startup_page");

    Resources::UnloadAll();
    EXPECT_FALSE(first);
    EXPECT_FALSE(page);
    EXPECT_EQ("changed on disk", Resources::LoadText("startup/notice")->Text());
}

TEST_F(ResourcesTest, MissingResourcesAreEmptyAndLogged) {
    LogCapture log;
    EXPECT_FALSE(Resources::LoadText("startup/none"));
    EXPECT_FALSE(Resources::LoadTemplate("none"));
    EXPECT_FALSE(Resources::LoadData<GameConfigs>("none"));
    EXPECT_EQ(3u, log.Count(LogType::Warning));
    EXPECT_TRUE(log.Contains(LogType::Warning, "no text asset named 'startup/none'"));
}

TEST_F(ResourcesTest, NamesLeavingTheFolderAreRefused) {
    // From resources/, "startup/../../secret" climbs out to secret.txt, a file that exists, so its
    // refusal is not just a missing file. "startup//notice" and "./startup/notice" would reach a
    // real file inside the folder and are refused all the same.
    for (const char* name : {"../secret", "startup/../../secret", "/etc/hostname", "startup//notice",
                             "./startup/notice", "startup\\notice", "", "startup/", ".."}) {
        SCOPED_TRACE(name);
        LogCapture log;
        EXPECT_FALSE(Resources::IsValidName(name));
        EXPECT_FALSE(Resources::LoadText(name));
        EXPECT_TRUE(log.Contains(LogType::Warning, "refused resource name"));
    }
    EXPECT_TRUE(Resources::IsValidName("startup/startup_page"));
    // Two dots inside a longer part, or a leading dot, do not make a name invalid.
    EXPECT_TRUE(Resources::IsValidName("a..b/.c"));
}

}  // namespace
}  // namespace engine
