#pragma once
// A web view laid over an interface element: it makes the facade when created, places the native view over
// the element's screen rectangle and loads the page on its first frame, drains the view's callbacks every
// frame, and shows, hides and disposes the view as the element is enabled, disabled and destroyed. Main
// thread.

#include <cstdint>
#include <memory>
#include <string>

#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Camera;
class Node;
}  // namespace engine

namespace QVFramework::WebView {

class QVWebView;

class QVWebViewComponent : public engine::Component {
  public:
    enum class State : int32_t { Idle = 0, Load = 1, Show = 2, Hide = 3, Destroyed = 4 };

    // Set on the element.
    std::string urlText;  // "" loads the default page (the setting "webview.defaultUrl")
    bool fullscreen = false;
    glm::u8vec4 backgroundColor{0, 0, 0, 0};  // stored only
    bool HideNavigationBar = false;
    bool canGoBack = false;

    void OnCreate() override;
    void OnEnable() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;

    void SetCurrentStateToShow() { currentState_ = State::Show; }
    void SetCurrentStateToLoad() { currentState_ = State::Load; }
    void SetCurrentStateToDestroyed() { currentState_ = State::Destroyed; }
    State CurrentState() const { return currentState_; }
    // Places the view, loads the page and shows it when a show is pending. Throws std::runtime_error
    // "rectTransform was be null!" without a rectangle.
    void Initialization();
    // A new facade when there is none; the state becomes Load.
    void CreateWebView();
    // Disposes and drops the facade; the state becomes Destroyed.
    void Destroy();

    void Load(const std::string& url);
    // Above Load it shows at once; otherwise the show waits for Initialization (which uses
    // HideNavigationBar).
    void Show(bool hideNavigationBar);
    void Refresh();
    void Hide();
    void GetUrl();
    void Update();
    void Stop();
    void GoForward();
    void GoBack();
    void SetUserAgent(const std::string& userAgent);
    std::string GetUserAgent();
    void SetDefaultFontSize(float size);
    void SetZoomable(bool able);
    void CallJsFunc(const std::string& msg);
    void CanGoBack(bool goBack);
    void SetOrientation(bool flag);
    void ShowBackAndForwardBtn(bool isShow);

    const std::shared_ptr<QVWebView>& WebView() const { return webView_; }
    bool PendingShow() const { return pendingShow_; }
    void SetPendingShow(bool pending) { pendingShow_ = pending; }

  private:
    std::shared_ptr<QVWebView> webView_;
    engine::Ref<engine::Node> rectNode_;  // the node, when its transform is a rectangle
    engine::Ref<engine::Camera> mainCamera_;
    bool isActive_ = false;
    bool pendingShow_ = false;
    State currentState_ = State::Idle;
};

}  // namespace QVFramework::WebView
