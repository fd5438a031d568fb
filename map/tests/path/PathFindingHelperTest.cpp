// The click-to-path helper: a ray from the grid's camera against "RaidMap" picks cells, two clicks search,
// and each failure logs its own line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/World.h"
#include "engine/render/Physics.h"
#include "engine/render/Rendering.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Screen.h"
#include "map/hex/TileMapUtil.h"
#include "map/path/PathFindingHelper.h"
#include "map/tests/MapFixture.h"

namespace QV::TMapEdit::test {
namespace {

// Collects what the helper reports through its three callbacks, so that tests compare plain lists.
// Clicks reach the helper in two ways: directly through Click with a cell index, or through a
// mouse release over a camera set up by LookDownAt.
class PathFindingHelperTest : public testing::Test {
  protected:
    // Opens a grid six cells wide and hooks up the recorders, but builds no search nodes. That is
    // left to Ready, because one test needs the state before it.
    void SetUp() override {
        engine::Input::Reset();
        // The layer needs its name before LookDownAt looks it up by that name.
        engine::LayerMask::SetLayerName(9, "RaidMap");
        f.Open(6, 5);
        helper = engine::Node::Create("helper", f.root)->AddComponent<PathFindingHelper>();
        helper->setPathFrom = [this](int c) { from.push_back(c); };
        helper->setPathTo = [this](int c) { to.push_back(c); };
        // Writes a path as its indices with a space after each, so cells 0, 1 and 2 become "0 1 2
        // " with the space at the end.
        helper->SetPathFindCallback([this](const HexCellList& list) {
            std::string s;
            for (HexCell* c : list) s += std::to_string(c->posIndex) + " ";
            paths.push_back(s);
        });
    }
    // Builds the walkable nodes the search runs on. Without it a search ends with "no walkable
    // list!".
    void Ready() { TileMapUtil::InitPathFingding(*f.grid); }
    // A floor collider on `layer` and a camera above cell `index` looking straight down.
    void LookDownAt(int index, const std::string& layer) {
        auto* floor = engine::Node::Create("floor", f.root);
        floor->SetLayer(engine::LayerMask::NameToLayer(layer));
        // Large and thin: it lies under the whole small grid, so the ray hits it whichever cell
        // the camera stands over.
        floor->AddComponent<engine::BoxCollider>()->SetSize({100.0f, 0.1f, 100.0f});
        auto* cam = engine::Node::Create("cam");
        cam->AddComponent<engine::Camera>();
        // Ten units straight above the cell, so a ray going down meets the floor at that cell's
        // own position.
        cam->GetTransform().SetPosition(f.grid->GetWorldPosByIndex(index) + glm::vec3(0, 10, 0));
        // A quarter turn about X takes the forward axis +Z to -Y, which is straight down.
        cam->GetTransform().SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
        f.grid->camGo = cam;
        // The middle of the screen gives the ray along the camera's axis. Off the middle it would
        // slant and could land on a neighbouring cell.
        engine::Input::SetMousePosition({engine::Screen::Width() / 2.0f, engine::Screen::Height() / 2.0f});
    }
    // The release is only scheduled here; the helper reacts to it while the frame runs, so both
    // calls are needed for one click.
    void ClickFrame() {
        engine::Input::ReleaseNextFrame();
        f.player.RunFrame(0.016);
    }
    MapFixture f;
    PathFindingHelper* helper = nullptr;
    std::vector<int> from, to;
    std::vector<std::string> paths;
};

// Asks for the cell twice, once directly and once through a mouse release. Only the release
// reports a start, so the list holds a single 8.
TEST_F(PathFindingHelperTest, TheRayPicksCellsOnRaidMap) {
    Ready();
    LookDownAt(8, "RaidMap");
    EXPECT_EQ(8, helper->PickCell());
    ClickFrame();
    EXPECT_EQ(std::vector<int>{8}, from);
}

// The floor is hit in the same place as before; only its layer differs. The pick fails and the
// click sets no start.
TEST_F(PathFindingHelperTest, AHitOnAnotherLayerIsAnInvalidPoint) {
    Ready();
    LookDownAt(8, "Default");
    EXPECT_EQ(PathFindingHelper::kInvalid, helper->PickCell());
    ClickFrame();
    EXPECT_TRUE(from.empty());
    EXPECT_TRUE(f.log.Contains("Invalid point!"));
}

// The first click sets the start, and a second click on another cell sets the end and searches.
// After a search both ends go back to kInvalid, so the next click begins a new pair.
TEST_F(PathFindingHelperTest, TwoClicksSearchAndClear) {
    Ready();
    helper->Click(0);
    helper->Click(0);  // the start itself: nothing searched, nothing cleared
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(0, helper->PathFrom());
    helper->Click(2);
    EXPECT_EQ((std::vector<std::string>{"0 1 2 "}), paths);
    EXPECT_EQ(std::vector<int>{0}, from);
    EXPECT_EQ(std::vector<int>{2}, to);
    EXPECT_EQ(PathFindingHelper::kInvalid, helper->PathFrom());
    EXPECT_EQ(PathFindingHelper::kInvalid, helper->PathTo());
}

// Covers two failures in turn: searching before the nodes are built, then searching with no way
// through. Neither may call the path callback.
TEST_F(PathFindingHelperTest, FailuresLogTheirLines) {
    helper->Click(0);
    helper->Click(2);
    EXPECT_TRUE(f.log.Contains("no walkable list!"));

    Ready();
    // With six cells to a row, the corner cell 0 touches only cell 1 beside it and cell 6 in the
    // row above. Closing both after the build leaves the start without a neighbour.
    f.grid->SetWalkable(1, false);
    f.grid->SetWalkable(6, false);  // cell 0 is walled in
    helper->Click(0);
    helper->Click(2);
    EXPECT_TRUE(f.log.Contains(" cant find path from 0 to 2"));
    EXPECT_TRUE(paths.empty());
}

// A label template: a rectangle with the text package's text, kept inactive as templates are.
engine::Node* LabelTemplate() {
    auto* node = engine::Node::CreateWith<engine::RectTransform>("label");
    node->AddComponent<engine::RichText>();
    node->SetActive(false);
    return node;
}

// Also used on the template, which is inactive, so the lookup has to include inactive nodes.
engine::RichText* TextOf(engine::Node* label) {
    return label->GetComponentInChildren<engine::RichText>(true);
}

// Without a template no label is made at all. With one, each label becomes a child of the helper's
// node, placed by the cell's centre and given the helper's font size, not the template's.
TEST_F(PathFindingHelperTest, LabelsStandAtCellCentresAndFollowTheFontSize) {
    helper->SetLabel({2, 1, 0}, "no template");
    EXPECT_TRUE(helper->Labels().empty());
    helper->textTemplate = LabelTemplate();
    EXPECT_EQ(8.0f, helper->FontSize());

    struct Case {
        glm::ivec3 cell;
        bool turned;  // the helper's node faces a map seen from above
    };
    const Case cases[] = {{{2, 1, 0}, false}, {{3, 4, 0}, true}};
    for (const Case& c : cases) {
        // In glm's quaternion constructor w comes first, so (1, 0, 0, 0) is no rotation.
        helper->GetNode()->GetTransform().SetRotation(
            c.turned ? glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)) : glm::quat(1, 0, 0, 0));
        helper->SetLabel(c.cell, "cell " + std::to_string(c.cell.x));
        engine::Node* label = helper->Labels().back();
        EXPECT_EQ(helper->GetNode(), label->Parent());
        const glm::vec3 centre = f.logic->CellToWorld(c.cell);
        // The anchored position lies in the plane of the helper's node. Turned a quarter about X,
        // that node's local Y runs along world Z, so the centre's z takes the place of its y.
        const glm::vec2 expected(centre.x, c.turned ? centre.z : centre.y);
        const glm::vec2 anchored = label->GetTransformAs<engine::RectTransform>()->AnchoredPosition();
        EXPECT_NEAR(expected.x, anchored.x, 1e-5f);
        EXPECT_NEAR(expected.y, anchored.y, 1e-5f);
        EXPECT_EQ("cell " + std::to_string(c.cell.x), TextOf(label)->GetText());
        EXPECT_EQ(8.0f, TextOf(label)->FontSize());
    }

    // Changes the two labels that already stand and applies to the third one made afterwards.
    helper->SetFontSize(12.0f);
    helper->SetLabel({0, 0, 0}, "later");
    ASSERT_EQ(3u, helper->Labels().size());
    for (engine::Node* label : helper->Labels()) EXPECT_EQ(12.0f, TextOf(label)->FontSize());
    EXPECT_EQ(36.0f, TextOf(helper->textTemplate.Get())->FontSize()) << "the template keeps its own size";

    // The labels are held through Refs before Reset, which empties the helper's list. A Ref reads
    // as null once its node is destroyed, whereas the plain pointers could not be checked any
    // more.
    const std::vector<engine::Node*> live = helper->Labels();
    const std::vector<engine::Ref<engine::Node>> made(live.begin(), live.end());
    helper->Reset();
    for (const auto& label : made) EXPECT_EQ(nullptr, label.Get());
    EXPECT_TRUE(helper->Labels().empty());
}

}  // namespace
}  // namespace QV::TMapEdit::test
