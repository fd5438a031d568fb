// Switch and language aids on real nodes of a frame loop driven frame by frame.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Material.h"
#include "engine/render/Rendering.h"
#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"
#include "widgets/aid/ColorGradientSwitchAid.h"
#include "widgets/aid/ColorSwitchAid.h"
#include "widgets/aid/IconSwitchAid.h"
#include "widgets/aid/MultiLanguageAid.h"
#include "widgets/aid/MultiLanguageSwitchAid.h"
#include "widgets/aid/TextMaterialSwitchAid.h"

namespace QV::NR {
namespace {

// Four distinct colours, so the highest valid index is 3 and a wrong pick shows up in the
// comparison.
const glm::vec4 kColors[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
const glm::vec4 kWhite{1.0f};

class SwitchAidsTest : public testing::Test {
  protected:
    void SetUp() override { engine::Log::SetConsoleEnabled(false); }
    // The provider is a static hook shared by all tests, and one test installs a lambda that
    // captures its own locals by reference. Clearing it keeps a later test from calling into a
    // finished one, and lets the test without a provider start with none.
    void TearDown() override { MultiLanguage::getContentAction = nullptr; }
    void Frame() { player_.RunFrame(0.02); }
    // Sprites over one texture each, kept for the test.
    std::vector<engine::Ref<engine::Sprite>> MakeSprites(int count) {
        std::vector<engine::Ref<engine::Sprite>> out;
        for (int i = 0; i < count; ++i) {
            auto texture = std::make_shared<engine::Texture>(4, 4, "tex" + std::to_string(i));
            textures_.push_back(texture);
            // The vector holds each sprite through a unique_ptr, so growing it moves the pointers
            // and not the sprites, and references handed out by an earlier call stay usable.
            sprites_.push_back(std::make_unique<engine::Sprite>("sprite" + std::to_string(i), texture,
                                                                engine::Rect{0, 0, 4, 4}));
            out.emplace_back(sprites_.back().get());
        }
        return out;
    }
    // A node made inactive, so a component's fields are set before its creation runs, as a template's are.
    engine::Node* Dormant(const std::string& name) {
        engine::Node* node = engine::Node::Create(name);
        node->SetActive(false);
        return node;
    }

    engine::Player player_;
    engine::LogCapture log_;
    std::vector<std::shared_ptr<engine::Texture>> textures_;
    std::vector<std::unique_ptr<engine::Sprite>> sprites_;
};

// Both targets are set at first, so the text must take the colour and the image must stay white.
// The image gets its turn only after the text reference is emptied.
TEST_F(SwitchAidsTest, ColorSwitchShowsTheClampedColourOnTheFirstPresentTargetOnly) {
    engine::Node* node = engine::Node::Create("Label");
    auto* label = node->AddComponent<engine::Text>();
    auto* image = node->AddComponent<engine::Image>();
    auto* aid = node->AddComponent<ColorSwitchAid>();
    aid->colors.assign(std::begin(kColors), std::end(kColors));
    aid->text = label;
    aid->image = image;
    // Index 7 with four colours is clamped to 3. The clamped value is written back to index, and
    // useIndex records what was last shown.
    aid->index = 7;
    Frame();
    EXPECT_EQ(3, aid->index);
    EXPECT_EQ(3, aid->useIndex);
    EXPECT_EQ(kColors[3], label->Color());
    EXPECT_EQ(kWhite, image->Color());
    // The same index again leaves a colour set since.
    label->SetColor(kWhite);
    // index and useIndex are both 3 here, so the poll writes nothing and the white set by hand
    // stays.
    Frame();
    EXPECT_EQ(kWhite, label->Color());
    // The index has to change along with the target: with 3 already shown, emptying text alone
    // would not make the poll apply anything.
    aid->index = 1;
    aid->text = nullptr;
    Frame();
    EXPECT_EQ(kColors[1], image->Color());
}

TEST_F(SwitchAidsTest, ColorSwitchWithoutColoursOrTargetsLeavesTheIndex) {
    engine::Node* node = engine::Node::Create("Label");
    auto* aid = node->AddComponent<ColorSwitchAid>();
    aid->index = 9;
    Frame();  // no colours
    aid->colors.assign(std::begin(kColors), std::end(kColors));
    // While colours or targets are missing the poll stops before clamping, so 9 is not cut to 3
    // and useIndex keeps -1, its value when nothing has been shown.
    Frame();  // no target
    EXPECT_EQ(9, aid->index);
    EXPECT_EQ(-1, aid->useIndex);
}

TEST_F(SwitchAidsTest, TextPresetSwitchesApplyOnceAndClamp) {
    engine::Node* node = engine::Node::Create("Title");
    auto* text = node->AddComponent<engine::RichText>();
    auto* materials = node->AddComponent<TextMaterialSwitchAid>();
    auto* gradients = node->AddComponent<ColorGradientSwitchAid>();
    // The aid picked up the RichText of its own node when it was added; the test never assigns it.
    ASSERT_EQ(text, materials->text.Get());
    engine::Material plain("plain"), outline("outline"), other("other");
    materials->presets = {&plain, &outline};
    // SetIndex applies the preset at once, which is why this test runs no frames.
    materials->SetIndex(1);
    EXPECT_EQ(&outline, text->FontSharedMaterial());
    // A third material acts as a probe: had the repeated SetIndex(1) applied its preset again,
    // outline would replace it.
    text->SetFontSharedMaterial(&other);
    materials->SetIndex(1);
    EXPECT_EQ(&other, text->FontSharedMaterial()) << "a second write of the same index applies nothing";
    // -4 is clamped to 0, which differs from the shown 1, so the first material is applied. At the
    // other end, 5 with two gradients becomes 1 further down.
    materials->SetIndex(-4);
    EXPECT_EQ(&plain, text->FontSharedMaterial());
    EXPECT_EQ(0, materials->Index());

    engine::ColorGradient warm("warm"), cold("cold");
    gradients->presets = {&warm, &cold};
    gradients->SetIndex(5);
    EXPECT_EQ(&cold, text->ColorGradientPreset());
    EXPECT_EQ(1, gradients->Index());
}

TEST_F(SwitchAidsTest, EmptyPresetListsShowNothingAndWarnOncePerAid) {
    engine::Node* node = engine::Node::Create("Title");
    auto* text = node->AddComponent<engine::RichText>();
    auto* materials = node->AddComponent<TextMaterialSwitchAid>();
    auto* gradients = node->AddComponent<ColorGradientSwitchAid>();
    auto* icons = node->AddComponent<IconSwitchAid>();
    // Three rounds over three aids make nine calls but only three warnings, one for each aid.
    // Since nothing could be shown, the index stays -1, and it must not be taken for already
    // applied.
    for (int i = 0; i < 3; ++i) {
        materials->SetIndex(i);
        gradients->SetIndex(i);
        icons->SwitchIcon(i);
    }
    EXPECT_EQ(nullptr, text->FontSharedMaterial());
    EXPECT_EQ(-1, materials->Index());
    EXPECT_EQ(-1, icons->index());
    EXPECT_EQ(3u, log_.Count(engine::LogType::Warning));
    for (const char* name : {"[TextMaterialSwitchAid]", "[ColorGradientSwitchAid]", "[IconSwitchAid]"})
        EXPECT_TRUE(log_.Contains(engine::LogType::Warning, name)) << name;
}

TEST_F(SwitchAidsTest, IconSwitchShowsTheTemplateIndexAtCreationOnImageOrMesh) {
    const auto sprites = MakeSprites(3);
    engine::Node* imageNode = Dormant("Icon");
    auto* image = imageNode->AddComponent<engine::Image>();
    auto* imageAid = imageNode->AddComponent<IconSwitchAid>();
    imageAid->sprites = sprites;
    imageAid->m_index = 2;
    // Activating the node runs the aid's creation, which reads the sprites and m_index set while
    // it was dormant. The sprite is there at once, without a frame.
    imageNode->SetActive(true);
    EXPECT_EQ(image, imageAid->img.Get()) << "the image of its own node";
    EXPECT_EQ(sprites[2].Get(), image->GetSprite());
    EXPECT_EQ(2, imageAid->index());

    engine::Material material("icon");
    engine::Node* meshNode = Dormant("Mesh");
    auto* renderer = meshNode->AddComponent<engine::MeshRenderer>();
    auto* meshAid = meshNode->AddComponent<IconSwitchAid>();
    meshAid->mesh = renderer;
    meshAid->material = &material;
    meshAid->sprites = sprites;
    meshAid->m_index = 1;
    meshNode->SetActive(true);
    // On a mesh the aid assigns its material as the shared one and puts the sprite's texture in
    // the renderer's property block under "_BaseMap". Switching the icon therefore changes the
    // block of this renderer only.
    EXPECT_EQ(&material, renderer->SharedMaterial());
    engine::MaterialPropertyBlock block;
    renderer->GetPropertyBlock(block);
    EXPECT_EQ(sprites[1]->GetTexture().get(), block.GetTexture("_BaseMap"));
    // A later switch takes effect immediately too, and is written back to m_index, the same field
    // the template sets.
    meshAid->SetIndex(0);
    renderer->GetPropertyBlock(block);
    EXPECT_EQ(sprites[0]->GetTexture().get(), block.GetTexture("_BaseMap"));
    EXPECT_EQ(0, meshAid->m_index);

    // Without a material the renderer is left alone.
    engine::Node* bareNode = Dormant("Bare");
    auto* bare = bareNode->AddComponent<engine::MeshRenderer>();
    auto* bareAid = bareNode->AddComponent<IconSwitchAid>();
    bareAid->mesh = bare;
    bareAid->sprites = sprites;
    bareAid->m_index = 1;
    bareNode->SetActive(true);
    EXPECT_EQ(nullptr, bare->SharedMaterial());
    EXPECT_FALSE(bare->HasPropertyBlock());
    // The index still moves to 1 although the renderer received neither a material nor a block, so
    // it tells which icon was chosen, not that one is visible.
    EXPECT_EQ(1, bareAid->index());
}

TEST_F(SwitchAidsTest, LanguageSwitchShowsTheProviderTextOfItsIndexNextFrame) {
    // Records each request to the provider, so the test can count lookups as well as compare
    // texts.
    std::vector<std::pair<int, int>> asked;
    MultiLanguage::getContentAction = [&](int moduleId, int numId) {
        asked.emplace_back(moduleId, numId);
        return std::to_string(moduleId) + ":" + std::to_string(numId);
    };
    engine::Node* node = engine::Node::Create("Title");
    auto* label = node->AddComponent<engine::Text>();
    auto* rich = node->AddComponent<engine::RichText>();
    auto* aid = node->AddComponent<MultiLanguageSwitchAid>();
    aid->text = label;
    aid->textMesh = rich;
    aid->Add(3, 1);
    aid->Add(3, 2);
    aid->Add(4, 9);
    aid->Add(3, 2);  // present: not added again
    // The list now holds (3,1), (3,2) and (4,9), so index 2 means module 4, number 9, which the
    // provider spells "4:9".
    aid->index = 2;
    // Filling the list and setting the index write nothing by themselves; the text appears with
    // the next poll.
    EXPECT_EQ("", rich->GetText());
    Frame();
    EXPECT_EQ("4:9", rich->GetText());
    EXPECT_EQ("4:9", label->GetText());
    Frame();
    EXPECT_EQ(1u, asked.size()) << "an index already shown asks nothing";
    // Set leaves the list with this one pair, so (4,9) is gone. By the next frame the index is 0
    // instead of the shown 2, and that change is what makes the aid ask for "5:5".
    aid->Set(5, 5);
    EXPECT_TRUE(aid->IsExsits(5, 5));
    EXPECT_FALSE(aid->IsExsits(4, 9));
    Frame();
    EXPECT_EQ(0, aid->index);
    EXPECT_EQ("5:5", rich->GetText());
    // With index 0 shown, editing the list shows nothing new until the index changes.
    aid->Set(6, 6);
    Frame();
    EXPECT_EQ("5:5", rich->GetText());
}

TEST_F(SwitchAidsTest, LanguageAidsWithoutProviderWriteEmptyTexts) {
    engine::Node* node = engine::Node::Create("Title");
    auto* world = node->AddComponent<engine::RichWorldText>();
    // The old text is there to prove that an empty string is really written when no provider is
    // installed, and that the text is not just left alone.
    world->SetText("old");
    auto* once = node->AddComponent<MultiLanguageAid>();
    once->textMesh3d = world;
    once->moduleId = 2;
    Frame();
    EXPECT_EQ("", world->GetText());
    MultiLanguage::getContentAction = [](int moduleId, int numId) {
        return "m" + std::to_string(moduleId) + "n" + std::to_string(numId);
    };
    engine::Node* other = engine::Node::Create("Other");
    auto* label = other->AddComponent<engine::Text>();
    auto* aid = other->AddComponent<MultiLanguageAid>();
    aid->text = label;
    aid->moduleId = 7;
    aid->numId = 8;
    Frame();
    EXPECT_EQ("m7n8", label->GetText());
}

TEST_F(SwitchAidsTest, PollingFollowsTheAidsLiveStateAndSurvivesAFailingPoll) {
    std::vector<ColorSwitchAid*> aids;
    std::vector<engine::Image*> images;
    // Eight aids are polled together, so that some can leave from the middle while others behind
    // them remain.
    for (int i = 0; i < 8; ++i) {
        engine::Node* node = engine::Node::Create("Item" + std::to_string(i));
        images.push_back(node->AddComponent<engine::Image>());
        aids.push_back(node->AddComponent<ColorSwitchAid>());
        aids.back()->image = images.back();
        aids.back()->colors.assign(std::begin(kColors), std::end(kColors));
    }
    Frame();
    for (engine::Image* image : images) EXPECT_EQ(kColors[0], image->Color()) << "shown when it starts";
    // One aid is disabled and the other sits on an inactive node: two ways of stopping the poll.
    // Their indices are changed while stopped, so neither image may follow yet.
    aids[1]->SetEnabled(false);
    aids[1]->index = 2;
    aids[2]->GetNode()->SetActive(false);
    aids[2]->index = 2;
    // Items 3 to 6 are destroyed outright, which leaves item 7 behind a gap. Its new colour shows
    // that removals do not make the polling skip the aids that follow.
    for (int i = 3; i < 7; ++i) engine::DestroyImmediate(aids[static_cast<size_t>(i)]->GetNode());
    aids[7]->index = 3;
    Frame();
    EXPECT_EQ(kColors[0], images[1]->Color());
    EXPECT_EQ(kColors[0], images[2]->Color());
    EXPECT_EQ(kColors[3], images[7]->Color()) << "the aids after those that left are still polled";
    // No index is written again here. The stored 2 still differs from the shown 0, so the first
    // poll after the aids come back applies it.
    aids[1]->SetEnabled(true);
    aids[2]->GetNode()->SetActive(true);
    Frame();
    EXPECT_EQ(kColors[2], images[1]->Color());
    EXPECT_EQ(kColors[2], images[2]->Color());

    // A provider that throws fails its own aid's poll only.
    MultiLanguage::getContentAction = [](int moduleId, int) -> std::string {
        if (moduleId == 1) throw std::runtime_error("no table 1");
        return "ok";
    };
    engine::Node* node = engine::Node::Create("Texts");
    auto* bad = node->AddComponent<MultiLanguageSwitchAid>();
    bad->Add(1, 1);
    // Both aids share a node and the failing one is added first. The second must still get its
    // text in the same frame, while the exception ends up in the log instead of leaving RunFrame.
    auto* good = node->AddComponent<MultiLanguageSwitchAid>();
    auto* label = node->AddComponent<engine::Text>();
    good->text = label;
    good->Add(2, 1);
    Frame();
    EXPECT_EQ("ok", label->GetText());
    EXPECT_TRUE(log_.Contains(engine::LogType::Exception, "no table 1"));
}

}  // namespace
}  // namespace QV::NR
