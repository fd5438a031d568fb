// Scripts drive the page child operations through a real interpreter on pages from the real bundle.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "assets/wrap_Assets.h"
#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Log.h"
#include "engine/render/Texture.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Selectables.h"
#include "engine/ui/Text.h"
#include "frame/tests/RunScript.h"
#include "frame/wrap_Frame.h"
#include "ui/tests/page/ChildOpsWorld.h"
#include "ui/wrap_Ui.h"

namespace QV::test {
namespace {

// Adds a Lua interpreter to the child operations world. gtest calls TearDown before it destroys
// the fixture, so the interpreter is still alive while the base class shuts the facade down, and
// callbacks that scripts handed over can still be released.
class PageChildBindingTest : public ChildOpsWorld {
  protected:
    void SetUp() override {
        // The base goes first: the id published to scripts at the end of this function is the
        // value it holds at that moment.
        ChildOpsWorld::SetUp();
        RegisterFrameScriptClasses(env);
        RegisterAssetsScriptClasses(env);
        RegisterUiScriptClasses(env);
        env.Global().Set("id", id);
    }
    // Chunks run in the same interpreter and share its globals but not their locals, which is why
    // each chunk fetches M and H again.
    void Run(const std::string& chunk) { RunScript(env, chunk); }
    binding::LuaEnv env;
};

// Colours are packed as red, green, blue, alpha from the high byte down. In 0x336699CC red is
// 0x33, 51 / 255 = 0.2, and alpha is 0xCC, 204 / 255 = 0.8. A six-digit 0xFF00FF is read as
// 0x00FF00FF, which gives green with full alpha, and a negative number gives nil.
TEST_F(PageChildBindingTest, ScriptsSetTextsColoursAndInputsThroughTheRows) {
    engine::Node* title = Add("Title");
    // Title carries both a plain and a rich text, so the checks at the end can show which one a
    // call reached.
    auto* label = title->AddComponent<engine::Text>();
    auto* rich = title->AddComponent<engine::RichText>();
    title->AddComponent<BracketFilter>();
    // Field has an input field and no text of its own, and Title the reverse. Each getter
    // therefore returns an empty string on the other's node instead of raising an error.
    auto* field = Add("Field")->AddComponent<engine::RichInputField>();
    Run(R"(
        local M = QV.QVFacade.PageMgr
        local H = QV.Utils.ToHash
        local c = QV.NR.PageManager.GetColorInt(0x336699CC)
        assert(math.abs(c[1] - 0.2) < 1e-6 and math.abs(c[4] - 0.8) < 1e-6)
        local g = QV.NR.PageManager.GetColorInt(0xFF00FF)
        assert(g[1] == 0 and g[2] == 1 and g[3] == 0 and g[4] == 1, 'six digits: red 0')
        assert(QV.NR.PageManager.GetColorInt(-5) == nil)
        M:SetColorText(id, H('Title'), 0xFF0000FF, 'hi')
        assert(M:GetText(id, H('Title')) == '[hi]')
        M:SetTextContent(id, H('Title'), 'again')
        M:SetMins(id, H('Title'), 125)
        assert(M:GetText(id, H('Title')) == '[02:05]')
        M:SetTextColor(id, H('Title'), 255)
        seen = {}
        M:SetOnTextInputChanged(id, H('Field'), function(s) seen[#seen + 1] = s end)
        M:SetInputFieldText(id, H('Field'), 'typed')
        assert(M:GetInputFieldText(id, H('Field')) == 'typed' and seen[1] == 'typed')
        assert(M:GetText(id, H('Field')) == '' and M:GetInputFieldText(id, H('Title')) == '')
    )");
    // SetMins turned 125 into 2 * 60 + 5, "02:05", and the bracket filter on the node wrapped it
    // like the texts before it.
    EXPECT_EQ("[02:05]", rich->GetText());
    // The script passed 255, which is 0x000000FF: no red, green or blue, and full alpha, so opaque
    // black.
    EXPECT_EQ(glm::vec4(0, 0, 0, 1), label->Color());
    EXPECT_EQ("typed", field->GetText());
}

TEST_F(PageChildBindingTest, ScriptsDriveStructureImagesTogglesAndVisibility) {
    auto texture = std::make_shared<engine::Texture>(32, 32);
    // The sprite covers 12 x 20 of the 32 x 32 texture, so the size check below can tell the
    // sprite's size from the texture's.
    engine::Sprite sprite("icon", texture, {0, 0, 12, 20});
    env.Global().Set("sprite", &sprite);
    env.Global().Set("texture", texture.get());
    auto* image = Add("Icon")->AddComponent<engine::Image>();
    auto* raw = Add("Raw")->AddComponent<engine::RawImage>();
    engine::Node* fx = Add("Fx");
    engine::Node* moved = Add("Moved");
    moved->SetParent(nullptr, false);  // no page scale
    // The offset shows how WorldToLocal treats its input: converted as a point, x would become 1 -
    // 100 = -99, but the script expects 1 back.
    moved->GetTransform().SetLocalPosition({100, 0, 0});
    // Key 42 stands for a child that doesn't exist: the queries answer false or nil for it.
    // DestroyChild comes last, and its effect is checked only after the frame run below.
    Run(R"(
        local M = QV.QVFacade.PageMgr
        local H = QV.Utils.ToHash
        assert(M:IsChildExist(id, H('Icon')) and not M:IsChildExist(id, 42))
        assert(M:GetUiTransform(id, H('Icon')) ~= nil and M:GetUiTransform(id, 42) == nil)
        assert(M:GetComponent(id, H('Head.Btn'), 'Button') ~= nil)
        assert(M:GetComponent(id, H('Icon'), 'Button') == nil)
        local v = M:WorldToLocal(id, H('Moved'), 1, 2, 3)
        assert(v[1] == 1 and v[2] == 2 and v[3] == 3, 'a direction: no translation')
        M:SetSpriteAdjustSize(id, H('Icon'), sprite)
        M:SetFillAmount(id, H('Icon'), -0.5)
        M:SetSpriteColor(id, H('Icon'), 0xFF0000FF)
        M:SetTexture(id, H('Raw'), texture)
        M:SetTextureColor(id, H('Raw'), 0x00FF00FF)
        M:SetImagesGray(id, H('Icon'), true)
        M:SetSizeDelta(id, H('Raw'), 3, 4)
        M:SetSizeDeltaX(id, H('Raw'), 5)
        M:SetScale(id, H('Raw'), 2, 2)
        M:ForceRebuildLayout(id, H('Raw'))
        assert(M:SetToggleIsOn(id, H('Head.Btn'), true) == true and M:GetToggleIsOn(id, H('Head.Btn')))
        M:SetActivity(id, H('Fx'), false, true)
        local copy = M:AddGameObject(id, H('Icon'), H('Fx'))
        assert(copy ~= nil)
        M:DestroyChild(id, H('Moved'))
    )");
    EXPECT_EQ(&sprite, image->GetSprite());
    EXPECT_EQ(glm::vec2(12, 20), engine::RectTransform::Of(image->GetNode())->SizeDelta());
    // The script asked for -0.5, which is clamped to the bottom of the range.
    EXPECT_EQ(0.0f, image->FillAmount());
    EXPECT_EQ(pages->GrayMat(), image->GetMaterial());
    EXPECT_EQ(texture.get(), raw->GetTexture());
    EXPECT_EQ(glm::vec4(0, 1, 0, 1), raw->Color());
    // SetSizeDelta gave (3, 4), then SetSizeDeltaX replaced only the width with 5.
    EXPECT_EQ(glm::vec2(5, 4), engine::RectTransform::Of(raw->GetNode())->SizeDelta());
    // With true as its last argument SetActivity hides a child through the canvas group: the node
    // stays active and alpha drops to 0. The next test passes false, and there the node itself is
    // switched off.
    EXPECT_TRUE(fx->ActiveSelf());
    EXPECT_EQ(0.0f, fx->GetComponent<engine::CanvasGroup>()->alpha);
    Frame();
    Run(R"(
        local M = QV.QVFacade.PageMgr
        assert(not M:IsChildExist(id, QV.Utils.ToHash('Moved')))
    )");
}

TEST_F(PageChildBindingTest, FailingRowsRaiseScriptErrorsAndTolerantOnesDoNot) {
    Add("Plain");
    Add("Flat", false);
    // Must exist before the chunk runs, because the message checked below is logged during it.
    engine::LogCapture log;
    // Methods are handed to pcall as plain functions, so M is passed explicitly as self. The last
    // argument of find turns patterns off; without it "[PageManager]" would be a character class
    // matching any one of those letters. An unknown page or child, or a missing part for some
    // operations, raises an error, while the calls at the end accept a child that lacks the
    // component.
    Run(R"(
        local M = QV.QVFacade.PageMgr
        local H = QV.Utils.ToHash
        local ok, err = pcall(M.SetTextContent, M, 77, H('Plain'), 'x')
        assert(not ok and tostring(err):find('[PageManager]', 1, true), tostring(err))
        ok, err = pcall(M.SetTextContent, M, id, 42, 'x')
        assert(not ok and tostring(err):find('[PageManager]', 1, true), tostring(err))
        ok, err = pcall(M.SetFillAmount, M, id, H('Plain'), 0.5)
        assert(not ok and tostring(err):find('SetFillAmount', 1, true), tostring(err))
        assert(not pcall(M.SetSizeDelta, M, id, H('Flat'), 1, 1))
        assert(not pcall(M.PlayParticale, M, id, H('Plain')))
        M:SetTextContent(id, H('Plain'), 'x')
        M:SetInteractable(id, H('Plain'), false)
        M:SetTransformGray(id, H('Plain'), true)
        M:SetActivity(id, H('Plain'), false, false)
        assert(M:GetText(id, H('Plain')) == '')
    )");
    // Comes from the call with key 42 on an existing page; the message names the page's node and
    // the hash that wasn't found.
    EXPECT_TRUE(log.Contains("不存在此子ui! go: Page(Clone), hashcode: 42"));
    EXPECT_FALSE(page->GetChild(Hash("Plain"))->ActiveSelf());
}

}  // namespace
}  // namespace QV::test
