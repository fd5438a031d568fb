// How scripts see the web view: QVFramework.WebView.QVWebView (made by the scripts) and
// QVFramework.WebView.QVWebViewComponent (on an interface element), with QVWebViewComponent.State.
#include <utility>

#include "binding/BindEnum.h"
#include "binding/ClassBinder.h"
#include "platform/webview/QVWebView.h"
#include "platform/webview/QVWebViewComponent.h"

namespace QVFramework::WebView {
namespace {

// Empty tag type, used as the template argument that names the state table to BindEnum below. No
// object of it is made in this file, so it needs no members.
struct StateTable {};

}  // namespace

// Makes both web view classes and the state names known to one script environment. The name
// strings are what scripts look up, while the member pointers follow the C++ side. Renaming a C++
// method therefore needs only its pointer changed here, but changing a string breaks the scripts
// that use it.
void WrapQVWebView(binding::LuaEnv& env) {
    // The empty Constructor lets scripts create this class themselves, without arguments. Dispose
    // and OnDestroy go through lambdas that take just the view, so a script passes nothing else to
    // them; the other methods are bound straight from their member pointers. The ActionOn
    // properties are bound as data members beside the On methods, so a script can reach both the
    // stored action and the method of the matching name.
    binding::ClassBinder<QVWebView>(env, "QVFramework.WebView.QVWebView")
        .Constructor<>()
        .Method("Load", &QVWebView::Load)
        .Method("Show", &QVWebView::Show)
        .Method("Refresh", &QVWebView::Refresh)
        .Method("Hide", &QVWebView::Hide)
        .Method("GetUrl", &QVWebView::GetUrl)
        .Method("SetPoint", &QVWebView::SetPoint)
        .Method("SetSize", &QVWebView::SetSize)
        .Method("Update", &QVWebView::Update)
        .Method("Stop", &QVWebView::Stop)
        .Method("GoForward", &QVWebView::GoForward)
        .Method("GoBack", &QVWebView::GoBack)
        .Method("SetUserAgent", &QVWebView::SetUserAgent)
        .Method("GetUserAgent", &QVWebView::GetUserAgent)
        .Method("SetDefaultFontSize", &QVWebView::SetDefaultFontSize)
        .Method("SetZoomable", &QVWebView::SetZoomable)
        .Method("CallJsFunc", &QVWebView::CallJsFunc)
        .Method("CanGoBack", &QVWebView::CanGoBack)
        .Method("SetOrientation", &QVWebView::SetOrientation)
        .Method("ShowBackAndForwardBtn", &QVWebView::ShowBackAndForwardBtn)
        .Method("Destroy", &QVWebView::Destroy)
        .Method("Dispose", [](QVWebView& view) { view.Dispose(); })
        .Method("OnPageStart", &QVWebView::OnPageStart)
        .Method("OnPageProgressChanged", &QVWebView::OnPageProgressChanged)
        .Method("OnPageError", &QVWebView::OnPageError)
        .Method("OnPageFinish", &QVWebView::OnPageFinish)
        .Method("OnMessageReceived", &QVWebView::OnMessageReceived)
        .Method("OnJsFuncCall", &QVWebView::OnJsFuncCall)
        .Method("OnDestroy", [](QVWebView& view) { view.OnDestroy(); })
        .Method("OnHide", &QVWebView::OnHide)
        .Property("ActionOnPageStart", &QVWebView::ActionOnPageStart)
        .Property("ActionOnPageProgressChanged", &QVWebView::ActionOnPageProgressChanged)
        .Property("ActionOnPageError", &QVWebView::ActionOnPageError)
        .Property("ActionOnPageFinish", &QVWebView::ActionOnPageFinish)
        .Property("ActionOnMessageReceived", &QVWebView::ActionOnMessageReceived)
        .Property("ActionOnJsFuncCall", &QVWebView::ActionOnJsFuncCall)
        .Property("ActionOnDestroy", &QVWebView::ActionOnDestroy)
        .Property("ActionOnHide", &QVWebView::ActionOnHide)
        .Property("SupportTurnWindowAction", &QVWebView::SupportTurnWindowAction)
        .Property("IsCanBackAction", &QVWebView::IsCanBackAction)
        .Property("WebNeedRotate", &QVWebView::WebNeedRotate);

    using State = QVWebViewComponent::State;
    // Pairs each name scripts see with its enumerator. The values are taken from State and not
    // written as numbers, so renumbering the enum needs no edit here. A new state does need a row,
    // or scripts will have no name for it.
    static const std::pair<const char*, State> kStates[] = {{"Idle", State::Idle},
                                                            {"Load", State::Load},
                                                            {"Show", State::Show},
                                                            {"Hide", State::Hide},
                                                            {"Destroyed", State::Destroyed}};
    // The published name nests State under the component's own name, so scripts reach it as a
    // member of QVWebViewComponent although it is registered by a separate call.
    binding::BindEnum<StateTable>(env, "QVFramework.WebView.QVWebViewComponent.State", kStates);
    using C = QVWebViewComponent;
    // No Constructor is bound, so this binding gives scripts no way to make a component; they work
    // with one that already exists. WebView and currentState have a getter and no setter, and
    // currentState arrives as the enumerator's integer value. backgroundColor is stored as four
    // bytes but shown as floats on the same 0 to 255 scale. The setter clamps first, because
    // converting an out-of-range float to a byte is undefined, and then drops the fraction: 300
    // becomes 255, -5 becomes 0 and 127.9 becomes 127. A script passing 1.0 therefore stores 1,
    // not full intensity.
    binding::ClassBinder<C>(env, "QVFramework.WebView.QVWebViewComponent")
        .Method("SetCurrentStateToShow", &C::SetCurrentStateToShow)
        .Method("SetCurrentStateToLoad", &C::SetCurrentStateToLoad)
        .Method("SetCurrentStateToDestroyed", &C::SetCurrentStateToDestroyed)
        .Method("Initialization", &C::Initialization)
        .Method("CreateWebView", &C::CreateWebView)
        .Method("Destroy", &C::Destroy)
        .Method("Load", &C::Load)
        .Method("Show", &C::Show)
        .Method("Refresh", &C::Refresh)
        .Method("Hide", &C::Hide)
        .Method("GetUrl", &C::GetUrl)
        .Method("Update", &C::Update)
        .Method("Stop", &C::Stop)
        .Method("GoForward", &C::GoForward)
        .Method("GoBack", &C::GoBack)
        .Method("SetUserAgent", &C::SetUserAgent)
        .Method("GetUserAgent", &C::GetUserAgent)
        .Method("SetDefaultFontSize", &C::SetDefaultFontSize)
        .Method("SetZoomable", &C::SetZoomable)
        .Method("CallJsFunc", &C::CallJsFunc)
        .Method("CanGoBack", &C::CanGoBack)
        .Method("SetOrientation", &C::SetOrientation)
        .Method("ShowBackAndForwardBtn", &C::ShowBackAndForwardBtn)
        .Property("WebView", [](const C& c) { return c.WebView(); })
        .Property("PendingShow", &C::PendingShow, &C::SetPendingShow)
        .Property("urlText", &C::urlText)
        .Property("fullscreen", &C::fullscreen)
        .Property("HideNavigationBar", &C::HideNavigationBar)
        .Property(
            "backgroundColor", [](const C& c) { return glm::vec4(c.backgroundColor); },
            [](C& c, glm::vec4 colour) { c.backgroundColor = glm::u8vec4(glm::clamp(colour, 0.0f, 255.0f)); })
        .Property("currentState", [](const C& c) { return static_cast<int32_t>(c.CurrentState()); });
}

}  // namespace QVFramework::WebView
