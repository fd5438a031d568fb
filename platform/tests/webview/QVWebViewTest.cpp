// The web view against the SDK stand-in's fake view class: what the component and the facade ask of it,
// and how its callbacks, sent from the fake's own thread, reach the scripts' actions.
#include "platform/webview/QVWebView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "binding/LuaRef.h"
#include "engine/render/Rendering.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "platform/PlatformSettings.h"
#include "platform/tests/PlatformTestWorld.h"
#include "platform/webview/QVWebViewComponent.h"
#include "platform/wrap_Platform.h"

namespace QVFramework::WebView {
namespace {

using QV::NativeCore::PlatformSettings;
using standin::SdkStandIn;

// One call of the fake view as "method(arg, arg)", numbers as the client sent them.
std::string Describe(const standin::CallRecord& call) {
    std::string text = call.method + "(";
    for (size_t i = 0; i < call.args.size(); ++i) {
        if (i > 0) text += ", ";
        // The suffix keeps the argument's type visible: i for a 32-bit integer, f for a double.
        // Doubles lose their fraction, so 1.5 is written as 1f and expectations cannot tell it
        // from 1.0. A value of a type not listed here leaves its place blank.
        const engine::NativeValue& arg = call.args[i];
        if (const auto* s = std::get_if<std::string>(&arg))
            text += *s;
        else if (const auto* b = std::get_if<bool>(&arg))
            text += *b ? "true" : "false";
        else if (const auto* n = std::get_if<int32_t>(&arg))
            text += std::to_string(*n) + "i";
        else if (const auto* d = std::get_if<double>(&arg))
            text += std::to_string(static_cast<int>(*d)) + "f";
        else if (std::get_if<std::shared_ptr<engine::NativeProxy>>(&arg) != nullptr)
            text += "proxy";
    }
    return text + ")";
}

class QVWebViewTest : public QV::NativeCore::test::PlatformTestWorld {
  protected:
    QVWebViewTest() {
        // The settings are in place before a test body builds its first view. The default address
        // serves components without a urlText, and the listed host is one whose pages may send
        // messages without having been loaded.
        PlatformSettings settings;
        settings.webviewDefaultUrl = "https://start.qv.example/home";
        settings.webviewMessageHosts = {"pay.qv.example"};
        PlatformSettings::Set(settings);
        engine::Screen::SetResolution(1080, 1920);
        // Orthographic, half the screen's height: one unit is one pixel, the screen's bottom-left at the
        // origin.
        cameraNode_ = engine::Node::Create("UICamera");
        // The camera stands at the centre of the 1080 by 1920 screen, and its size of 960 is half
        // the height. The view thus spans 0 to 1080 across and 0 to 1920 up.
        cameraNode_->GetTransform().SetLocalPosition({540.0f, 960.0f, -1000.0f});
        camera_ = cameraNode_->AddComponent<engine::Camera>();
        camera_->SetOrthographic(true);
        camera_->SetOrthographicSize(960.0f);
    }
    ~QVWebViewTest() override {
        player_.GetWorld().DestroyAll();  // the views go while the stand-in still answers
        // Resolution and settings are shared by the whole process, so both are put back for the
        // tests that follow.
        engine::Screen::SetResolution(1920, 1080);
        PlatformSettings::Clear();
    }

    // An element whose corners the camera maps to (40,100), (40,750), (1000,750), (1000,100).
    engine::Node* Element(bool worldCamera = true) {
        engine::Node* node = engine::RectTransform::CreateNode("Page");
        // The corners follow from centre and size: 520 plus or minus 480 gives 40 and 1000, and
        // 425 plus or minus 325 gives 100 and 750.
        node->GetTransform().SetLocalPosition({520.0f, 425.0f, 0.0f});
        engine::RectTransform::Of(node)->SetSizeDelta({960.0f, 650.0f});
        auto* canvas = node->AddComponent<engine::Canvas>();
        if (worldCamera) canvas->SetWorldCamera(camera_);
        return node;
    }
    // Returns the view's calls since the last time it was asked. It empties the whole call log,
    // including the calls to other targets, so a bare ViewCalls() in a test serves to discard what
    // the setup caused.
    std::vector<std::string> ViewCalls() {
        std::vector<std::string> calls;
        for (const auto& call : StandIn().Calls())
            if (call.target == SdkStandIn::kWebViewClass) calls.push_back(Describe(call));
        StandIn().ClearCalls();
        return calls;
    }

