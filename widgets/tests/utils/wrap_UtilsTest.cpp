// Scripts reach any object's components through ComponentUtils, and drive the position fitter and the
// attach-point finder, through a real interpreter.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/anim/Animator.h"
#include "engine/content/ComponentRegistry.h"
#include "engine/content/EngineComponents.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Material.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Font.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/WebView.h"
#include "frame/tests/RunScript.h"
#include "widgets/input/ClickButtonExtension.h"
#include "widgets/input/CustomButton.h"
#include "widgets/utils/ComponentUtils.h"
#include "widgets/utils/ContentPositionFitter.h"
#include "widgets/wrap_Widgets.h"

namespace QV::test {
namespace {

using engine::Node;
using engine::RectTransform;

// Members are built before the constructor body runs, so the interpreter is ready when the classes
// are registered. It is also the first to be destroyed, before the player that its "frame"
// function uses.
class UtilsBinding : public testing::Test {
  protected:
    UtilsBinding() {
        engine::Log::SetConsoleEnabled(false);
        engine::RegisterEngineComponents();
        // Scripts look components up by these strings, in GetComponent and AddComponent, so the
        // names must match the ones used in the chunks below. A name that nobody registered, such
        // as "NoSuchComponent", makes AddComponent raise a script error.
        engine::ComponentRegistry::Register<NR::ClickButtonExtension>("ClickButtonExtension");
        engine::ComponentRegistry::Register<NR::ContentPositionFitter>("ContentPositionFitter");
        RegisterWidgetsScriptClasses(env);
        // Frames here last 0.1 seconds, so the tween test can count them: frame(8) is 0.8 seconds,
        // more than its 0.5 second move needs.
        env.Global().Set("frame", std::function<void(int)>([this](int n) {
                             for (int i = 0; i < n; ++i) player.RunFrame(0.1);
                         }));
    }
    ~UtilsBinding() override { engine::Log::SetConsoleEnabled(true); }

