// The application root when it is made (build settings, log viewer), the start-up page, and the launcher.
#include "frame/app/AppMain.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/content/Application.h"
#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"
#include "frame/app/GameConfigs.h"
#include "frame/app/Launcher.h"
#include "frame/app/Reporter.h"
#include "frame/log/QVLog.h"
#include "frame/tests/FreshProcess.h"
#include "frame/tests/app/AppWorld.h"

namespace QV {
namespace {

using test::AppWorld;
using test::InFreshProcess;

TEST(AppMainTest, TheReleaseFlagSetsTheLogLevelAndTheViewer) {
    // Each value needs its own process because the root reads the build settings when it is made,
    // once per process.
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release ? "release" : "development");
        InFreshProcess([release] {
            AppWorld world({.enableRelease = release, .withReporter = true});
            // The viewer is found before the root exists, while its node is still active; the
            // pointer then stays usable when the root switches the node off.
            engine::Node* viewer = engine::World::Current().FindNode("Reporter");
            ASSERT_NE(nullptr, viewer);
            Reporter* reporter = viewer->GetComponent<Reporter>();
            // The first access makes the root, and with it the log level and the viewer's state
            // are set. Nothing else has to be called.
            world.Root();
            EXPECT_EQ(release, AppMain::GameConfigs()->enableRelease);
            EXPECT_EQ("gate.test", AppMain::GameConfigs()->domains.wgateDomainName);
            // A release build gets 2 and a development build 3. The viewer follows the opposite
            // sense of the flag: initialised, enabled and active only when release is false.
            EXPECT_EQ(release ? 2 : 3, QVLog::LogType());
            EXPECT_EQ(!release, reporter->IsInitialized());
            EXPECT_EQ(!release, reporter->Enabled());
            EXPECT_EQ(!release, viewer->ActiveSelf());
        });
    }
}

TEST(AppMainTest, InitStartupPageShowsOnePageFillingThePageRoot) {
    InFreshProcess([] {
        AppWorld world;
        AppMain& root = world.Root();
        root.InitStartupPage();
        engine::Node* page = root.StartupPage();
        ASSERT_NE(nullptr, page);
        // A second call while a page exists must keep that page, not stack another one under the
        // page root; the child count below confirms it.
        root.InitStartupPage();
        EXPECT_EQ(page, root.StartupPage());
        EXPECT_EQ(world.seams.pageRoot->GetNode(), page->Parent());
        ASSERT_EQ(1u, page->Parent()->Children().size());
        engine::RectTransform* rect = engine::RectTransform::Of(page);
        ASSERT_NE(nullptr, rect);
        // The page template carries an offset of 5, a size delta of 10 and a scale of 2, so these
        // values show that InitStartupPage resets the layout after making the page.
        EXPECT_EQ(glm::vec2(0.0f), rect->AnchoredPosition());
        EXPECT_EQ(glm::vec2(0.0f), rect->SizeDelta());
        EXPECT_EQ(glm::vec3(1.0f), rect->LocalScale());
        // The anchors stretch over the whole page root, which is 800 by 600. With the template's
        // size delta of 10 left in place the result would be 810 by 610.
        EXPECT_EQ(glm::vec2(800.0f, 600.0f), rect->GetRect().Size());

        root.DestroyStartupPage();
        // The root forgets the page at once, so a new one can be made in the same frame. The
        // children are counted only after a frame has passed.
        EXPECT_EQ(nullptr, root.StartupPage());
        root.InitStartupPage();
        EXPECT_NE(nullptr, root.StartupPage());
        world.Frames(1);
        EXPECT_EQ(1u, world.seams.pageRoot->GetNode()->Children().size()) << "the old page is gone";
    });
}

TEST(AppMainTest, TheLauncherStoresThePasswordKeepsTheScreenAwakeAndStartsTheGame) {
    InFreshProcess([] {
        AppWorld world;
        // The settings must be in place before the launcher component runs. The string has 40
        // characters.
        LauncherSettings::Set({"0123456789abcdefghijklmnopqrstuvwxyzABCD"});
        engine::Node::Create("Launcher")->AddComponent<Launcher>();
        // With both branches reporting inside their calls, one frame is enough to get from the
        // launcher to the script entry.
        world.seams.assetsReportInside = world.seams.downloadReportInside = true;
        world.Frames(1);
        // The stored password is the pass string without its first five characters, so 40
        // characters become 35.
        EXPECT_EQ(std::string("56789abcdefghijklmnopqrstuvwxyzABCD"), world.seams.password);
        EXPECT_EQ(engine::Application::kNeverSleep, engine::Application::SleepTimeout());
        EXPECT_EQ(1u, test::Journal::Count("Launch in LuaMain"));
    });
}

TEST(AppMainTest, WithoutAPassStringTheLauncherLeavesThePasswordAndStillStarts) {
    InFreshProcess([] {
        AppWorld world;
        // Leaves no pass string at all, which is a different case from an empty one.
        LauncherSettings::Clear();
        engine::Node::Create("Launcher")->AddComponent<Launcher>();
        world.seams.assetsReportInside = world.seams.downloadReportInside = true;
        engine::LogCapture log;
        world.Frames(1);
        // The optional stays unset, which proves that the password seam was not called, not even
        // with an empty string.
        EXPECT_FALSE(world.seams.password.has_value());
        EXPECT_TRUE(log.Contains(engine::LogType::Warning, "[Launcher] no bundle pass string"));
        EXPECT_EQ(1u, test::Journal::Count("Launch in LuaMain"));
    });
}

}  // namespace
}  // namespace QV
