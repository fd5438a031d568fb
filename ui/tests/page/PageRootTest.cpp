#include "ui/page/PageRoot.h"

#include <gtest/gtest.h>

#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"

namespace QV::NR {
namespace {

TEST(PageRootTest, MadeOnFirstUseAsAPersistentObjectWithAScreenSizedRoot) {
    engine::Player player;
    engine::Screen::SetResolution(1280, 720);
    PageRoot* pageRoot = PageRoot::Instance();
    ASSERT_NE(nullptr, pageRoot);
    EXPECT_EQ(pageRoot, PageRoot::Instance());
    EXPECT_EQ("PageRoot", pageRoot->GetNode()->Name());
    EXPECT_TRUE(pageRoot->GetNode()->SurvivesSceneLoads());
    ASSERT_NE(nullptr, pageRoot->root);
    EXPECT_EQ(glm::vec2(1280.0f, 720.0f), pageRoot->root->GetRect().Size());
    engine::Screen::SetResolution(1920, 1080);
}

}  // namespace
}  // namespace QV::NR
