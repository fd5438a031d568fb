/*
 * Checks what drawn elements report and produce: their material, fill, native size, mesh and
 * canvas, and whether templates carry their fields. Setters store a value and leave the element
 * marked as changed; Rebuild then has the element fill its mesh and clears the vertex mark, so
 * mesh checks come after a Rebuild. Sizes are read back through the RectTransform beside the
 * element, whose pivot is at its centre, so a rectangle starts at minus half its size. The
 * template test goes from JSON text to a live node, and from there to a copy of that node.
 */
#include "engine/ui/Graphic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/content/EngineComponents.h"
#include "engine/content/Template.h"
#include "engine/core/Player.h"
#include "engine/render/Rendering.h"
#include "engine/render/Texture.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"

namespace engine {
namespace {

class GraphicTest : public testing::Test {
  protected:
    // Puts the component on a fresh node that has a RectTransform. Without a parent the node is a
    // root, which the canvas test relies on to get null.
    template <typename T>
    T* Make(Node* parent = nullptr) {
        return RectTransform::CreateNode("g", parent)->AddComponent<T>();
    }
    Player player;
};

TEST_F(GraphicTest, MaterialFallsBackToTheSharedDefaultAndEveryChangeIsMarked) {
    Image* image = Make<Image>();
    Image* other = Make<Image>();
    ASSERT_NE(nullptr, image->GetMaterial());
    EXPECT_EQ(image->GetMaterial(), other->GetMaterial()) << "one default for all";
    // GetMaterial gives what is drawn with, while AssignedMaterial gives what was set, so null
    // here does not mean that nothing can be drawn.
    EXPECT_EQ(nullptr, image->AssignedMaterial());

    auto gray = std::make_unique<Material>("gray", "UI/Gray");
    // Building the image may already have marked it, so the counts below are taken relative to
    // this one.
    const int before = image->MaterialDirtyCount();
    image->SetMaterial(gray.get());
    EXPECT_EQ(gray.get(), image->GetMaterial());
    EXPECT_EQ(before + 1, image->MaterialDirtyCount());
    // Null selects the shared default again, and going back to it is a change that must be marked
    // like any other.
    image->SetMaterial(nullptr);
    EXPECT_EQ(Graphic::DefaultGraphicMaterial(), image->GetMaterial());
    EXPECT_EQ(before + 2, image->MaterialDirtyCount());

    // A destroyed material reads as the default again.
    image->SetMaterial(gray.get());
    // The unique_ptr still holds the C++ object after this call, so the fallback comes from the
    // asset's destroyed state, not from its memory being freed.
    gray->DestroyAsset();
    EXPECT_EQ(Graphic::DefaultGraphicMaterial(), image->GetMaterial());
}

TEST_F(GraphicTest, FillAmountIsClampedIntoZeroToOne) {
    struct Case {
        float in, shown;
    };
    // Not-a-number compares false with both bounds, so a clamp written as two comparisons could
    // let it through; it has to read as 0. The expected values are exact in binary, which allows a
    // plain equality check.
    const Case cases[] = {{-0.5f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.25f},
                          {1.0f, 1.0f},  {1.5f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    Image* image = Make<Image>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        image->SetFillAmount(c.in);
        EXPECT_EQ(c.shown, image->FillAmount());
    }
}

TEST_F(GraphicTest, NativeSizeIsTheSpriteRectangleAndSetNativeSizeSizesTheRectangle) {
    auto texture = std::make_shared<Texture>(256, 128);
    Sprite sprite("icon", texture, Rect{16, 8, 48, 32});
    Image* image = Make<Image>();
    RectTransform* rect = image->GetRectTransform();
    // A size that differs from the sprite's, so that leaving it alone and setting it can be told
    // apart.
    rect->SetSizeDelta({10, 10});
    image->SetNativeSize();
    EXPECT_EQ(glm::vec2(10, 10), rect->SizeDelta()) << "no sprite: nothing";

    image->SetSprite(&sprite);
    image->SetPixelsPerUnitMultiplier(2.0f);
    EXPECT_EQ(glm::vec2(48, 32), image->NativeSize()) << "the multiplier is for slicing, not the native size";
    image->SetNativeSize();
    EXPECT_EQ(glm::vec2(48, 32), rect->SizeDelta());
    // Half of 48 and half of 32 lie on either side of the central pivot, hence the corner at -24,
    // -16.
    EXPECT_EQ((Rect{-24, -16, 48, 32}), rect->GetRect());
}

TEST_F(GraphicTest, RawImageNativeSizeIsTheShownPartOfItsTexture) {
    Texture texture(200, 100);
    RawImage* raw = Make<RawImage>();
    raw->SetTexture(&texture);
    // Half the width and the full height are shown: 0.5 x 200 = 100 by 1 x 100 = 100.
    raw->SetUvRect({0.0f, 0.0f, 0.5f, 1.0f});
    raw->SetNativeSize();
    EXPECT_EQ(glm::vec2(100, 100), raw->GetRectTransform()->SizeDelta());
}

TEST_F(GraphicTest, MeshFillHookShapesTheMeshAndAFilledImageCutsItsQuad) {
    class Triangle : public Graphic {
      protected:
        void OnPopulateMesh(VertexHelper& vh) override {
            // The vertices go in before the triangle that refers to them by index. Their contents
            // stay at the defaults, since the test looks at counts.
            for (int i = 0; i < 3; ++i) vh.AddVert({});
            vh.AddTriangle(0, 1, 2);
        }
    };
    Triangle* custom = Make<Triangle>();
    custom->Rebuild();
    EXPECT_EQ(3, custom->Mesh().CurrentVertCount());
    EXPECT_FALSE(custom->VerticesDirty());

    Image* image = Make<Image>();
    image->GetRectTransform()->SetSizeDelta({100, 20});
    image->SetColor({1, 0, 0, 1});
    image->SetType(Image::Type::Filled);
    image->SetFillMethod(Image::FillMethod::Horizontal);
    image->SetFillAmount(0.25f);
    EXPECT_TRUE(image->VerticesDirty());
    image->Rebuild();
    // Stops the test if the count is wrong, because vertices 0 and 3 are read below. Two triangles
    // share the four corners, which makes six indices. Vertex 3 lies on the cut edge: -50 + 0.25 x
    // 100 = -25.
    ASSERT_EQ(4, image->Mesh().CurrentVertCount());
    EXPECT_EQ(6, image->Mesh().CurrentIndexCount());
    EXPECT_FLOAT_EQ(-25.0f, image->Mesh().Vertices()[3].position.x) << "from -50, a quarter of 100";
    EXPECT_EQ(glm::vec4(1, 0, 0, 1), image->Mesh().Vertices()[0].color);
}

TEST_F(GraphicTest, CanvasIsTheNearestOneAbove) {
    Node* outer = RectTransform::CreateNode("outer");
    Canvas* outerCanvas = outer->AddComponent<Canvas>();
    Node* inner = RectTransform::CreateNode("inner", outer);
    Image* direct = Make<Image>(outer);
    EXPECT_EQ(outerCanvas, direct->GetCanvas());
    Canvas* innerCanvas = inner->AddComponent<Canvas>();
    // Both canvases are above this leaf, so the answer shows that the search stops at the first
    // one on the way up.
    Image* nested = Make<Image>(RectTransform::CreateNode("leaf", inner));
    EXPECT_EQ(innerCanvas, nested->GetCanvas());
    EXPECT_EQ(nullptr, Make<Image>()->GetCanvas());
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(GraphicTemplateTest, TemplatesCarryTheDrawnPartsAndLayoutsWithTheirFields) {
    Player player;
    // Registers the component types before the text that refers to them by name is parsed.
    RegisterEngineComponents();
    std::string error;
    // Enums are written as numbers: type 3 must read back as Filled and childAlignment 4 as
    // MiddleCenter. Renumbering either enum would change what existing templates mean.
    const auto original = Template::Parse(R"({"name": "Card", "rect": {}, "components": [
        {"type": "Image", "fields": {"color": [1, 0, 0, 0.5], "raycastTarget": false, "type": 3,
                                     "fillAmount": 0.25, "pixelsPerUnitMultiplier": 2}},
        {"type": "VerticalLayoutGroup", "fields": {"spacing": 6, "childAlignment": 4}}],
      "children": [
        {"name": "Title", "rect": {}, "components": [{"type": "Text", "fields": {"text": "hi", "fontSize": 20}}]},
        {"name": "Body", "rect": {}, "components": [
           {"type": "RichText", "fields": {"text": "body", "margin": [1, 2, 3, 4]}},
           {"type": "LayoutElement", "fields": {"preferredHeight": 40}}]}]})",
                                          "card", &error);
    ASSERT_NE(nullptr, original) << error;
    Node* card = Instantiate(*original);
    ASSERT_NE(nullptr, card);
    const auto* image = card->GetComponent<Image>();
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(Image::Type::Filled, image->GetType());
    EXPECT_EQ(glm::vec4(1, 0, 0, 0.5f), image->Color());
    EXPECT_FALSE(image->RaycastTarget());
    EXPECT_EQ(0.25f, image->FillAmount());
    EXPECT_EQ(2.0f, image->PixelsPerUnitMultiplier());
    EXPECT_EQ(6.0f, card->GetComponent<VerticalLayoutGroup>()->spacing);
    EXPECT_EQ(TextAnchor::MiddleCenter, card->GetComponent<VerticalLayoutGroup>()->childAlignment);
    EXPECT_EQ("hi", card->FindChild("Title")->GetComponent<Text>()->GetText());
    EXPECT_EQ(20, card->FindChild("Title")->GetComponent<Text>()->FontSize());
    const auto* body = card->FindChild("Body")->GetComponent<RichText>();
    EXPECT_EQ("body", body->GetText());
    EXPECT_EQ(glm::vec4(1, 2, 3, 4), body->Margin());
    EXPECT_EQ(40.0f, card->FindChild("Body")->GetComponent<LayoutElement>()->preferredHeight);

    // A copy of a live node keeps them too.
    Node* copy = Instantiate(*card);
    EXPECT_EQ(0.25f, copy->GetComponent<Image>()->FillAmount());
    EXPECT_EQ("body", copy->FindChild("Body")->GetComponent<RichText>()->GetText());
}

}  // namespace
}  // namespace engine
