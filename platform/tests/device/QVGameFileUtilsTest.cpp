/*
 * Reads packaged files as text through paths that hold the package marker, using a temporary
 * folder for the assets. The blocking form throws for a missing file or an unmarked path, while
 * the awaitable form is finished on return and turns a missing file into empty text. Both need a
 * current activity, which the fixture sets and clears.
 */
#include "platform/device/QVGameFileUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/content/PackageAssets.h"
#include "engine/core/Log.h"
#include "tools/testsupport/TempFolder.h"

namespace QV::NativeCore {
namespace {

// A package whose assets are the files of a temporary folder, reached through "base.apk!/assets/".
class QVGameFileUtilsTest : public testing::Test {
  protected:
    QVGameFileUtilsTest() {
        engine::PackagePlayer::SetCurrentActivity(std::make_shared<engine::PackageActivity>(
            std::make_shared<engine::PackageAssetManager>(assets_.Path())));
    }
    ~QVGameFileUtilsTest() override { engine::PackagePlayer::SetCurrentActivity(nullptr); }
    static std::string InPackage(const std::string& name) {
        return "jar:file:///data/app/base.apk!/assets/" + name;
    }

    testsupport::TempFolder assets_;
};

TEST_F(QVGameFileUtilsTest, ThePackagedFileComesWholeAsTextAndAMissingOnesErrorPassesThrough) {
    // A three-byte UTF-8 character and 10000 filler characters, so that changed encoding or a
    // cut-off read would show.
    const std::string text =
        std::string("{\"title\":\"\xE5\x90\x8D\",\"pad\":\"") + std::string(10000, 'x') + "\"}";
    assets_.Write("qvw_urls.json", text);
    EXPECT_EQ(text, QVGameFileUtils::SyncReadFileContent(InPackage("qvw_urls.json")));
    EXPECT_THROW(QVGameFileUtils::SyncReadFileContent(InPackage("missing.json")), std::runtime_error);
    // The file exists at this path, so the error comes from the path's form alone.
    EXPECT_THROW(QVGameFileUtils::SyncReadFileContent(assets_.Path().string() + "/qvw_urls.json"),
                 std::runtime_error)
        << "a path without the package marker";
}

TEST_F(QVGameFileUtilsTest, TheAwaitableFormReadsAtOnceAndTurnsErrorsIntoAnEmptyText) {
    assets_.Write("channel/webgl_channel.json", "{\"channel\":\"web\"}");
    engine::LogCapture log;
    engine::Task<std::string> found =
        QVGameFileUtils::AsyncReadFileContent(InPackage("channel/webgl_channel.json"));
    engine::Task<std::string> missing = QVGameFileUtils::AsyncReadFileContent(InPackage("missing.json"));
    ASSERT_TRUE(found.IsDone());
    ASSERT_TRUE(missing.IsDone());
    EXPECT_EQ("{\"channel\":\"web\"}", found.Result());
    EXPECT_EQ("", missing.Result());
    EXPECT_FALSE(missing.IsFaulted());
    // The swallowed error leaves no log line either.
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
}  // namespace QV::NativeCore