    engine::Node* cameraNode_ = nullptr;
    engine::Camera* camera_ = nullptr;
};

TEST_F(QVWebViewTest, AnEnabledComponentPlacesLoadsAndShowsAtItsFirstFrameAndFollowsItsElement) {
    engine::Node* node = Element();
    auto* component = node->AddComponent<QVWebViewComponent>();
    component->urlText = "https://page.qv.example/news";
    component->HideNavigationBar = true;
    // Adding the component creates the view and its observer at once. Loading and showing wait for
    // a frame, which is why the fields set after AddComponent still count.
    EXPECT_EQ((std::vector<std::string>{"create()", "setMessageObserver(proxy)"}), ViewCalls());
    EXPECT_EQ(QVWebViewComponent::State::Load, component->CurrentState());
    EXPECT_TRUE(component->PendingShow());

    RunFrame();
    // The SDK measures y from the top of the screen while the camera measures from the bottom, so
    // the upper edge at 750 becomes 1920 - 750 = 1170. The size is 1000 - 40 = 960 by 750 - 100 =
    // 650. The argument of show follows HideNavigationBar.
    EXPECT_EQ((std::vector<std::string>{"setSize(960i, 650i)", "setPoint(40f, 1170f)", "canGoBack(false)",
                                        "load(https://page.qv.example/news)", "show(true)"}),
              ViewCalls());
    EXPECT_EQ(QVWebViewComponent::State::Show, component->CurrentState());
    RunFrame();
    EXPECT_TRUE(ViewCalls().empty()) << "one show only";

    component->SetEnabled(false);
    // Disabling and enabling act at once, without a frame. The view is only hidden and shown
    // again; it is neither placed nor loaded a second time.
    EXPECT_EQ((std::vector<std::string>{"hide()"}), ViewCalls());
    component->SetEnabled(true);
    EXPECT_EQ((std::vector<std::string>{"show(true)"}), ViewCalls());
    player_.GetWorld().Destroy(node);
    // The second frame would bring out a repeated destroy, as the list below allows just one.
    RunFrame();
    RunFrame();
    EXPECT_EQ((std::vector<std::string>{"hide()", "destroy()"}), ViewCalls())
        << "disabled, then destroyed once";
}

TEST_F(QVWebViewTest, FullscreenOrAnEmptyRectangleIsNotPlacedAndAnEmptyUrlLoadsTheDefaultPage) {
    struct Case {
        const char* name;
        bool fullscreen;
        glm::vec2 sizeDelta;
    };
    // Both rows must leave out setSize and setPoint but still load and show. Neither sets urlText,
    // so the address comes from the fixture's settings.
    for (const Case& c :
         {Case{"fullscreen", true, {960.0f, 650.0f}}, Case{"size delta zero", false, {0.0f, 0.0f}}}) {
        SCOPED_TRACE(c.name);
        engine::Node* node = Element();
        engine::RectTransform::Of(node)->SetSizeDelta(c.sizeDelta);
        auto* component = node->AddComponent<QVWebViewComponent>();
        component->fullscreen = c.fullscreen;
        // Drops create and setMessageObserver, which adding the component has already caused.
        ViewCalls();
        RunFrame();
        EXPECT_EQ((std::vector<std::string>{"canGoBack(false)", "load(https://start.qv.example/home)",
                                            "show(false)"}),
                  ViewCalls());
        // The node goes at once and not at the end of a frame, so the next row starts without this
        // view. The calls its removal causes are then discarded.
        player_.GetWorld().DestroyImmediate(node);
        ViewCalls();
    }
}

TEST_F(QVWebViewTest, ACanvasWithoutCameraUsesTheMainOneAndNoRectangleIsAnError) {
    // The tag is what lets the camera be found as the main one. The element's canvas is built
    // without a camera, so the component has to fall back on it.
    cameraNode_->SetTag("MainCamera");
    engine::Node* node = Element(false);
    node->AddComponent<QVWebViewComponent>();
    // The warning is there as soon as the component is added, before a frame has run.
    EXPECT_TRUE(log_.Contains(engine::LogType::Warning,
                              "Canvas did not set the camera will use Camera.main as default camera"));
    ViewCalls();
    RunFrame();
    const std::vector<std::string> calls = ViewCalls();
    // Stops the test before the two indexed reads below if fewer calls were made. The placement
    // matches that of a canvas with its own camera.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ("setSize(960i, 650i)", calls[0]);
    EXPECT_EQ("setPoint(40f, 1170f)", calls[1]);

    // A plain node has no RectTransform. The component must report that in the log and let the
    // frame go on.
    engine::Node* plain = engine::Node::Create("Plain");
    plain->AddComponent<QVWebViewComponent>();
    RunFrame();
    EXPECT_TRUE(log_.Contains("rectTransform was be null!"));
}

TEST_F(QVWebViewTest, CallbacksFromTheSdkThreadArriveInOrderOnTheNextFrameOnTheMainThread) {
    engine::Node* node = Element();
    auto* component = node->AddComponent<QVWebViewComponent>();
    component->urlText = "https://page.qv.example/a";
    RunFrame();
    const std::shared_ptr<QVWebView> view = component->WebView();
    std::vector<std::string> seen;
    std::vector<std::thread::id> threads;
    // Every action goes through note, which records the text and the running thread side by side.
    // Neither vector is locked, so this relies on the actions running on the main thread.
    auto note = [&](std::string what) {
        seen.push_back(std::move(what));
        threads.push_back(std::this_thread::get_id());
    };
    view->ActionOnPageStart = [&](const std::string& url) { note("start " + url); };
    view->ActionOnPageProgressChanged = [&](const std::string& url, float p) {
        note("progress " + url + " " + std::to_string(static_cast<int>(p * 100)));
    };
    view->ActionOnPageError = [&](const std::string& url, int code, const std::string& msg) {
        note("error " + url + " " + std::to_string(code) + " " + msg);
    };
    view->ActionOnPageFinish = [&](const std::string& url) { note("finish " + url); };
    view->ActionOnMessageReceived = [&](const std::string& msg) { note("message " + msg); };
    view->ActionOnJsFuncCall = [&](const std::string& msg) { note("js " + msg); };
    const std::string page = "https://page.qv.example/a";
    ASSERT_TRUE(StandIn().CallWebViewObserver("OnPageStart", {page}));
    StandIn().CallWebViewObserver("OnPageProgressChanged", {page, 0.5});
    // The code has to be given as int32_t and the progress above as a double, since a native value
    // keeps the exact type it was built from.
    StandIn().CallWebViewObserver("OnPageError", {page, int32_t{404}, std::string("missing")});
    StandIn().CallWebViewObserver("OnPageFinish", {page});
    StandIn().CallWebViewObserver("OnMessageReceived", {std::string("hello")});
    // Waiting for the fake's own thread gives the check below its meaning: the callbacks have been
    // sent by now and are held for the frame, not merely late.
    StandIn().WaitIdle();
    EXPECT_TRUE(seen.empty()) << "nothing runs on the SDK's thread or before the frame";
    RunFrame();
    EXPECT_EQ((std::vector<std::string>{"start " + page, "progress " + page + " 50",
                                        "error " + page + " 404 missing", "finish " + page, "message hello"}),
              seen);
    for (const std::thread::id& id : threads) EXPECT_EQ(std::this_thread::get_id(), id);

    // Messages only from the https pages of hosts loaded or listed.
    struct PageCase {
        std::string url;
        bool delivered;
    };
    // The first host is listed in the settings. The second is the loaded host, but over http. The
    // third is neither loaded nor listed. The last is the loaded host again, since upper case and
    // the explicit default port 443 make no difference.
    for (const PageCase& c :
         {PageCase{"https://pay.qv.example/checkout", true}, PageCase{"http://page.qv.example/a", false},
          PageCase{"https://evil.example/a", false}, PageCase{"https://PAGE.qv.example:443/b", true}}) {
        SCOPED_TRACE(c.url);
        seen.clear();
        log_.Clear();
        // The finished page decides whether the message after it is let through, so it has to be
        // sent first.
        StandIn().CallWebViewObserver("OnPageFinish", {c.url});
        StandIn().CallWebViewObserver("OnJsFuncCall", {std::string("call")});
        RunFrame();
        // The finish callback itself is always delivered. A page that may send messages therefore
        // gives two entries, and a refused one gives only the finish and a warning in the log.
        EXPECT_EQ(c.delivered ? 2u : 1u, seen.size());
        EXPECT_EQ(!c.delivered, log_.Contains(engine::LogType::Warning, "dropped"));
        if (c.url.find("evil") != std::string::npos) {
            EXPECT_TRUE(log_.Contains(engine::LogType::Warning, "evil.example"))
                << "the warning names the host";
        }
    }
}

TEST_F(QVWebViewTest, TheSdksDestroyReachesTheScriptsAndALaterDestroySendsNothing) {
    engine::Node* node = Element();
    auto* component = node->AddComponent<QVWebViewComponent>();
    RunFrame();
    const std::shared_ptr<QVWebView> view = component->WebView();
    std::shared_ptr<QVWebView> destroyed;
    int hides = 0;
    view->ActionOnDestroy = [&](const std::shared_ptr<QVWebView>& facade) { destroyed = facade; };
    // Adding 100 for a wrong facade lets one number check two things: a total of 1 means a single
    // call that carried this very view.
    view->ActionOnHide = [&](const std::shared_ptr<QVWebView>& facade) { hides += facade == view ? 1 : 100; };
    StandIn().CallWebViewObserver("OnHide", {});
    StandIn().CallWebViewObserver("OnDestroy", {});
    RunFrame();
    EXPECT_EQ(view, destroyed);
    EXPECT_EQ(1, hides);
    ViewCalls();
    // The SDK has already destroyed its view, so the component's own Destroy must not send a
    // second destroy to it.
    component->Destroy();
    EXPECT_TRUE(ViewCalls().empty());
    // The action has stored a shared pointer to the facade here; this gives that reference up.
    destroyed.reset();
}

TEST_F(QVWebViewTest, AFacadeDroppedWithoutDisposeDestroysItsViewOnce) {
    auto view = std::make_shared<QVWebView>();
    ViewCalls();
    // This was the last owner, so the facade's destructor has to send the destroy that nobody
    // asked for explicitly.
    view.reset();
    EXPECT_EQ((std::vector<std::string>{"destroy()"}), ViewCalls());

    auto disposed = std::make_shared<QVWebView>();
    // Dispose, Destroy and the destructor each end the view. Run one after the other, they must
    // add up to a single destroy.
    disposed->Dispose();
    disposed->Destroy();
    disposed.reset();
    EXPECT_EQ((std::vector<std::string>{"create()", "setMessageObserver(proxy)", "destroy()"}), ViewCalls());
}

TEST_F(QVWebViewTest, WithoutTheSdkClassEveryOperationDoesNothing) {
    StandIn().SetWebViewUserAgent("QvAgent/1.0");
    {
        QVWebView view;
        EXPECT_EQ("QvAgent/1.0", view.GetUserAgent());
        // The flag reaches the SDK as a number: true as 1 and false as 0.
        view.SetOrientation(true);
        view.SetOrientation(false);
        const std::vector<std::string> calls = ViewCalls();
        EXPECT_EQ((std::vector<std::string>{"create()", "setMessageObserver(proxy)", "getUserAgent()",
                                            "setOrientation(1i)", "setOrientation(0i)"}),
                  calls);
    }
    // The first view ended with its block. Its destroy is dropped here so that it does not count
    // against the second view.
    ViewCalls();
    // The class has to be gone before the next view is constructed, because construction is when
    // the SDK object is created.
    StandIn().RemoveWebViewClass();
    QVWebView view;
    view.Load("https://page.qv.example/");
    view.Show(true);
    view.SetSize(1, 2);
    view.CallJsFunc("f()");
    view.Update();
    EXPECT_EQ("", view.GetUserAgent());
    view.Destroy();
    // Not even create is logged, so the facade holds no SDK object and each operation above
    // returned without a call.
    EXPECT_TRUE(ViewCalls().empty());
}

TEST_F(QVWebViewTest, ScriptsDriveTheFacadeAndTheComponent) {
    binding::LuaEnv env;
    // The classes must be registered before the script runs, because its first lines already look
    // up QVFramework.WebView and the State values.
    QV::RegisterPlatformScriptClasses(env);
    engine::Node* node = Element();
    auto* component = node->AddComponent<QVWebViewComponent>();
    env.Global().Set("component", component);
    StandIn().SetWebViewUserAgent("QvAgent/2");
    // Drops the create and observer calls of the component, so the list at the end starts with
    // what the script itself does.
    ViewCalls();
    try {
        // Initialization loads and shows without a frame being run. Calling facade:OnPageStart
        // from the script likewise runs the Lua function at once, so the next line can check it.
        env.DoString(R"(
            local WebView = QVFramework.WebView
            assert(WebView.QVWebViewComponent.State.Show == 2 and WebView.QVWebViewComponent.State.Destroyed == 4)
            component.urlText = "https://page.qv.example/lua"
            component.HideNavigationBar = true
            component.fullscreen = true
            assert(component.PendingShow == true)
            component:Initialization()
            assert(component.currentState == WebView.QVWebViewComponent.State.Show)
            assert(component:GetUserAgent() == "QvAgent/2")
            component:SetOrientation(true)
            local facade = component.WebView
            started = {}
            facade.ActionOnPageStart = function(url) started[#started + 1] = url end
            facade:OnPageStart("https://page.qv.example/lua")
            assert(started[1] == "https://page.qv.example/lua")

            local view = WebView.QVWebView()
            view:Load("https://page.qv.example/other")
            view:SetSize(10, 20)
            view:SetPoint(1.5, 2.5)
            view:SetOrientation(false)
            assert(view:GetUserAgent() == "QvAgent/2")
            view.ActionOnDestroy = function(v) destroyedView = v end
            view:OnDestroy()
            assert(destroyedView == view)
            view:Destroy()
            component:Destroy()
            assert(component.currentState == WebView.QVWebViewComponent.State.Destroyed)
            assert(component.WebView == nil)
        )",
                     "webview");
    } catch (const binding::LuaException& e) {
        // A failed assert in the script arrives as this exception. Reporting its text shows which
        // one failed, and the comparison of calls below still runs.
        ADD_FAILURE() << e.what();
    }
    // Fullscreen leaves out the component's size and position. The point (1.5, 2.5) reads 1f, 2f
    // because Describe drops the fraction. The single destroy belongs to the component: the
    // script's own view was told OnDestroy first, so its later Destroy sends nothing.
    EXPECT_EQ((std::vector<std::string>{"canGoBack(false)", "load(https://page.qv.example/lua)", "show(true)",
                                        "getUserAgent()", "setOrientation(1i)", "create()",
                                        "setMessageObserver(proxy)", "load(https://page.qv.example/other)",
                                        "setSize(10i, 20i)", "setPoint(1f, 2f)", "setOrientation(0i)",
                                        "getUserAgent()", "destroy()"}),
              ViewCalls());
}

}  // namespace
}  // namespace QVFramework::WebView