    engine::Player player;
    engine::LogCapture log;
    binding::LuaEnv env;
};

// Four nodes stand for the four ways a listener call can go: an engine button, a CustomButton, a
// click extension, and a node with none of them.
TEST_F(UtilsBinding, ClickListenersFollowEachButtonKind) {
    Node* plain = Node::Create("plain");
    env.Global().Set("plain", plain);
    Node* engineButton = Node::Create("engineButton");
    auto* button = engineButton->AddComponent<engine::Button>();
    env.Global().Set("engineButton", engineButton);
    // The click is raised from C++ on the engine button itself, so the script sees only what its
    // listeners receive.
    env.Global().Set("click", std::function<void()>([button] { button->Click(); }));
    Node* custom = Node::Create("custom");
    // Starts at a value other than 0, so the script's later check for 0 proves that setting a
    // listener cleared it.
    custom->AddComponent<NR::CustomButton>()->audioAssetID = 7;
    env.Global().Set("custom", custom);
    Node* extension = Node::Create("extension");
    extension->AddComponent<NR::ClickButtonExtension>();
    env.Global().Set("extension", extension);

    // Each listener adds its tag and whether it was given data, so a single joined string checks
    // order, count and argument together. "a:false,b:false" means both ran in order without data,
    // while "second:true" means only the later one ran and got the event. In the call with a nil
    // action, 8 and 9 must not replace the stored 3 and 4; only isOnes changes.
    RunScript(env, R"(
        local U = QV.NR.ComponentUtils
        local calls = {}
        local function record(tag) return function(data) calls[#calls + 1] = tag .. ":" .. tostring(data ~= nil) end end

        -- An engine button keeps every listener, and hands on none.
        U.SetOnclickListener(engineButton, record("a"))
        U.SetOnclickListener(engineButton, record("b"))
        click()
        assert(table.concat(calls, ",") == "a:false,b:false", table.concat(calls, ","))
        U.ClearOnclickListener(engineButton)
        click()
        assert(#calls == 2)

        -- A CustomButton keeps the last, with its event data, and goes silent.
        calls = {}
        local button = U.GetCustomButton(custom)
        U.SetOnclickListener(custom, record("first"))
        U.SetOnclickListener(custom, record("second"))
        assert(button.audioAssetID == 0)
        button:OnPointerClick(engine.PointerEventData.New())
        assert(table.concat(calls, ",") == "second:true", table.concat(calls, ","))
        U.ClearOnclickListener(custom)
        button:OnPointerClick(engine.PointerEventData.New())
        assert(#calls == 1)
        assert(U.GetCustomButton(plain) == nil)

        -- A click extension gets the click callback, which clearing leaves.
        calls = {}
        U.SetOnclickListener(extension, record("ext"))
        U.ClearOnclickListener(extension)
        local ext = U.GetComponent(extension, "ClickButtonExtension")
        ext:GetClickAction()()
        assert(table.concat(calls, ",") == "ext:false", table.concat(calls, ","))

        U.AddLongClickBtnAction(extension, function() end, true, 3, 4)
        assert(ext.isOnes and ext.shortClickAudio == 3 and ext.longClickAudio == 4)
        U.AddLongClickBtnAction(extension, nil, false, 8, 9)
        assert(not ext.isOnes and ext.shortClickAudio == 3, "no action: only the once flag changes")
        U.RemoveAllActionByClickBtnExtension(extension)
        assert(ext:GetClickAction() == nil and ext.shortClickAudio == 0 and ext.longClickAudio == 0)
        U.AddOnClickActionByClickBtnExtension(extension, function() calls[#calls + 1] = "again" end)
        ext:GetClickAction()()
        assert(calls[#calls] == "again")

        -- Without an extension the four log and do nothing; the listener setters skip it quietly.
        U.AddOnClickActionByClickBtnExtension(plain, function() end)
        U.RemoveAllActionByClickBtnExtension(plain)
        U.AddLongClickBtnAction(plain, function() end, true, 1, 1)
        U.AddLongClickUpAction(plain, function() end)
        U.SetOnclickListener(plain, record("none"))
        U.ClearOnclickListener(plain)
    )");
    // Lines are counted, since finding the message once would not show that each of the four calls
    // logged it. The plain node is also given to SetOnclickListener and ClearOnclickListener, and
    // a message from either would push the count past 4.
    size_t missing = 0;
    for (const auto& line : log.Lines())
        if (line.text.find("GameObject :plain,没找到ClickButtonExtension") != std::string::npos) ++missing;
    EXPECT_EQ(4u, missing);
}

// Each text differs from the red one in one respect that matters: equal colour channels, no font,
// or an inactive node. When an expectation fails, it points at the rule that broke.
TEST_F(UtilsBinding, GreyingSkipsGreysAndNeedsAFontForColouredTexts) {
    engine::Material shared("font material");
    engine::FontAsset font("font");
    Node* root = RectTransform::CreateNode("root");
    // Builds a text under the root with the shared material. Without withFont the font stays
    // unset, which is the case that has to log an error.
    const auto text = [&](const char* name, glm::vec4 colour, bool withFont) {
        auto* t = RectTransform::CreateNode(name, root)->AddComponent<engine::RichText>();
        t->SetColor(colour);
        t->SetFontSharedMaterial(&shared);
        if (withFont) t->SetFont(&font);
        return t;
    };
    engine::RichText* red = text("red", {1, 0, 0, 1}, true);
    // White and grey both have equal red, green and blue, so they have no colour to take away and
    // must be skipped.
    engine::RichText* white = text("white", {1, 1, 1, 1}, true);
    engine::RichText* grey = text("grey", {0.5f, 0.5f, 0.5f, 1}, true);
    text("noFont", {0, 0, 1, 1}, false);
    // This text has the same colour, font and material as the red one, so only its inactive node
    // can explain why it is passed over.
    Node* hidden = RectTransform::CreateNode("hidden", root);
    hidden->SetActive(false);
    engine::RichText* hiddenRed = hidden->AddComponent<engine::RichText>();
    hiddenRed->SetColor({1, 0, 0, 1});
    hiddenRed->SetFont(&font);
    hiddenRed->SetFontSharedMaterial(&shared);
    env.Global().Set("root", root);

    RunScript(env, "QV.NR.ComponentUtils.SetTransformGray(root, true)");
    // The value is read from the text's own font material, which the greying switches through the
    // "_Gray" property.
    EXPECT_EQ(1.0f, red->FontMaterial()->GetFloat("_Gray"));
    // Without an own material the text still uses the shared one, which shows that the greying
    // passed it by.
    EXPECT_FALSE(white->HasOwnFontMaterial());
    EXPECT_FALSE(grey->HasOwnFontMaterial());
    EXPECT_FALSE(hiddenRed->HasOwnFontMaterial());
    // The message carries the node's name, so it can only come from the blue text that was made
    // without a font.
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "noFont的字体文件为空"));

    RunScript(env, "QV.NR.ComponentUtils.SetTransformGray(root, false)");
    // Turning grey off writes 0 to the same property instead of leaving the 1 from the first call.
    EXPECT_EQ(0.0f, red->FontMaterial()->GetFloat("_Gray"));
}

TEST_F(UtilsBinding, ColoursStatesAndComponentsReachScripts) {
    Node* panel = RectTransform::CreateNode("panel");
    env.Global().Set("panel", panel);
    // Hiding by group must leave the node active and make it invisible and untouchable through its
    // CanvasGroup. The group is used without a null check, so the script first asserts that
    // SetActivity has added one.
    env.Global().Set("hiddenByGroup", std::function<bool()>([panel] {
                         auto* g = panel->GetComponent<engine::CanvasGroup>();
                         return panel->ActiveSelf() && g->alpha == 0.0f && !g->interactable &&
                                !g->blocksRaycasts;
                     }));
    auto* animator = Node::Create("animated")->AddComponent<engine::Animator>();
    // The second value is the clip's length, which the script reads back as 2 for "Idle"; an
    // unknown clip name gives 0.
    animator->clips = {{"Open", 0.5f, false}, {"Idle", 2.0f, true}};
    // Switched off so that the check at the end can show that PlayAnim enables the animator before
    // playing.
    animator->SetEnabled(false);
    env.Global().Set("animator", animator);
    // The expected result is S_root, S_a, S_b: parents before children, in sibling order. "body"
    // is left out while its child S_a is still found, so the search goes on below nodes it does
    // not collect. S_hidden has a fitting name but is inactive.
    Node* tree = Node::Create("S_root");
    Node::Create("S_a", Node::Create("body", tree));
    Node::Create("S_hidden", tree)->SetActive(false);
    Node::Create("S_b", tree);
    env.Global().Set("tree", tree);
    env.Global().Set("nameOf", std::function<std::string(Node*)>([](Node* n) { return n->Name(); }));

    // Colours are read as eight hex digits, two each for red, green, blue and alpha, with zeros
    // filled in on the left. So 0xFFFFFF becomes 00FFFFFF, with red 0 and the rest 1, and 255
    // becomes 000000FF, opaque black. Negative numbers and those with more than eight digits give
    // white. In the finder's results, indexes start at 0, so 1 is S_a, while 3 and -1 fall outside
    // and give nil.
    RunScript(env, R"(
        local U = QV.NR.ComponentUtils
        local function near(c, r, g, b, a)
            return math.abs(c[1] - r) < 1e-6 and math.abs(c[2] - g) < 1e-6 and math.abs(c[3] - b) < 1e-6
                and math.abs(c[4] - a) < 1e-6
        end
        for _, case in ipairs({
            {0xFF0000FF, 1, 0, 0, 1},   -- opaque red
            {0xFFFFFF, 0, 1, 1, 1},     -- six digits: red 0, not white
            {255, 0, 0, 0, 1},          -- opaque black
            {-5, 1, 1, 1, 1},           -- does not parse: white
            {0x1FFFFFFFF, 1, 1, 1, 1},  -- nine digits: white
        }) do
            assert(near(U.GetColorInt(case[1]), case[2], case[3], case[4], case[5]), tostring(case[1]))
        end

        U.SetActivity(panel, false, true)
        assert(U.GetComponent(panel, "CanvasGroup") ~= nil, "added when missing")
        assert(hiddenByGroup())
        U.SetActivity(panel, true, true)
        U.SetAlpha(panel, 0.25)
        U.SetActivity(panel, false, false)

        assert(U.GetComponent(panel, "ContentPositionFitter") == nil)
        local fitter = U.AddComponent(panel, "ContentPositionFitter")
        assert(fitter ~= nil and U.GetComponent(panel, "ContentPositionFitter") == fitter)
        assert(not pcall(U.AddComponent, panel, "NoSuchComponent"))
        assert(U.GetGridInfoInChildren(panel) == nil, "no finder is installed here")
        assert(U.IsNull(nil) and not U.IsNull(panel) and U.IsNULL(nil) and not U.IsNULL(fitter))

        assert(U.GetAnimatorAnimationClipLength(animator, "Idle") == 2)
        assert(U.GetAnimatorAnimationClipLength(animator, "Missing") == 0)
        U.PlayAnim(animator, "Open")

        assert(U.GetTransformFromTransformFinder(tree, 0) == nil, "no finder yet")
        local finder = U.GetTransformFinder(tree)
        assert(U.GetTransformFinder(tree) == finder)
        local names = {}
        for _, t in ipairs(finder.Results) do names[#names + 1] = nameOf(t) end
        assert(table.concat(names, ",") == "S_root,S_a,S_b", table.concat(names, ","))
        assert(nameOf(U.GetTransformFromTransformFinder(tree, 1)) == "S_a")
        assert(U.GetTransformFromTransformFinder(tree, 3) == nil and U.GetTransformFromTransformFinder(tree, -1) == nil)
    )");
    auto* group = panel->GetComponent<engine::CanvasGroup>();
    ASSERT_NE(nullptr, group);
    // The last SetActivity call passed false for the group, so it switched off the node and left
    // the alpha of 0.25 alone. The group became interactable again through the call before that,
    // which showed the panel by group.
    EXPECT_EQ(0.25f, group->alpha);
    EXPECT_TRUE(group->interactable);
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_TRUE(animator->Enabled());
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Open"));
}

// The tween is created active but paused. Three frames, 0.3 seconds, must leave the node at 0, and
// only after Play may it travel the full 10.
TEST_F(UtilsBinding, MoveAnimationWaitsForItsCaller) {
    Node* mover = Node::Create("mover");
    env.Global().Set("mover", mover);
    env.Global().Set("moverX",
                     std::function<float()>([mover] { return mover->GetTransform().LocalPosition().x; }));
    RunScript(env, R"(
        local tween = QV.NR.ComponentUtils.CreateMoveAnimation(mover, {10, 0, 0}, 0.5)
        assert(tween ~= nil and tween.IsActive and not tween.IsPlaying)
        frame(3)
        assert(moverX() == 0, "paused until played")
        tween:Play()
        frame(8)
        assert(math.abs(moverX() - 10) < 1e-4, tostring(moverX()))
    )");
}

TEST_F(UtilsBinding, ShowWebOpensOneCheckedViewAtATime) {
    Node* web = RectTransform::CreateNode("web");
    env.Global().Set("web", web);
    RunScript(env, "QV.NR.ComponentUtils.ShowWeb(web, 'https://pages.qv.example/a')");
    // A Ref turns false when its object is destroyed, so it can be tested after the view has gone,
    // which a raw pointer could not.
    engine::Ref<engine::WebView> first = web->GetComponent<engine::WebView>();
    ASSERT_TRUE(first);
    // The call list is shared and not read through the view, because it is needed after the view
    // is destroyed.
    const auto firstCalls = first->SharedCalls();
    RunScript(env, "QV.NR.ComponentUtils.ShowWeb(web, 'https://Pages.qv.example/b?id=1')");
    // No frame has run since the second ShowWeb, so the old view must be destroyed within the call
    // itself and not at the end of a frame.
    EXPECT_FALSE(first) << "the first view went at once";
    EXPECT_EQ("Stop", firstCalls->back()) << "stopped as it went";
    ASSERT_EQ(1u, web->GetComponents<engine::WebView>().size());
    engine::WebView* second = web->GetComponent<engine::WebView>();
    const auto secondCalls = second->SharedCalls();
    // The order is part of the contract: the toolbar, the back button, the handlers and the header
    // are all set before Load. Disable comes last, so the view stays off until its page has
    // arrived. The address is loaded as it was given, with its capital P, although the host check
    // ignores case.
    const std::vector<std::string> steps = {
        "Enable",
        "SetReferenceRectTransform web",
        "HideToolbar animated=0 onTop=1 adjustInset=0",
        "SetBackButtonEnabled 0",
        "OnPageFinished",
        "UpdateFrame",
        "SetHeaderField Content-Type: text/html",
        "Load https://Pages.qv.example/b?id=1",
        "Show fade=0 edge=0 duration=0.40",
        "Disable",
    };
    EXPECT_EQ(steps, second->Calls());
    EXPECT_FALSE(second->Enabled());
    // Stands in for the native side reporting a finished page, which is what switches the view on.
    second->RaisePageFinished(200, second->Url());
    EXPECT_TRUE(second->Enabled());

    RunScript(env, "QV.NR.ComponentUtils.CloseWeb(web)");
    // Enable is left from the finished page, and closing adds Stop and then Disable. The first
    // view ended on Stop because its page never finished and it was still disabled when it went.
    EXPECT_EQ((std::vector<std::string>{"Enable", "Stop", "Disable"}),
              std::vector<std::string>(secondCalls->end() - 3, secondCalls->end()));
    EXPECT_EQ(nullptr, web->GetComponent<engine::WebView>());
    RunScript(env, "QV.NR.ComponentUtils.CloseWeb(web)");  // none left: nothing
}

// Each address contains the word "secret" somewhere outside its scheme and host. The refusal may
// name the scheme or the host, but nothing else from the address may reach the log.
TEST_F(UtilsBinding, ShowWebRefusesAddressesThatAreNotListedHttps) {
    struct Case {
        const char* url;
        const char* logged;
    };
    // An address without a colon has an empty scheme, which is logged as ":". "https:secret" has
    // the right scheme but no "//" and is refused with the scheme message. In the last case the
    // text before the @ is user information, so the host is other.example, even though a listed
    // name comes first.
    const Case cases[] = {
        {"http://pages.qv.example/?token=secret", "scheme \"http:\""},
        {"file:///data/secret", "scheme \"file:\""},
        {"javascript:alert('secret')", "scheme \"javascript:\""},
        {"pages.qv.example/secret", "scheme \":\""},
        {"https:secret", "scheme \"https:\""},
        {"https://other.example/path?token=secret", "host \"other.example\""},
        {"https://pages.qv.example@other.example/?secret", "host \"other.example\""},
    };
    // Listed in mixed case, while the accepted address below is in lower case, so the comparison
    // must ignore case.
    NR::ComponentUtils::SetWebViewHosts({"Pages.QV.example"});
    Node* web = RectTransform::CreateNode("web");
    env.Global().Set("web", web);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Emptied for every case, so that the count of one error below belongs to this address
        // alone.
        log.Clear();
        // Passed as a global and not pasted into the chunk, because one address contains single
        // quotes that would end the script's string early.
        env.Global().Set("url", std::string(c.url));
        RunScript(env, "QV.NR.ComponentUtils.ShowWeb(web, url)");
        EXPECT_EQ(nullptr, web->GetComponent<engine::WebView>());
        ASSERT_EQ(1u, log.Count(engine::LogType::Error));
        EXPECT_TRUE(log.Contains(engine::LogType::Error, c.logged));
        EXPECT_FALSE(log.Contains("secret"));
    }
    // An explicit port does not stop the host from matching. The node that was refused seven times
    // still accepts a view afterwards.
    RunScript(env, "QV.NR.ComponentUtils.ShowWeb(web, 'https://pages.qv.example:443/ok')");
    EXPECT_NE(nullptr, web->GetComponent<engine::WebView>());
    // The host list is static and outlives this test, so the entry made here is taken out again.
    NR::ComponentUtils::SetWebViewHosts({});
}

}  // namespace
}  // namespace QV::test
