// General tricks: one mesh and material of the same index shown at a time, the animator's states, one listed
// object shown at a time, the export, and the fields templates give them.

#include "map/grid/GeneralTrick.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/content/ComponentRegistry.h"
#include "engine/content/Template.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Rendering.h"
#include "map/tests/MapFixture.h"

namespace QV::TMapEdit::test {
namespace {

// Puts one trick with a mesh filter and renderer under the fixture's root and checks how it picks
// what to show and what it reports. The base fixture is built first, so root, grid and log exist
// when this constructor body runs. Tests then fill the trick's public lists and call it by index,
// reading results from the engine components and failures from the captured log. The last test
// takes another route and builds the trick from a JSON template, with no hand-made components.
struct GeneralTrickWorld : MapFixture {
    GeneralTrickWorld() {
        trick = engine::Node::Create("rock", root)->AddComponent<GeneralTrick>();
        filter = trick->GetNode()->AddComponent<engine::MeshFilter>();
        renderer = trick->GetNode()->AddComponent<engine::MeshRenderer>();
    }
    GeneralTrick* trick = nullptr;
    engine::MeshFilter* filter = nullptr;
    engine::Renderer* renderer = nullptr;
    engine::Mesh small{"small"}, large{"large"};
    engine::Material plain{"plain", "Lit"};
};

TEST(GeneralTrickTest, SetMashShowsTheMeshAndMaterialOfAnIndexOrNamesTheShortList) {
    GeneralTrickWorld w;
    EXPECT_EQ(TrickType::general, w.trick->trickType);
    w.trick->meshes = {&w.small, &w.large};
    // The count follows the mesh list alone: it is 2 here although there are no materials yet.
    EXPECT_EQ(2, w.trick->GetMashCount());
    // The Part's edge case first: two meshes, no materials.
    w.trick->SetMash(0);
    EXPECT_TRUE(
        w.log.Contains(engine::LogType::Error, "Index :0 materials List error! check materials setting!"));
    // The mesh for index 0 exists, yet the filter stays empty: both lists are checked before
    // either component is written, so a failed call leaves no half-applied pair.
    EXPECT_EQ(nullptr, w.filter->SharedMesh());

    w.trick->materials = {&w.plain};
    w.trick->SetMash(0);
    EXPECT_EQ(&w.small, w.filter->SharedMesh());
    EXPECT_EQ(&w.plain, w.renderer->SharedMaterial());

    struct Case {
        int index;
        const char* error;
    };
    // With two meshes and one material, index 1 passes the mesh check and fails on materials,
    // while index 2 is past both lists and the mesh error is the one reported. A negative index
    // fails on meshes too, so the lower bound is checked as well.
    const Case cases[] = {
        {1, "Index :1 materials List error! check materials setting!"},
        {2, "Index :2 meshes List error! check meshes setting!"},
        {-1, "Index :-1 meshes List error! check meshes setting!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        w.log.Clear();
        w.trick->SetMash(c.index);
        EXPECT_TRUE(w.log.Contains(engine::LogType::Error, c.error));
        EXPECT_EQ(&w.small, w.filter->SharedMesh()) << "nothing changes";
        EXPECT_EQ(&w.plain, w.renderer->SharedMaterial());
    }
}

TEST(GeneralTrickTest, AnimationsNeedAnAnimatorWhichIsKeptOnceFound) {
    GeneralTrickWorld w;
    w.trick->PlayAnimation("open", 0.5f);
    EXPECT_TRUE(w.log.Contains(engine::LogType::Error, "PlayAnimation Error Not Animator Component!"));
    w.log.Clear();
    // The lookup itself logs the error, so PlayAnimation and a direct GetAnimator give the same
    // message.
    EXPECT_EQ(nullptr, w.trick->GetAnimator());
    EXPECT_TRUE(w.log.Contains(engine::LogType::Error, "PlayAnimation Error Not Animator Component!"));

    auto* animator = w.trick->GetNode()->AddComponent<engine::Animator>();
    // The failed lookups above are not remembered: an animator added afterwards is found by the
    // next call.
    w.trick->PlayAnimation("open", 0.5f);
    const engine::AnimatorStateInfo state = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(state.IsName("open"));
    EXPECT_FLOAT_EQ(0.5f, state.normalizedTime);
    // A second animator added later does not replace the one found.
    w.trick->GetNode()->AddComponent<engine::Animator>();
    EXPECT_EQ(animator, w.trick->GetAnimator());
}

TEST(GeneralTrickTest, DisplayChildByIndexShowsOneEntry) {
    GeneralTrickWorld w;
    std::vector<engine::Node*> children;
    for (const char* name : {"a", "b", "c"})
        children.push_back(engine::Node::Create(name, w.trick->GetNode()));
    // The null entry holds a place in the list but has no node, so list index 2 is child "b" and
    // index 3 is child "c". The expected rows below have three values, one per real child.
    w.trick->activeGameObjects = {children[0], nullptr, children[1], children[2]};
    struct Case {
        int index;
        std::vector<bool> shown;
    };
    // Index -1 matches no entry and so hides all three children; it is not an error.
    const Case cases[] = {{2, {false, true, false}}, {-1, {false, false, false}}, {3, {false, false, true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        w.trick->DisplayChildByIndex(c.index);
        for (size_t i = 0; i < children.size(); ++i) EXPECT_EQ(c.shown[i], children[i]->ActiveSelf()) << i;
    }
    EXPECT_EQ(4u, w.trick->GetActiveGameObjects().size());
}

TEST(GeneralTrickTest, ExportEndsWithTheTypeNumberAndFlowIsNone) {
    GeneralTrickWorld w;
    // Binding takes an id from the grid's counter. This is the first trick bound to a fresh grid,
    // so the exported guid below is 1.
    w.trick->BindGridInfo(w.grid);
    w.trick->generalTrickType = 4;
    const ExportDictionary out = w.trick->Export();
    std::vector<std::string> keys;
    for (const auto& entry : out) keys.push_back(entry.first);
    // The order of the keys is part of the check: the shared trick fields come first and the
    // type's own field is added at the end, at position 5.
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "guid", "walkable", "touchable", "cost",
                                              "generalTrickType"}));
    EXPECT_EQ("general", out[0].second.text);
    EXPECT_EQ(1, out[1].second.number);
    EXPECT_EQ(4, out[5].second.number);
    EXPECT_EQ(nullptr, w.trick->ExportFlow());
}

TEST(GeneralTrickTest, TemplatesGiveItsFieldsAndTheGridGathersIt) {
    MapFixture f;
    // The template names its component by a string, so the type must be registered under that name
    // before the template is used.
    engine::ComponentRegistry::Register<GeneralTrick>("GeneralTrick");
    std::string error;
    auto tmpl =
        engine::Template::Parse(R"({"name": "gate", "components": [{"type": "GeneralTrick", "fields": {
        "position": [2, 1, 0], "walkable": true, "cost": 3, "isDefaultDisplay": false,
        "generalTrickType": 5, "activeGameObjects": [{"node": "closed"}, {"node": "open"}],
        "ExtendAttributes": [{"attrType": 1, "paramType": 2, "param": "key"}],
        "ExtendList": [{"attrType": 7, "param": [{"node": "open"}]}]}}],
        "children": [{"name": "closed"}, {"name": "open"}]})",
                                "gate", &error);
    ASSERT_TRUE(tmpl) << error;
    engine::Node* gate = engine::Instantiate(*tmpl, f.root);
    ASSERT_NE(nullptr, gate);
    auto* trick = gate->GetComponent<GeneralTrick>();
    ASSERT_NE(nullptr, trick);
    EXPECT_EQ(glm::ivec3(2, 1, 0), trick->position);
    EXPECT_TRUE(trick->GetWalkable());
    EXPECT_EQ(3, trick->GetCost());
    EXPECT_FALSE(trick->GetDefaultDisplay());
    // The template does not mention this field, so it keeps its default of true, unlike the
    // default display, which was set to false.
    EXPECT_TRUE(trick->GetDefaultActive());
    EXPECT_EQ(5, trick->generalTrickType);
    ASSERT_EQ(2u, trick->activeGameObjects.size());
    // A node reference in the template is given by name and must end up on the child of this new
    // instance.
    EXPECT_EQ(gate->FindChild("open"), trick->activeGameObjects[1].Get());
    ASSERT_EQ(1u, trick->GetExtendAttributes().size());
    EXPECT_EQ("key", trick->GetExtendAttributes()[0].param);
    ASSERT_EQ(1u, trick->GetGeneraTickatExtendList().size());
    EXPECT_EQ(gate->FindChild("open"), trick->GetGeneraTickatExtendList()[0].param[0].Get());

    // The test calls neither BindGridInfo nor RefreshTricks: the grid finds the trick because the
    // instance stands under its root.
    ASSERT_EQ(1u, f.grid->GetTrickDic().size());
    EXPECT_EQ(trick, f.grid->GetTrickDic()[0]);
}

}  // namespace
}  // namespace QV::TMapEdit::test
